# Sourced: starts and stops a virtual X screen with a window manager.
#   start_virtual_display [WIDTHxHEIGHT]   sets DISPLAY and the session bus
#                                          (none, see below); fails (returns 1),
#                                          after printing the logs, when the
#                                          screen or the window manager does
#                                          not come up
#   start_virtual_screen [WIDTHxHEIGHT]    the same without a window manager
#                                          (for a compositor nested in it)
#   stop_virtual_display                   ends both and waits until they are
#                                          gone, so the display number is free
#
#   frame_as_hinted <window>               fails, saying why, when the window
#                                          manager offers to minimize or
#                                          maximize the window
#
# The window manager is openbox unless VIRTUAL_WINDOW_MANAGER names another
# command when the screen starts. Openbox, which the tests use, draws
# minimize and maximize buttons whatever a window's hints say; the screens a
# person looks at (scripts/run.sh, scripts/screenshot.sh) take
# HINTED_WINDOW_MANAGER, metacity, which draws the frame the hints ask for.
#
# The screen is a session without a session bus: DBUS_SESSION_BUS_ADDRESS
# names one that does not exist, so that a program started on it never starts
# a bus of its own (Qt's bus library does that on an X display when no address
# is set and dbus-x11 is installed: the bus writes ~/.dbus and outlives the
# program). The tests' shared start sets the same for every test.
#
# The X server's and the window manager's output go to the folder
# VIRTUAL_DISPLAY_LOGS; when it is unset, to a temporary folder that
# stop_virtual_display removes.
#
# The server runs with -noreset. Without it, Xvfb resets itself whenever its
# last client disconnects, and drops every connection still being set up: a
# readiness probe (xprop) that leaves while the window manager is connecting
# makes the window manager fail with "Failed to open the display".
#
# Every wait is bounded, and generous enough for a loaded two-core machine.
# Only the processes started here are ever ended, by their PID.

VIRTUAL_DISPLAY_ATTEMPTS=3
VIRTUAL_DISPLAY_WAIT=30   # seconds, for each start and each stop

VIRTUAL_WINDOW_MANAGER=${VIRTUAL_WINDOW_MANAGER:-openbox}
# shellcheck disable=SC2034 # for the scripts that source this
HINTED_WINDOW_MANAGER="metacity --compositor=none"
VIRTUAL_XVFB_PID=""
VIRTUAL_WM_PID=""
VIRTUAL_WM_EXITED=0
VIRTUAL_OWN_LOGS=""

start_virtual_screen() {
  local size=${1:-1024x768} attempt
  if [[ -z "${VIRTUAL_DISPLAY_LOGS:-}" ]]; then
    VIRTUAL_DISPLAY_LOGS=$(mktemp -d) && VIRTUAL_OWN_LOGS=$VIRTUAL_DISPLAY_LOGS || return 1
  fi
  mkdir -p "$VIRTUAL_DISPLAY_LOGS" || return 1
  for ((attempt = 1; attempt <= VIRTUAL_DISPLAY_ATTEMPTS; attempt++)); do
    _virtual_start_server "$size" && return 0
    _virtual_report "The virtual screen (Xvfb) did not start (attempt $attempt)." xvfb
    _virtual_end "$VIRTUAL_XVFB_PID"
    VIRTUAL_XVFB_PID=""
  done
  stop_virtual_display
  return 1
}

start_virtual_display() {
  local attempt
  start_virtual_screen "$@" || return 1
  for ((attempt = 1; attempt <= VIRTUAL_DISPLAY_ATTEMPTS; attempt++)); do
    _virtual_start_window_manager && return 0
    _virtual_report "The window manager did not start (attempt $attempt)." window-manager
    _virtual_end "$VIRTUAL_WM_PID"
    VIRTUAL_WM_PID=""
    # Only a window manager that exited is worth another try; a live one
    # that never claimed the screen means the screen itself is unwell.
    ((VIRTUAL_WM_EXITED)) || break
  done
  stop_virtual_display
  return 1
}

frame_as_hinted() { # <window>
  local actions
  actions=$(xprop -id "$1" _NET_WM_ALLOWED_ACTIONS)
  if [[ $actions == *MINIMIZE* || $actions == *MAXIMIZE* ]]; then
    echo "The window manager allows what the dialog's hints forbid: $actions" >&2
    return 1
  fi
}

stop_virtual_display() {
  _virtual_end "$VIRTUAL_WM_PID"
  _virtual_end "$VIRTUAL_XVFB_PID"
  VIRTUAL_WM_PID=""
  VIRTUAL_XVFB_PID=""
  if [[ -n "$VIRTUAL_OWN_LOGS" ]]; then
    rm -rf "$VIRTUAL_OWN_LOGS"
    VIRTUAL_OWN_LOGS="" VIRTUAL_DISPLAY_LOGS=""
  fi
}

# Starts Xvfb on a display number it picks itself, and waits until it writes
# that number: it accepts clients from then on.
_virtual_start_server() { # <WIDTHxHEIGHT>
  local fifo number=""
  fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 "${1}x24" \
    3>"$fifo" >>"$VIRTUAL_DISPLAY_LOGS/xvfb.log" 2>&1 &
  VIRTUAL_XVFB_PID=$!
  read -r -t "$VIRTUAL_DISPLAY_WAIT" number <"$fifo" || true
  rm -f "$fifo"
  [[ "$number" =~ ^[0-9]+$ ]] || return 1
  export DISPLAY=":$number" DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus
}

# Starts the window manager and waits until it has claimed the screen.
_virtual_start_window_manager() {
  VIRTUAL_WM_EXITED=0
  # shellcheck disable=SC2086 # the command may carry options
  $VIRTUAL_WINDOW_MANAGER >>"$VIRTUAL_DISPLAY_LOGS/window-manager.log" 2>&1 &
  VIRTUAL_WM_PID=$!
  local tries=$((VIRTUAL_DISPLAY_WAIT * 20))
  while ((tries-- > 0)); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    if ! _virtual_alive "$VIRTUAL_WM_PID"; then
      VIRTUAL_WM_EXITED=1
      return 1
    fi
    sleep 0.05
  done
  return 1
}

# Prints why a start failed, with the end of the program's log.
_virtual_report() { # <message> <log name>
  echo "$1 Display ${DISPLAY:-none}; $VIRTUAL_DISPLAY_LOGS/$2.log ends:" >&2
  tail -n 20 "$VIRTUAL_DISPLAY_LOGS/$2.log" 2>/dev/null | sed 's/^/  | /' >&2
}

# True while the process runs (a process that has exited but is not yet
# waited for counts as gone).
_virtual_alive() { # <pid>
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) && [[ "$state" != Z* ]]
}

# Ends a process started here and waits until it is gone; one that ignores
# the request is killed.
_virtual_end() { # <pid>
  local pid=$1 tries=$((VIRTUAL_DISPLAY_WAIT * 10))
  [[ -n "$pid" ]] || return 0
  kill "$pid" 2>/dev/null
  while ((tries-- > 0)) && _virtual_alive "$pid"; do
    sleep 0.1
  done
  _virtual_alive "$pid" && kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}
