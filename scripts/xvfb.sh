# Sourced by the run and test scripts: makes sure DISPLAY names a working X server.
# Without one it starts a private Xvfb (stopped when the calling script exits) and says so.
loamwick_ensure_display() {
  if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    return 0
  fi
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  LOAMWICK_XVFB_PID=$!
  local number
  read -r -t 20 number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "Could not start a virtual X display (Xvfb)." >&2
    return 1
  fi
  export DISPLAY=":$number"
  trap 'kill "$LOAMWICK_XVFB_PID" 2>/dev/null || true' EXIT
  echo "No X display available: started a virtual one (Xvfb) on $DISPLAY."
}
