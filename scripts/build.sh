#!/usr/bin/env bash
# Configures and builds loamwick: scripts/build.sh [BUILD_DIR] [BUILD_TYPE] [TARGET...]
#   BUILD_TYPE is Release (default), Debug, RelWithDebInfo or Sanitize; without targets it builds all.
#   LOAMWICK_CMAKE_ARGS (words) are passed to the configure step, e.g. -DLOAMWICK_BENCHMARKS=OFF.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/out/release}
build_type=${2:-Release}
shift $(( $# > 2 ? 2 : $# ))
targets=()
for target in "$@"; do targets+=(--target "$target"); done
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
read -r -a configure_args <<< "${LOAMWICK_CMAKE_ARGS:-}"
if [ ! -f "$build_dir/build.ninja" ] || [ ${#configure_args[@]} -gt 0 ]; then
  cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${launcher[@]}" \
    "${configure_args[@]}" >/dev/null
fi
cmake --build "$build_dir" "${targets[@]}"
