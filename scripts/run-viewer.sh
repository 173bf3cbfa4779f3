#!/usr/bin/env bash
# Installs what is missing, builds loamwick and starts the viewer in its data directory inside the
# build tree. Without a usable X display it starts a virtual one (Xvfb) and says so.
#   scripts/run-viewer.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/out/release}
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build_dir" Release
data_dir="$build_dir/data"
if [ ! -f "$data_dir/config.xml" ]; then
  echo "The build did not prepare the data directory $data_dir." >&2
  exit 1
fi
# shellcheck source=xvfb.sh
. "$root/scripts/xvfb.sh"
loamwick_ensure_display
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
echo "Starting the viewer in $data_dir (logs: infos.log, warnings.log, errors.log there)."
cd "$data_dir"
# Not exec: the virtual display, if one was started, is stopped when this script ends.
"$build_dir/viewer/viewer"
