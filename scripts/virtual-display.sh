# Sourced: starts and stops a virtual X screen with a window manager.
#   start_virtual_display [WIDTHxHEIGHT]   sets DISPLAY
#   stop_virtual_display

start_virtual_display() {
  local size=${1:-1024x768}
  local fifo
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  VIRTUAL_XVFB_PID=$!
  local number
  read -r number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$number"
  openbox >/dev/null 2>&1 &
  VIRTUAL_WM_PID=$!
  # The window manager is ready once it has claimed the screen.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.05
  done
  echo "The window manager did not start." >&2
  return 1
}

stop_virtual_display() {
  [[ -n "${VIRTUAL_WM_PID:-}" ]] && kill "$VIRTUAL_WM_PID" 2>/dev/null || true
  [[ -n "${VIRTUAL_XVFB_PID:-}" ]] && kill "$VIRTUAL_XVFB_PID" 2>/dev/null || true
  wait 2>/dev/null || true
}
