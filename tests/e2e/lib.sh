# Shared helpers of the end-to-end tests: they run the real setup program on a
# virtual X screen with a window manager and drive it like a user.
#
# A test script sources this file with its own arguments:
#   source lib.sh <Setup executable> <scripts/virtual-display.sh>
# then checks with expect_* and ends with finish. Every wait is bounded.

source "$(dirname "${BASH_SOURCE[0]}")/../support/start.sh"
SETUP_EXECUTABLE=$1
source "$2"

readonly DIALOG_TITLE="^$DIALOG_NAME\$"
readonly MESSAGE_TITLE="^$MESSAGE_NAME\$"
readonly SETTINGS=data/Qm.Ini
# How long the program may live; a program that hangs fails its case.
readonly PROGRAM_LIFETIME=30

use_x11
# The X server's and the window manager's output, printed when a screen does
# not come up.
VIRTUAL_DISPLAY_LOGS=$WORK/display

SETUP_PID=""
SETUP_WINDOW=""
SETUP_STATUS=""
at_exit stop_virtual_display
at_exit '[[ -z "$SETUP_PID" ]] || kill "$SETUP_PID" 2>/dev/null'

# --- reporting: fail, expect_equal, expect_contains (checks.sh), finish ----

expect_lacks() { # <what> <word> <text>
  [[ " ${3//,/ } " != *" $2 "* ]] || fail "$1: '$2' unexpectedly in '$3'"
}

# The file holds exactly these bytes.
expect_file() { # <what> <file> <bytes>
  if [[ ! -f "$2" ]]; then
    fail "$1: $2 does not exist"
  elif ! cmp -s "$2" <(printf '%s' "$3"); then
    fail "$1: $2 holds $(od -An -c "$2" | tr -s ' \n' ' '), expected $(printf '%s' "$3" | od -An -c | tr -s ' \n' ' ')"
  fi
}

# The directory holds exactly these names (none: empty).
expect_listing() { # <what> <directory> [names...]
  local actual expected
  actual=$(ls -A "$2" | sort | tr '\n' ' ')
  expected=$(printf '%s\n' "${@:3}" | sed '/^$/d' | sort | tr '\n' ' ')
  expect_equal "$1: contents of $2" "$expected" "$actual"
}

# --- the game folder --------------------------------------------------------

# A new game folder with a copy of the program and, unless --no-data, an empty
# data/ folder. Prints its path.
new_game_dir() { # [--no-data]
  local dir
  dir=$(mktemp -d "$WORK/game.XXXXXX")
  cp "$SETUP_EXECUTABLE" "$dir/Setup"
  [[ "${1:-}" == --no-data ]] || mkdir "$dir/data"
  echo "$dir"
}

# --- the program ------------------------------------------------------------

# Starts the program in a game folder and waits for its dialog; sets
# SETUP_PID and SETUP_WINDOW. Returns 1 (after reporting) when no dialog shows.
start_setup() { # <game dir> [arguments...]
  local dir=$1
  shift
  timeout -k 2 "$PROGRAM_LIFETIME" "$dir/Setup" "$@" >>"$WORK/program.log" 2>&1 &
  SETUP_PID=$!
  await_dialog "the dialog (arguments: $*)"
}

# The same as another user, in a home of that user's.
start_setup_as() { # <user> <setpriv groups option> <Setup, or a command that runs it...>
  local home
  home=$(new_player_home "$1")
  timeout -k 2 "$PROGRAM_LIFETIME" setpriv --reuid="$1" --regid=nogroup "$2" \
    env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" "${@:3}" >>"$WORK/program.log" 2>&1 &
  SETUP_PID=$!
  await_dialog "$1's dialog"
}

# Sets SETUP_WINDOW once the started program's dialog shows.
await_dialog() { # <whose dialog>
  SETUP_WINDOW=$(wait_for_window "$DIALOG_TITLE")
  if [[ -z "$SETUP_WINDOW" ]]; then
    fail "$1 did not appear"
    stop_setup
    return 1
  fi
}

# After an "OK" that could not save: the message box shows while the dialog
# stays open behind it, and Enter dismisses the box. Returns 1 (after
# reporting) when no box shows.
dismiss_error_box() { # <case>
  local box
  box=$(wait_for_window "$MESSAGE_TITLE")
  if [[ -z $box ]]; then
    fail "$1: no message box \"$MESSAGE_NAME\" after OK"
    return 1
  fi
  expect_equal "$1: the dialog behind the message box" IsViewable "$(map_state "$SETUP_WINDOW")"
  activate "$box" && xdotool key Return
  wait_for_no_window "$MESSAGE_TITLE" || fail "$1: the message box stays open"
  setup_running || fail "$1: the program ended with the message box"
}

# A user outside the game's group cannot open the shared settings folder, and
# so cannot lock it against the players' saves either.
expect_closed_to() { # <what> <user> <folder>
  local said
  if said=$(as_user "$2" --clear-groups flock --nonblock "$3" true 2>&1); then
    fail "$1: $2 could open and lock $3"
  elif [[ $said != *"Permission denied"* ]]; then
    fail "$1: $2 could not lock $3, but not for want of rights: $said"
  fi
}

# Waits for the program to end; sets SETUP_STATUS to its exit code (124 when
# it had to be stopped because it kept running).
wait_for_exit() {
  wait "$SETUP_PID"
  SETUP_STATUS=$?
  SETUP_PID=""
}

stop_setup() {
  [[ -n "$SETUP_PID" ]] || return 0
  kill "$SETUP_PID" 2>/dev/null
  wait_for_exit
}

setup_running() {
  [[ -n "$SETUP_PID" ]] && kill -0 "$SETUP_PID" 2>/dev/null
}

# Ends the case: the program has to exit by itself with code 0.
expect_exit_0() { # <what>
  wait_for_exit
  expect_equal "$1: exit code" 0 "$SETUP_STATUS"
}

# --- windows ----------------------------------------------------------------

# Prints the id of the visible window whose title matches, once it shows;
# nothing after 10 seconds.
wait_for_window() { # <title regex>
  timeout 10 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}

# Waits until no visible window has this title.
wait_for_no_window() { # <title regex>
  for _ in $(seq 100); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Makes the window the active one, the one that gets the keys.
activate() { # <window>
  timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 \
    || { fail "window $1 could not be activated"; return 1; }
}

# Types keys (xdotool key names) into the dialog, as a user does.
press() { # <keys...>
  activate "$SETUP_WINDOW" && xdotool key --delay 40 "$@"
}

# Clicks the left mouse button at a point of the dialog's client area.
click_in_dialog() { # <x> <y>
  local -a at
  read -r -a at <<<"$(client_geometry "$SETUP_WINDOW")"
  click_at $((at[0] + $1)) $((at[1] + $2))
}

click_at() { # <screen x> <screen y>
  xdotool mousemove "$1" "$2"
  for _ in $(seq 50); do
    if [[ "$(xdotool getmouselocation)" == "x:$1 y:$2 "* ]]; then
      xdotool click 1
      return
    fi
    sleep 0.1
  done
  fail "the mouse pointer did not get to $1,$2"
}

# "x y width height" of a window's client area on the screen.
client_geometry() { # <window>
  xwininfo -id "$1" | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^  Width:/ { w = $NF }
    /^  Height:/ { h = $NF }
    END { print x, y, w, h }'
}

# "left right top bottom": the window manager's frame around the window.
frame_extents() { # <window>
  xprop -id "$1" _NET_FRAME_EXTENTS | sed -n 's/.* = //p' | tr -d ','
}

map_state() { # <window>
  xwininfo -id "$1" 2>/dev/null | sed -n 's/^  Map State: //p'
}

# The value of a window property as xprop prints it after "=".
property() { # <window> <property>
  xprop -id "$1" "$2" | sed -n 's/^[^=]* = //p'
}

# Windows from bottom to top, as the window manager stacks them.
stacking_order() {
  xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*# //p' | tr -d ','
}

# The position of a window in stacking_order (0 is the bottom), or -1.
stacking_index() { # <window>
  local -a order
  local i want
  read -r -a order <<<"$(stacking_order)"
  want=$(printf '0x%x' "$1")
  for i in "${!order[@]}"; do
    [[ $((order[i])) -eq $((want)) ]] && { echo "$i"; return; }
  done
  echo -1
}

# A picture of the dialog's client area, to compare two runs.
snapshot() { # <window> <png file>
  timeout 10 import -window "$1" "$2" 2>/dev/null
}

# How many pixels differ between two pictures of equal size.
pixels_differing() { # <png> <png>
  compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# A picture of the dialog once it has settled: two looks in a row agree.
settled_picture() { # <png>
  local previous=$WORK/previous.png
  snapshot "$SETUP_WINDOW" "$previous" || return 1
  for _ in $(seq 20); do
    sleep 0.2
    snapshot "$SETUP_WINDOW" "$1" || return 1
    [[ "$(pixels_differing "$previous" "$1")" == 0 ]] && return 0
    cp "$1" "$previous"
  done
  return 1
}

# --- fonts ------------------------------------------------------------------

# A fontconfig configuration with the system's rules (its aliases among
# them) and the fonts of these folders only, in the scratch folder; prints
# its path.
fontconfig_with() { # <name> <font folder...>
  local file=$WORK/fonts-$1.conf folder
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for folder in "${@:2}"; do echo "  <dir>$folder</dir>"; done
    echo "  <cachedir>$WORK/fonts-$1.cache</cachedir>"
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    echo '</fontconfig>'
  } >"$file"
  echo "$file"
}

# The folders that hold the fonts Debian packages installed.
font_folders_of() { # <package...>
  dpkg -L "$@" | grep -E '\.(ttf|otf)$' | xargs -r -n 1 dirname | sort -u
}

# A settled picture of the dialog of a program started with only the fonts
# of <fontconfig file> (the pointer away from it); then Esc closes it.
picture_with_fonts() { # <png> <fontconfig file> <what> <command...>
  timeout -k 2 "$PROGRAM_LIFETIME" env FONTCONFIG_FILE="$2" "${@:4}" >>"$WORK/program.log" 2>&1 &
  SETUP_PID=$!
  await_dialog "$3" || return 1
  xdotool mousemove 0 0
  activate "$SETUP_WINDOW"
  settled_picture "$1" || fail "$3: the dialog does not settle to one picture"
  press Escape
  expect_exit_0 "$3"
}
