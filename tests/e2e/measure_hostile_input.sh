#!/usr/bin/env bash
# Measures the viewer on each hostile file of hostile_input_e2e_test.cpp, and on the full demo
# world plain and with the largest texture the zip archive accepts, and prints one table row each:
# seconds from the key (or the start) to the end or to the new world's first caption, the peak
# resident memory of the case's viewers (the largest child process, as /usr/bin/time -v counts
# it), the exit code and the message or caption.
#   tests/e2e/measure_hostile_input.sh [BUILD_DIR] [GTEST_FILTER]
# BUILD_DIR defaults to out/release (built with its test_e2e); each case runs in a process of its
# own, so that the peak belongs to that case alone. Not part of the test command: the largest
# texture case writes a 256 MiB zip entry and its viewer needs more than 1 GiB.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/out/release}
filter=${2:-*HostileInput*}
program="$build/tests/e2e/test_e2e"
report=$(mktemp)
trap 'rm -f "$report"' EXIT
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LOAMWICK_HOSTILE_INPUT_REPORT="$report"

cases=$("$program" --gtest_list_tests --gtest_filter="$filter" | awk '
	/^[^ ]/ { suite = $1; next }
	{ print suite $1 }')
for name in $cases; do
	if ! "$program" --gtest_filter="$name" > /dev/null 2>&1; then
		echo "$name: the case failed (its row shows what happened)" >&2
	fi
done
{
	printf 'case\tseconds\tpeak RSS MiB\texit\tmessage or caption\n'
	cat "$report"
} | awk -F '\t' '
	{ for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > width[i]) width[i] = length($i) } fields[NR] = NF }
	END { for (r = 1; r <= NR; ++r) { line = ""; for (i = 1; i <= fields[r]; ++i) line = line sprintf(i < fields[r] ? "%-" width[i] "s  " : "%s", cell[r, i]); print line } }'
