#!/usr/bin/env bash
# The program takes no arguments: whatever it is started with, the toolkit's
# own options included, the dialog looks and behaves the same.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1
xdotool mousemove 0 0   # the pointer away from the dialog: nothing shown hovered

# Whether the dialog comes to look like the picture (a few looks allow for the
# last repaint).
matches_picture() { # <reference png>
  local shot=$WORK/shot.png
  for _ in $(seq 20); do
    snapshot "$SETUP_WINDOW" "$shot" && [[ "$(pixels_differing "$1" "$shot")" == 0 ]] && return 0
    sleep 0.1
  done
  return 1
}

# The dialog as it is without arguments.
game=$(new_game_dir)
start_setup "$game" || finish
activate "$SETUP_WINDOW"
reference_geometry=$(client_geometry "$SETUP_WINDOW")
reference=$WORK/reference.png
settled_picture "$reference" || fail "the dialog does not settle to one picture"
press Escape
expect_exit_0 "no arguments"

argument_lists=(
  "-platform offscreen"
  "--style=windows"
  "-style windows"
  "-reverse"
  "-geometry 10x10+0+0"
  "-qwindowgeometry 10x10+0+0"
  "-qwindowtitle Other"
  "foo"
  "--style=windows -reverse -geometry 10x10 foo"
)

for arguments in "${argument_lists[@]}"; do
  read -r -a words <<<"$arguments"
  game=$(new_game_dir)
  start_setup "$game" "${words[@]}" || continue
  activate "$SETUP_WINDOW"
  expect_equal "$arguments: dialog geometry" "$reference_geometry" "$(client_geometry "$SETUP_WINDOW")"
  matches_picture "$reference" || fail "$arguments: the dialog looks different"
  press Escape
  expect_exit_0 "$arguments, Esc"
  expect_listing "$arguments, Esc" "$game/data"
done

# "OK" stores the usual settings.
game=$(new_game_dir)
start_setup "$game" -reverse --style=windows foo && {
  press Return
  expect_exit_0 "OK with arguments"
  expect_file "OK with arguments" "$game/$SETTINGS" "$DEFAULT_FILE"
}

finish
