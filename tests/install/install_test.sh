#!/usr/bin/env bash
# Uses the installed engine as a program outside the source tree would. One step per call:
#   install_test.sh prefix       installs the build into a fresh prefix, the programs included
#   install_test.sh cmake        builds the consumer with find_package(loamwick) and runs it
#   install_test.sh pkg-config   builds it with `pkg-config --cflags --libs loamwick`, runs it
#   install_test.sh headers      compiles every installed header on its own
# tests/install/CMakeLists.txt passes the build's directories, version and flags in LOAMWICK_*.
set -euo pipefail
step=$1
work=$LOAMWICK_WORK_DIR
prefix=$work/prefix
consumer=$LOAMWICK_CONSUMER_DIR
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig

fail() {
  echo "$step: $*" >&2
  exit 1
}

# The consumer draws the small demo world from a copy, so that its log files land beside it.
run_consumer() {
  local program=$1 world=$2
  rm -rf "$world"
  cp -r "$LOAMWICK_DEMO_DIR" "$world"
  # The GL driver leaves allocations at exit that LeakSanitizer cannot tell from leaks.
  (cd "$world/low" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" "$program") ||
    fail "the consumer failed; errors.log: $(cat "$world/low/errors.log" 2>/dev/null)"
}

case $step in
prefix)
  rm -rf "$prefix"
  cmake --install "$LOAMWICK_BUILD_DIR" --prefix "$prefix" >/dev/null
  for file in include/loamwick/world/world_scene.hpp include/loamwick/core/version.hpp \
              lib/libloamwick_core.a lib/libloamwick_world.a lib/cmake/loamwick/loamwickConfig.cmake \
              lib/cmake/loamwick/loamwickConfigVersion.cmake lib/pkgconfig/loamwick.pc \
              bin/loamwick-viewer bin/loamwick-tool; do
    [ -e "$prefix/$file" ] || fail "the prefix lacks $file"
  done
  if find "$prefix/include" -type f ! -name '*.hpp' | grep -q .; then
    fail "the prefix holds other files than headers under include/"
  fi
  # The version, asked for in an empty directory, which must stay empty: no log file is written.
  quiet=$work/version-run
  rm -rf "$quiet" && mkdir -p "$quiet"
  shown=$(cd "$quiet" && "$prefix/bin/loamwick-tool" --version)
  [ "$shown" = "loamwick-tool $LOAMWICK_VERSION" ] || fail "--version printed '$shown'"
  [ -z "$(ls -A "$quiet")" ] || fail "--version wrote $(ls -A "$quiet")"
  ;;
cmake)
  build=$work/cmake-consumer
  rm -rf "$build"
  cmake -S "$consumer" -B "$build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE="$LOAMWICK_BUILD_TYPE" -DCMAKE_CXX_COMPILER="$LOAMWICK_CXX" \
    -DCMAKE_CXX_FLAGS="$LOAMWICK_CXX_FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LOAMWICK_LINK_FLAGS" \
    >"$work/cmake-configure.log" || fail "configuring failed: $(cat "$work/cmake-configure.log")"
  cmake --build "$build" >"$work/cmake-build.log" || fail "building failed: $(cat "$work/cmake-build.log")"
  run_consumer "$build/consumer" "$work/cmake-world"
  ;;
pkg-config)
  [ "$(pkg-config --modversion loamwick)" = "$LOAMWICK_VERSION" ] ||
    fail "loamwick.pc says version $(pkg-config --modversion loamwick)"
  program=$work/pkg-config-consumer
  # shellcheck disable=SC2046,SC2086 # the flags are lists of words
  $LOAMWICK_CXX $LOAMWICK_CXX_FLAGS -DPACKAGE_VERSION="\"$LOAMWICK_VERSION\"" "$consumer/main.cpp" \
    -o "$program" $(pkg-config --cflags --libs loamwick egl) $LOAMWICK_LINK_FLAGS
  run_consumer "$program" "$work/pkg-config-world"
  ;;
headers)
  # Nothing but the prefix and the dependencies' own directories on the include path, as a
  # program that includes a single header has.
  mapfile -t headers < <(cd "$prefix/include" && find loamwick -name '*.hpp' | sort)
  [ "${#headers[@]}" -gt 0 ] || fail "no headers installed"
  cflags=$(pkg-config --cflags loamwick)
  failed=$(printf '%s\n' "${headers[@]}" | xargs -P 4 -I{} sh -c \
    'echo "#include \"$1\"" | '"$LOAMWICK_CXX $cflags"' -x c++ -fsyntax-only - 2>/dev/null || echo "$1"' _ {})
  [ -z "$failed" ] || fail "these headers do not compile on their own:"$'\n'"$failed"
  echo "${#headers[@]} headers compile on their own"
  ;;
*)
  fail "unknown step"
  ;;
esac
