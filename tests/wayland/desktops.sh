#!/usr/bin/env bash
# The dialog on the desktops distributions start by default: GNOME's mutter
# and KDE's KWin, each nested in a virtual X screen with its Xwayland
# (nested.sh). With no platform chosen and DISPLAY set, Setup opens through
# Xwayland, where the window has the frame its hints ask for (a close box,
# no maximize; no minimize on mutter, while KWin offers it to every window
# by its own policy), centred on the screen and kept on top; Enter saves,
# and nothing is printed. Without Xwayland (--no-x11) it runs natively on
# Wayland, where the window has a frame all the same (Qt's own on mutter,
# KWin's on KWin) and nothing is printed either; pictures of the screen
# before and after the window shows tell its frame. Run as root: the
# compositors and the program as root, each with a home and runtime folder
# of its own.
#   desktops.sh <Setup executable> <scripts/virtual-display.sh>
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/start.sh"
source "$2"
source "$here/nested.sh"
readonly SETUP_EXECUTABLE=$1
readonly PROGRAM_LIFETIME=30
readonly DIALOG_TITLE="^$DIALOG_NAME\$"

SETUP_PID=""
at_exit stop_nested
at_exit '[[ -z "$SETUP_PID" ]] || kill "$SETUP_PID" 2>/dev/null'

new_game_dir() {
  local dir
  dir=$(mktemp -d "$WORK/game.XXXXXX")
  cp "$SETUP_EXECUTABLE" "$dir/Setup"
  mkdir "$dir/data"
  echo "$dir"
}

# Starts the program of <game dir> as a client of the compositor.
start_setup() { # <game dir>
  nested_exec timeout -k 2 "$PROGRAM_LIFETIME" "$1/Setup" >"$1/stdout.log" 2>"$1/stderr.log" &
  SETUP_PID=$!
}

for compositor in mutter kwin; do
  if start_nested "$compositor"; then
    expect_dialog_on_x11 "$compositor through Xwayland" "$compositor" "$(new_game_dir)" start_setup
  else
    fail "$compositor did not start with Xwayland"
  fi
  stop_nested
  if start_nested "$compositor" --no-x11; then
    expect_framed_natively "$compositor natively" "$(new_game_dir)" start_setup
  else
    fail "$compositor did not start without Xwayland"
  fi
  stop_nested
done

finish
