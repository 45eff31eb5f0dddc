#!/usr/bin/env bash
# Every way out but "OK" leaves the settings file alone, even after the
# settings were changed in the dialog, and ends with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

# The close box at the right end of the window manager's title bar.
click_close_box() {
  local -a client frame
  read -r -a client <<<"$(client_geometry "$SETUP_WINDOW")"
  read -r -a frame <<<"$(frame_extents "$SETUP_WINDOW")"   # left right top bottom
  local title=${frame[2]}
  ((title > 0)) || { fail "the window has no title bar"; return; }
  local right=$((client[0] + client[2] + frame[1]))          # first column past the frame
  click_at $((right - 1 - title / 2)) $((client[1] - title / 2))
}

leave_by() { # <way>
  case $1 in
    escape) press Escape ;;
    alt-f4) press alt+F4 ;;
    close-box) click_close_box ;;
    cancel-click) click_in_dialog 313 227 ;;                # the "Cancel" button
    cancel-focused-enter) press Tab Tab Tab Return ;;       # Sound off -> slider -> OK -> Cancel
    cancel-focused-space) press Tab Tab Tab space ;;
  esac
}

stored=$'[Qm]\r\nVideo=1\r\nMute=0\r\n; kept as it is\r\n[Game]\r\nLevel=7\r\n'

for way in escape alt-f4 close-box cancel-click cancel-focused-enter cancel-focused-space; do
  for file in stored none; do
    name="$way, $file file"
    game=$(new_game_dir)
    [[ $file == none ]] || printf '%s' "$stored" >"$game/$SETTINGS"
    start_setup "$game" || continue
    press Tab space                                     # "Sound off" switched: an unsaved change
    leave_by "$way"
    expect_exit_0 "$name"
    if [[ $file == none ]]; then
      expect_listing "$name" "$game/data"
    else
      expect_file "$name" "$game/$SETTINGS" "$stored"
      expect_listing "$name" "$game/data" Qm.Ini
    fi
  done
done

finish
