# Sourced: starts and stops a virtual X screen with a window manager.
#   start_virtual_display [WIDTHxHEIGHT]   sets DISPLAY; fails (returns 1) when
#                                          the screen or the window manager
#                                          does not come up within seconds
#   stop_virtual_display

start_virtual_display() {
  local size=${1:-1024x768}
  local fifo number=""
  fifo=$(mktemp -u)
  mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  VIRTUAL_XVFB_PID=$!
  # Xvfb writes its display number once it accepts clients.
  read -r -t 10 number <"$fifo" || true
  rm -f "$fifo"
  if [[ ! "$number" =~ ^[0-9]+$ ]]; then
    echo "The virtual screen (Xvfb) did not start." >&2
    stop_virtual_display
    return 1
  fi
  export DISPLAY=":$number"
  openbox >/dev/null 2>&1 &
  VIRTUAL_WM_PID=$!
  # The window manager is ready once it has claimed the screen.
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    kill -0 "$VIRTUAL_WM_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "The window manager did not start." >&2
  stop_virtual_display
  return 1
}

stop_virtual_display() {
  local pid
  for pid in "${VIRTUAL_WM_PID:-}" "${VIRTUAL_XVFB_PID:-}"; do
    [[ -n "$pid" ]] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  VIRTUAL_WM_PID=""
  VIRTUAL_XVFB_PID=""
}
