#!/usr/bin/env bash
# Runs one fuzz target of the build in out/fuzz: run.sh <target> <seconds> [workers] [extra flags]
# Works in out/fuzz/work/<target> (its log files go to /dev/null), keeps the growing corpus in
# out/fuzz/corpus/<target>, writes crashes to out/fuzz/artifacts/<target>/ and the output to
# out/fuzz/work/<target>/fuzz.log. With workers > 0 it runs in fork mode and goes on after a
# crash; with 0 workers it is one process that stops at the first fault.
set -euo pipefail
target=$1
seconds=$2
workers=${3:-1}
shift $(( $# < 3 ? $# : 3 ))
build=$(cd "$(dirname "$0")/.." && pwd)/out/fuzz
mkdir -p "$build/work/$target" "$build/corpus/$target" "$build/artifacts/$target"
cd "$build/work/$target"
mode=(-print_final_stats=1)
if [ "$workers" -gt 0 ]; then
	mode=(-fork="$workers" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
fi
exec "$build/fuzz/${target}_fuzzer" "$build/corpus/$target" "$build/seeds/${target}_fuzzer" \
	-dict="$build/seeds/${target}_fuzzer.dict" "${mode[@]}" -max_total_time="$seconds" \
	-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 -max_len=16384 \
	-artifact_prefix="$build/artifacts/$target/" "$@" > fuzz.log 2>&1
