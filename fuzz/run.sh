#!/usr/bin/env bash
# Runs one fuzz target of the build in out/fuzz:
#   run.sh <target> <seconds> [workers] [extra flags]   the regression pass, then fuzzing
#   run.sh <target> regress [extra flags]               the regression pass alone
# The regression pass replays every seed and regression input of the target once, under the
# target's limits (below), and names each input that crashes, leaks, runs over the time limit or
# exceeds a memory limit; alone it exits non-zero if any did.
# Fuzzing works in out/fuzz/work/<target> (its log files go to /dev/null), keeps the growing corpus
# in out/fuzz/corpus/<target>, writes crashes to out/fuzz/artifacts/<target>/ and the output to
# out/fuzz/work/<target>/fuzz.log (the regression pass to regress.log). With workers > 0 it runs
# in fork mode and goes on after a crash; with 0 workers it is one process that stops at the first
# fault. A line that repeats one of the eight lines before it (a decoder's warnings in a loop) is
# left out of the logs.
set -euo pipefail
target=$1
mode=$2
shift 2
build=$(cd "$(dirname "$0")/.." && pwd)/out/fuzz
binary="$build/fuzz/${target}_fuzzer"

# Per target: seconds one input may take, the largest input fuzzed, resident memory and the
# largest single allocation (MiB). A zip entry may inflate to the engine's limit of 256 MiB: with
# its shadow memory, AddressSanitizer's quarantine of freed blocks and the fuzzer itself that is
# about 650 MiB, and inputs of 1 MiB hold bombs beyond the limit. The XML readers get inputs
# large enough for an entity expanded 40 000 times.
case $target in
	zip_archive) limits=(10 1048576 2048 320) ;;
	xml_reader | resource_list | config) limits=(10 131072 2048 64) ;;
	*) limits=(10 16384 2048 64) ;;
esac
flags=(-timeout="${limits[0]}" -rss_limit_mb="${limits[2]}" -malloc_limit_mb="${limits[3]}")
case $target in
	# Mesa leaves memory that LeakSanitizer reports at exit.
	map_loader | static_instancing) flags+=(-detect_leaks=0) ;;
esac

squeeze() {
	awk '{
		for (i = 0; i < 8; ++i) if (recent[i] == $0) { ++left_out; next }
		if (left_out) { print "(" left_out " repeated lines left out)"; left_out = 0 }
		print; fflush(); recent[count++ % 8] = $0
	}
	END { if (left_out) print "(" left_out " repeated lines left out)" }'
}

mkdir -p "$build/work/$target" "$build/corpus/$target" "$build/artifacts/$target"
cd "$build/work/$target"

# Replays the inputs one after the other; after a fault it goes on with the inputs behind it.
regress() {
	local inputs=("$build/seeds/${target}_fuzzer"/*)
	if [ -d "$build/seeds/${target}_fuzzer.regressions" ]; then
		inputs+=("$build/seeds/${target}_fuzzer.regressions"/*)
	fi
	local failed=0
	: > regress.log
	while [ ${#inputs[@]} -gt 0 ]; do
		local status=0
		"$binary" -runs=1 "${flags[@]}" -artifact_prefix="$build/artifacts/$target/" "$@" \
			"${inputs[@]}" 2>&1 | squeeze >> regress.log || status=${PIPESTATUS[0]}
		if [ "$status" -eq 0 ]; then
			break
		fi
		local last
		last=$(grep -a '^Running: ' regress.log | tail -n 1 | cut -c 10-)
		echo "regression: $target fails on ${last:-its start} (see $PWD/regress.log)"
		failed=$((failed + 1))
		local i rest=()
		for i in "${!inputs[@]}"; do
			if [ "${inputs[$i]}" = "$last" ]; then
				rest=("${inputs[@]:$((i + 1))}")
			fi
		done
		inputs=("${rest[@]}")
	done
	echo "regression: $target: $failed of the seeds and regression inputs failed"
	[ "$failed" -eq 0 ]
}

if [ "$mode" = regress ]; then
	regress "$@"
	exit
fi

seconds=$mode
workers=${1:-1}
shift $(($# < 1 ? $# : 1))
regress "$@" || true
run=(-print_final_stats=1)
if [ "$workers" -gt 0 ]; then
	run=(-fork="$workers" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)
fi
"$binary" "$build/corpus/$target" "$build/seeds/${target}_fuzzer" \
	-dict="$build/seeds/${target}_fuzzer.dict" "${run[@]}" -max_total_time="$seconds" \
	"${flags[@]}" -max_len="${limits[1]}" -artifact_prefix="$build/artifacts/$target/" "$@" \
	2>&1 | squeeze > fuzz.log || exit "${PIPESTATUS[0]}"
