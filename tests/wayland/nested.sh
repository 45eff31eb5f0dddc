# shellcheck shell=bash
# Sourced: a desktop's compositor, as Debian ships it, nested in a virtual X
# screen of its own: GNOME's mutter (mutter --nested --wayland) or KDE's
# KWin (kwin_wayland --x11-display), each with its Xwayland, under a private
# session bus and a runtime folder of its own. The compositor's output is a
# window of the virtual screen, so a picture of that screen shows what the
# player sees. Needs scripts/virtual-display.sh sourced, and WORK.
#
# KWin's program carries a file capability (cap_sys_resource, for its
# real-time scheduling); where the system may not grant it (a container, a
# sandbox), running it fails with "Operation not permitted". It is run from a
# copy in the scratch folder, which carries no capability, and does without.
#
#   start_nested <mutter|kwin> [--no-x11]
#       sets NESTED_SCREEN (the virtual screen), NESTED_WAYLAND (the Wayland
#       display's name, in NESTED_RUNTIME), NESTED_X11 and NESTED_XAUTHORITY
#       (Xwayland's display and its authority file; empty with --no-x11);
#       returns 1, printing the compositor's log, when it does not come up
#   nested_client <command...>   runs a client of the compositor with a
#       player's whole environment: the Wayland display and, unless
#       --no-x11, the X display; no session bus, as in every test
#   nested_exec <command...> &   the same in the background: $! is then the
#       command's own PID
#   nested_picture <png>         a picture of the compositor's output
#   stop_nested
#
# And what the dialog has to be there, for a game folder (Setup, data/) and a
# function that starts its program in the background (with SETUP_PID, and
# stdout.log and stderr.log in the game folder):
#   expect_dialog_on_x11 <case> <compositor> <game dir> <start function>
#   expect_framed_natively <case> <game dir> <start function>
# Both need checks.sh and DIALOG_TITLE, DEFAULT_FILE (tests/support/start.sh).

readonly NESTED_WAIT_STEPS=150 # of 0.2 s each: generous on a busy machine
readonly NESTED_SIZE=1024x768

NESTED_PID=""
NESTED_BUS_PID=""
NESTED_SCREEN=""
NESTED_WAYLAND=""
NESTED_X11=""
NESTED_XAUTHORITY=""

start_nested() { # <mutter|kwin> [--no-x11]
  local name=$1 x11=yes log
  [[ ${2:-} != --no-x11 ]] || x11=""
  NESTED_RUNTIME=$WORK/$name-runtime
  NESTED_HOME=$WORK/$name-home
  log=$WORK/$name.log
  rm -rf "$NESTED_RUNTIME" "$NESTED_HOME"
  mkdir -m 0700 "$NESTED_RUNTIME" && mkdir "$NESTED_HOME" || return 1
  start_virtual_screen "$NESTED_SIZE" || return 1
  NESTED_SCREEN=$DISPLAY
  _nested_start_bus || return 1
  NESTED_WAYLAND=qm-$name
  local -a command
  case $name in
    mutter)
      command=(mutter --nested --wayland --wayland-display "$NESTED_WAYLAND")
      [[ -n $x11 ]] || command+=(--no-x11)
      ;;
    kwin)
      cp "$(command -v kwin_wayland)" "$WORK/kwin_wayland" || return 1
      command=("$WORK/kwin_wayland" --x11-display "$NESTED_SCREEN" --socket "$NESTED_WAYLAND"
        --width "${NESTED_SIZE%x*}" --height "${NESTED_SIZE#*x}" ${x11:+"--xwayland"})
      ;;
    *)
      echo "start_nested: no compositor '$name'" >&2
      return 1
      ;;
  esac
  env -i PATH=/usr/bin:/bin HOME="$NESTED_HOME" XDG_RUNTIME_DIR="$NESTED_RUNTIME" DISPLAY="$NESTED_SCREEN" \
    DBUS_SESSION_BUS_ADDRESS="$NESTED_BUS" MUTTER_DEBUG_DUMMY_MODE_SPECS="$NESTED_SIZE" \
    ${QM_TEST_RUN:+QM_TEST_RUN="$QM_TEST_RUN"} "${command[@]}" >"$log" 2>&1 &
  NESTED_PID=$!
  if ! _nested_ready "$x11"; then
    echo "$name did not come up; its log:" >&2
    cat "$log" >&2
    return 1
  fi
}

# Ready once the Wayland display's socket is there and, with Xwayland, the
# compositor manages Xwayland's screen. Xwayland's display and authority
# file are read from its command line, as the compositor started it.
_nested_ready() { # <x11: yes or empty>
  local xwayland
  NESTED_X11="" NESTED_XAUTHORITY=""
  for _ in $(seq "$NESTED_WAIT_STEPS"); do
    kill -0 "$NESTED_PID" 2>/dev/null || return 1
    if [[ -S $NESTED_RUNTIME/$NESTED_WAYLAND ]]; then
      [[ -n $1 ]] || return 0
      xwayland=$(pgrep -a -P "$NESTED_PID" -x Xwayland | head -n 1)
      if [[ -n $xwayland ]]; then
        NESTED_X11=$(grep -oE ' :[0-9]+' <<<"$xwayland" | head -n 1 | tr -d ' ')
        NESTED_XAUTHORITY=$(grep -oE -- '-auth [^ ]+' <<<"$xwayland" | cut -d' ' -f2)
        nested_client xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
      fi
    fi
    sleep 0.2
  done
  return 1
}

_nested_start_bus() {
  local address
  address=$(mktemp -u)
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$address" >>"$WORK/bus.log" 2>&1 &
  NESTED_BUS_PID=$!
  NESTED_BUS=unix:path=$address
  for _ in $(seq 50); do
    [[ -S $address ]] && return 0
    sleep 0.1
  done
  echo "the session bus did not start" >&2
  return 1
}

nested_client() { # <command...>
  (nested_exec "$@")
}

# The same, replacing the shell: run in the background, $! is the command's
# own PID.
nested_exec() { # <command...>
  exec env -i PATH=/usr/bin:/bin HOME="$NESTED_HOME" XDG_RUNTIME_DIR="$NESTED_RUNTIME" \
    WAYLAND_DISPLAY="$NESTED_WAYLAND" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
    ${NESTED_X11:+DISPLAY="$NESTED_X11"} ${NESTED_XAUTHORITY:+XAUTHORITY="$NESTED_XAUTHORITY"} \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
    ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} ${QM_TEST_RUN:+QM_TEST_RUN="$QM_TEST_RUN"} "$@"
}

nested_picture() { # <png>
  DISPLAY=$NESTED_SCREEN timeout 10 import -window root "$1" 2>/dev/null
}

stop_nested() {
  local pid
  for pid in "$NESTED_PID" "$NESTED_BUS_PID"; do
    [[ -n $pid ]] || continue
    kill "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  NESTED_PID="" NESTED_BUS_PID=""
  stop_virtual_display
}

# --- what the dialog has to be ---------------------------------------------

# Ends a case: the program started (SETUP_PID) exits with <code>, and has
# printed nothing into <game dir>/stdout.log and stderr.log.
expect_ended() { # <case> <game dir> <exit code>
  local status
  wait "$SETUP_PID"
  status=$?
  SETUP_PID=""
  expect_equal "$1: exit code" "$3" "$status"
  [[ ! -s "$2/stderr.log" && ! -s "$2/stdout.log" ]] \
    || fail "$1: the program printed: $(cat "$2/stdout.log" "$2/stderr.log")"
}

x_property() { # <window> <property>
  nested_client xprop -id "$1" "$2" | sed -n 's/^[^=]* = //p'
}

# "x y width height" of a window's client area, or of the screen (root).
geometry() { # <window id or -root>
  local which=(-id "$1")
  [[ $1 != -root ]] || which=(-root)
  nested_client xwininfo "${which[@]}" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^  Width:/ { w = $NF }
    /^  Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# Through Xwayland: the frame its hints ask for, centred, on top; Enter saves
# the defaults into <game dir>/data.
expect_dialog_on_x11() { # <case> <compositor> <game dir> <start function>
  local name=$1 compositor=$2 game=$3 window actions state frame
  local -a client screen
  "$4" "$game"
  window=$(nested_client timeout 10 xdotool search --sync --onlyvisible --name "$DIALOG_TITLE" 2>/dev/null | head -n 1)
  if [[ -z $window ]]; then
    fail "$name: the dialog did not appear on Xwayland; $(cat "$game/stderr.log")"
    kill "$SETUP_PID" 2>/dev/null
    wait "$SETUP_PID"
    SETUP_PID=""
    return
  fi
  actions=$(x_property "$window" _NET_WM_ALLOWED_ACTIONS)
  [[ $actions == *_NET_WM_ACTION_CLOSE* ]] || fail "$name: no close box: $actions"
  [[ $actions != *MAXIMIZE* ]] || fail "$name: the window may be maximized: $actions"
  [[ $compositor == kwin || $actions != *MINIMIZE* ]] || fail "$name: the window may be minimized: $actions"
  state=$(x_property "$window" _NET_WM_STATE)
  [[ $state == *_NET_WM_STATE_ABOVE* ]] || fail "$name: not kept on top: $state"
  # The client area's centre is the screen's, to within the title bar.
  read -r -a client <<<"$(geometry "$window")"
  read -r -a screen <<<"$(geometry -root)"
  read -r _ _ frame _ <<<"$(x_property "$window" _NET_FRAME_EXTENTS | tr -d ,)"
  expect_equal "$name: the client area" "364 251" "${client[2]} ${client[3]}"
  local dx=$((2 * client[0] + client[2] - screen[2])) dy=$((2 * client[1] + client[3] - screen[3]))
  ((dx >= -2 && dx <= 2 && dy >= -2 * ${frame:-0} - 2 && dy <= 2 * ${frame:-0} + 2)) \
    || fail "$name: not centred: the client area at ${client[*]} on a screen of ${screen[2]}x${screen[3]}"
  nested_client xdotool windowactivate --sync "$window" key Return >/dev/null 2>&1 \
    || fail "$name: Enter could not be typed"
  expect_ended "$name" "$game" 0
  cmp -s "$game/data/Qm.Ini" <(printf '%s' "$DEFAULT_FILE") || fail "$name: Enter did not save the defaults"
}

# The box of what differs between two pictures: "width height".
changed_box() { # <png> <png>
  convert "$1" "$2" -compose difference -composite -threshold 1% -trim -format '%w %h' info: 2>/dev/null
}

# Natively on Wayland: the window shows with a frame (taller than its client
# area by a title bar), and nothing is printed; then it is sent SIGTERM.
expect_framed_natively() { # <case> <game dir> <start function>
  local name=$1 game=$2 box=""
  local -a size
  nested_picture "$WORK/before.png" || fail "$name: no picture of the screen"
  "$3" "$game"
  for _ in $(seq 50); do
    sleep 0.2
    nested_picture "$WORK/after.png" || continue
    read -r -a size <<<"$(changed_box "$WORK/before.png" "$WORK/after.png")"
    if ((${size[0]:-0} >= 364 && ${size[1]:-0} >= 251)); then
      sleep 0.5 # drawn whole
      nested_picture "$WORK/after.png"
      box=$(changed_box "$WORK/before.png" "$WORK/after.png")
      break
    fi
  done
  read -r -a size <<<"$box"
  if [[ -z $box ]]; then
    fail "$name: the dialog did not show; $(cat "$game/stderr.log")"
  elif ((size[1] < 251 + 20)); then
    fail "$name: the window has no frame: it shows as ${size[0]}x${size[1]}"
  else
    echo "$name: the window shows as ${size[0]}x${size[1]}, with its frame"
  fi
  kill "$SETUP_PID" 2>/dev/null
  expect_ended "$name" "$game" 143
}
