#!/usr/bin/env bash
# Installs what is missing, builds the viewer and the demo world, and starts the viewer on it.
# Without a usable X display it starts a virtual one (Xvfb), drives a short tour (the sky, F1 and
# c, orbit and zoom, n, d, close and low over the village, F3, F2), saves a screenshot after each
# step and prints where they are.
#   scripts/run-viewer.sh [--quality low|medium|high] [--tour] [BUILD_DIR]
# The quality picks the configuration: low draws without shaders, medium and high with them and
# with the water's reflection. The default, high, is the best there is: on a driver that cannot
# do it the engine falls back as far as it must and says why in warnings.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quality=high
tour=no
build_dir=
while [ $# -gt 0 ]; do
  case $1 in
    --quality) quality=${2:-}; shift 2 ;;
    --quality=*) quality=${1#--quality=}; shift ;;
    --tour) tour=yes; shift ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) build_dir=$1; shift ;;
  esac
done
case $quality in
  low|medium|high) ;;
  *) echo "Unknown quality '$quality': choose low, medium or high." >&2; exit 2 ;;
esac
build_dir=$(realpath -m "${build_dir:-$root/out/release}")

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$build_dir" Release viewer demo_world
work_dir="$build_dir/demo/$quality"
if [ ! -f "$work_dir/config.xml" ]; then
  echo "The build did not write the demo world into $build_dir/demo." >&2
  exit 1
fi
viewer="$build_dir/viewer/viewer"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-x11} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}

# Tells what the engine had to give up on this driver, from the viewer's warnings.
report_fallbacks() {
  local warnings="$work_dir/warnings.log"
  if [ -s "$warnings" ] && grep -q "^Can\`t use\|^Need shaders" "$warnings"; then
    echo "The driver could not do everything of quality '$quality'; the viewer fell back:"
    grep "^Can\`t use\|^Need shaders" "$warnings" | sed 's/^/  /'
  fi
}

if [ "$tour" = no ] && [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Starting the viewer on the demo world at quality '$quality' in $work_dir"
  echo "(F1 start map, F2 height map, F3 start map with static instancing, d/n day/night, q quits)."
  cd "$work_dir"
  status=0
  "$viewer" || status=$?
  report_fallbacks
  exit $status
fi

# shellcheck source=xvfb.sh
. "$root/scripts/xvfb.sh"
loamwick_ensure_display
shots="$build_dir/tour"
rm -rf "$shots"
mkdir -p "$shots"
cd "$work_dir"
"$viewer" &
viewer_pid=$!
trap 'kill "$viewer_pid" 2>/dev/null || true; kill "${LOAMWICK_XVFB_PID:-}" 2>/dev/null || true' EXIT

window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --name '^(No map|Tallowmere|Height map)' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] && break
  kill -0 "$viewer_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "The viewer did not open its window; see $work_dir/errors.log." >&2
  exit 1
fi
xdotool mousemove --window "$window" 512 384

caption() { xdotool getwindowname "$window" 2>/dev/null || true; }
# Waits until the caption starts with $1, then for ${2:-2} more captions: the frame rate is
# written at the end of a loop iteration that may have begun before the last input arrived.
settle() {
  local seen= changes=${2:-2} now
  for _ in $(seq 600); do
    seen=$(caption)
    case $seen in "$1"*) break ;; esac
    kill -0 "$viewer_pid" 2>/dev/null || { echo "The viewer ended; see $work_dir/errors.log." >&2; exit 1; }
    sleep 0.1
  done
  for _ in $(seq 600); do
    now=$(caption)
    if [ "$now" != "$seen" ]; then
      seen=$now
      changes=$((changes - 1))
      [ "$changes" -le 0 ] && return 0
    fi
    sleep 0.05
  done
}
step=0
shot() {
  step=$((step + 1))
  local file
  file=$(printf '%s/%d-%s.png' "$shots" "$step" "$1")
  import -window "$window" "$file"
  echo "  $file  ($(caption | tr '\t' ' '))"
}
drag() { # button, from x y, to x y
  xdotool mousemove --window "$window" "$2" "$3" mousedown "$1"
  for i in 1 2 3 4 5 6; do
    xdotool mousemove --window "$window" $(( $2 + ($4 - $2) * i / 6 )) $(( $3 + ($5 - $3) * i / 6 ))
    sleep 0.05
  done
  xdotool mouseup "$1"
}

echo "Touring the demo world at quality '$quality'; screenshots:"
settle "Tallowmere"
# Tilted up from straight down: the sky over the horizon, before any world is loaded.
drag 3 512 384 512 144; settle "Tallowmere"
shot sky
xdotool key F1 c; settle "Tallowmere at day" 3
shot start-map-day
drag 3 512 384 400 360; settle "Tallowmere"
shot orbit
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 4; done; settle "Tallowmere"
shot zoom
xdotool key n; settle "Tallowmere at night"
shot night
xdotool key d; settle "Tallowmere at day"
shot day
# Close over the village, where the houses and trees cast their shadows (at high quality).
for _ in $(seq 22); do xdotool click 4; done; settle "Tallowmere"
shot shadows
# Low over the village: the ground runs on to the horizon, and at night the stars come out.
xdotool key c
for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 4; done
drag 3 512 384 512 230; settle "Tallowmere"
shot horizon
xdotool key n; settle "Tallowmere at night"
shot night-sky
xdotool key d; settle "Tallowmere at day"
xdotool key F3 c; settle "Tallowmere (static instancing) at day" 3
shot static-instancing
xdotool key F2 c; settle "Height map at day" 3
shot height-map
# Lower, along the river valley.
drag 3 512 384 512 280; settle "Height map"
shot landscape-water
xdotool key q
wait "$viewer_pid" || true
report_fallbacks
echo "The viewer's logs are in $work_dir (infos.log, warnings.log, errors.log)."
