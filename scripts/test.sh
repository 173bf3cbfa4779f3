#!/usr/bin/env bash
# Installs what is missing, builds loamwick and runs the whole test suite, the end-to-end cases in a
# virtual X display included. Then builds and runs the suite again with AddressSanitizer and
# UndefinedBehaviorSanitizer. Exits non-zero on any failure.
#   scripts/test.sh            both passes
#   scripts/test.sh --quick    the plain pass only
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-includes.sh"
# shellcheck source=xvfb.sh
. "$root/scripts/xvfb.sh"
loamwick_ensure_display
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
# A few more test processes than cores: the end-to-end cases spend most of their time waiting for
# the viewer's once-a-second caption, so others use the cores meanwhile.
cores=$(nproc)
jobs=$(( cores + (cores < 4 ? cores : 4) ))

# run_pass DIR TYPE [CTEST_ARGS...]
run_pass() {
  local dir=$1 type=$2
  shift 2
  echo "== build ($type) =="
  "$root/scripts/build.sh" "$dir" "$type"
  echo "== tests ($type) =="
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 "$@"
}

run_pass "$root/out/release" Release
if [ "${1:-}" != "--quick" ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp"
  # The sanitizers watch what runs: the benchmarks are not built, and the checks of the sources
  # alone (labelled "source") already passed in the plain pass.
  LOAMWICK_CMAKE_ARGS=-DLOAMWICK_BENCHMARKS=OFF run_pass "$root/out/sanitize" Sanitize -LE source
fi
