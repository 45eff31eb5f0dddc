#!/usr/bin/env bash
# The setup program on Wayland: a headless sway compositor, the program as an
# ordinary user with Qt's native Wayland platform, keys typed with wtype.
# The dialog opens floating at 364x251 with the app id of its desktop entry,
# Enter saves, Esc does not, a failed save shows the message box and keeps
# the dialog open, the program writes nothing to stderr, and it ends by itself
# under every name of Qt's Wayland platform (wayland, wayland-egl, wayland;xcb),
# also where an X display is set that nobody serves.
#   sway.sh <Setup executable>
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/start.sh"
source "$here/compositor.sh"

readonly APP_ID=quellmoor-setup
readonly PROGRAM_LIFETIME=60
readonly WINDOW_WAIT_STEPS=150   # of 0.2 s each

SETUP_PID=""
at_exit stop_compositor
at_exit '[[ -z "$SETUP_PID" ]] || kill "$SETUP_PID" 2>/dev/null'

# A game folder the player owns, with the program and its data/ folder.
new_game_dir() {
  local dir
  dir=$(mktemp -d "$WORK/game.XXXXXX")
  chmod 0755 "$dir"
  cp "$SETUP_EXECUTABLE" "$dir/Setup"
  mkdir "$dir/data"
  give_to_player "$dir/data"
  echo "$dir"
}

start_setup() { # <game dir> [QT_QPA_PLATFORM] [NAME=value...]
  player_exec ${2:+QT_QPA_PLATFORM="$2"} "${@:3}" timeout -k 2 "$PROGRAM_LIFETIME" "$1/Setup" \
    >"$1/stdout.log" 2>"$1/stderr.log" &
  SETUP_PID=$!
}

# Ends the case: the program has to exit by itself, with code 0 and nothing
# on stderr.
expect_clean_exit() { # <case> <game dir>
  local status
  wait "$SETUP_PID"
  status=$?
  SETUP_PID=""
  expect_equal "$1: exit code" 0 "$status"
  [[ ! -s "$2/stderr.log" ]] || fail "$1: the program wrote to stderr: $(cat "$2/stderr.log")"
}

windows() {
  as_player swaymsg -t get_tree | /usr/bin/python3 "$here/windows.py"
}

# Prints the window list line of the window with this title once it shows;
# nothing when it does not.
wait_for_window() { # <title>
  local line
  for _ in $(seq "$WINDOW_WAIT_STEPS"); do
    line=$(windows | awk -F'\t' -v title="$1" '$2 == title' | head -n 1)
    [[ -n "$line" ]] && { echo "$line"; return 0; }
    kill -0 "$SETUP_PID" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# Types keys into the window with this title; wtype needs a moment before
# the first key.
press() { # <title> <key>
  local said
  said=$(as_player swaymsg "[title=\"^$1\$\"] focus" 2>&1) || fail "cannot focus '$1': $said; windows: $(windows | tr '\t\n' ' |')"
  as_player wtype -s 300 -k "$2" || fail "wtype could not type $2"
}

# Types a key into a window until what it causes has happened. wtype makes a
# new virtual keyboard for every call, and on a loaded machine a key it types
# before the program has taken that keyboard's keymap is lost, with no error
# anywhere. So the key's effect is what counts: at most three tries, each
# waiting 10 s for it (far longer than a delivered key takes).
press_until() { # <title> <key> <check command...>
  local try
  for try in 1 2 3; do
    press "$1" "$2"
    for _ in $(seq 50); do
      "${@:3}" && return 0
      sleep 0.2
    done
    echo "note: $2 typed into '$1' had no effect within 10 s (try $try)" >&2
  done
  fail "$2 typed into '$1' had no effect"
  return 1
}

# True once the program has ended (an ended process that is not yet waited
# for counts as ended).
program_ended() {
  local state
  ! state=$(ps -o stat= -p "$SETUP_PID" 2>/dev/null) || [[ "$state" == Z* ]]
}

window_shown() { # <title>
  [[ -n $(windows | awk -F'\t' -v title="$1" '$2 == title') ]]
}

window_gone() { # <title>
  ! window_shown "$1"
}

SETUP_EXECUTABLE=$1
start_compositor "$WORK" || exit 1

# --- Enter saves; the window as the compositor sees it ------------------------

game=$(new_game_dir)
start_setup "$game"
if window=$(wait_for_window "$DIALOG_NAME"); then
  IFS=$'\t' read -r app_id _ placement size place <<<"$window"
  echo "The dialog on sway: $window"
  expect_equal "app id" "$APP_ID" "$app_id"
  expect_equal "placement" floating "$placement"
  expect_equal "size" 364x251 "$size"
  # A picture of the screen shows the dialog drawn where sway put it.
  as_player grim "$WORK/home/screen.png" || fail "grim took no screenshot"
  colours=$(convert "$WORK/home/screen.png" -crop "${size}+${place%,*}+${place#*,}" +repage \
    -format %k info: 2>/dev/null)
  ((${colours:-0} > 8)) || fail "the screenshot shows no dialog at $place ($colours colours)"
  press_until "$DIALOG_NAME" Return program_ended
  expect_clean_exit "Enter" "$game"
  cmp -s "$game/data/Qm.Ini" <(printf '%s' "$DEFAULT_FILE") \
    || fail "Enter: data/Qm.Ini holds '$(cat -A "$game/data/Qm.Ini" 2>&1)'"
else
  fail "the dialog did not appear; windows: $(windows)"
  cat "$game/stderr.log" >&2
fi

# --- Esc leaves without saving -----------------------------------------------

game=$(new_game_dir)
start_setup "$game"
if wait_for_window "$DIALOG_NAME" >/dev/null; then
  press_until "$DIALOG_NAME" Escape program_ended
  expect_clean_exit "Esc" "$game"
  [[ ! -e "$game/data/Qm.Ini" ]] || fail "Esc: data/Qm.Ini was written"
else
  fail "Esc: the dialog did not appear"
fi

# --- the program exits under every name of Qt's Wayland platform --------------

# The names a desktop or a launcher may set; each has to end the program by
# itself once the dialog closes, not leave it running without a window.
for platform in wayland wayland-egl 'wayland;xcb'; do
  game=$(new_game_dir)
  start_setup "$game" "$platform"
  if wait_for_window "$DIALOG_NAME" >/dev/null; then
    press_until "$DIALOG_NAME" Escape program_ended
    expect_clean_exit "QT_QPA_PLATFORM=$platform" "$game"
  else
    fail "QT_QPA_PLATFORM=$platform: the dialog did not appear; $(cat "$game/stderr.log")"
  fi
done

# --- an X display that nobody serves ------------------------------------------

# With no platform chosen and DISPLAY set, Qt tries X11 first: where that
# fails, the program runs natively on Wayland, and says nothing of the
# attempt.
game=$(new_game_dir)
start_setup "$game" "" DISPLAY=:4711
if wait_for_window "$DIALOG_NAME" >/dev/null; then
  press_until "$DIALOG_NAME" Escape program_ended
  expect_clean_exit "DISPLAY=:4711" "$game"
else
  fail "DISPLAY=:4711: the dialog did not appear; $(cat "$game/stderr.log")"
fi

# --- a failed save shows the message box; the dialog stays ---------------------

game=$(new_game_dir)
stored=$'[Qm]\r\nVideo=1\r\n'
printf '%s' "$stored" >"$game/data/Qm.Ini"
# The player may read the settings but not write them.
[[ $(id -u) -ne 0 ]] || chown root:root "$game/data" "$game/data/Qm.Ini"
chmod 0555 "$game/data"
chmod 0444 "$game/data/Qm.Ini"
start_setup "$game"
if wait_for_window "$DIALOG_NAME" >/dev/null; then
  press_until "$DIALOG_NAME" Return window_shown "$MESSAGE_NAME"
  if box=$(wait_for_window "$MESSAGE_NAME"); then
    expect_equal "message box app id" "$APP_ID" "${box%%$'\t'*}"
    press_until "$MESSAGE_NAME" Return window_gone "$MESSAGE_NAME"
    window_shown "$DIALOG_NAME" || fail "write error: the dialog did not stay open"
    press_until "$DIALOG_NAME" Escape program_ended
  else
    fail "write error: no message box '$MESSAGE_NAME'; windows: $(windows)"
  fi
  expect_clean_exit "write error" "$game"
  cmp -s "$game/data/Qm.Ini" <(printf '%s' "$stored") || fail "write error: data/Qm.Ini changed"
else
  fail "write error: the dialog did not appear"
fi
chmod 0755 "$game/data"

if ((FAILURES)); then
  echo "The compositor's log:" >&2
  cat "$WORK"/sway.*.log >&2
fi
finish
