#!/usr/bin/env bash
# When "OK" cannot write the settings file, a message box titled "Qm Setup"
# says so above the dialog, which stays open: the user may leave or try again.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

stored=$'[Qm]\r\nVideo=1\r\n'

# <case> <how the folder is broken> <key closing the message> <what comes next>
cases=(
  "no data folder"          no-data   Return leave
  "read-only settings file" read-only space  leave
  "no data folder, then it is made"  no-data   space  make-data-and-retry
  "read-only, OK twice"     read-only Return retry-then-leave
)

# Presses Enter in the dialog and expects the message box; sets BOX to it.
press_ok_expecting_message() { # <case>
  press Return
  BOX=$(wait_for_window "$MESSAGE_TITLE")
  if [[ -z "$BOX" ]]; then
    fail "$1: no message box titled \"Qm Setup\""
    return 1
  fi
  expect_equal "$1: the dialog behind the message box" IsViewable "$(map_state "$SETUP_WINDOW")"
  local box_at dialog_at
  box_at=$(stacking_index "$BOX") dialog_at=$(stacking_index "$SETUP_WINDOW")
  ((box_at > dialog_at)) || fail "$1: the message box ($box_at) is not above the dialog ($dialog_at)"
}

# Closes the message box with a key; the program keeps running.
dismiss() { # <case> <message box> <key>
  activate "$2" && xdotool key "$3"
  wait_for_no_window "$MESSAGE_TITLE" || fail "$1: the message box stays open after $3"
  setup_running || fail "$1: the program ended with the message box"
  expect_equal "$1: the dialog after the message" IsViewable "$(map_state "$SETUP_WINDOW")"
}

for ((i = 0; i < ${#cases[@]}; i += 4)); do
  name=${cases[i]} broken=${cases[i + 1]} key=${cases[i + 2]} next=${cases[i + 3]}
  if [[ $broken == no-data ]]; then
    game=$(new_game_dir --no-data)
  else
    game=$(new_game_dir)
    printf '%s' "$stored" >"$game/$SETTINGS"
    chmod 0444 "$game/$SETTINGS"
  fi
  start_setup "$game" || continue
  press Tab space                                   # a change to store: "Sound off"
  press_ok_expecting_message "$name" || { stop_setup; continue; }
  dismiss "$name" "$BOX" "$key"

  case $next in
    leave)
      press Escape ;;
    retry-then-leave)
      press_ok_expecting_message "$name, again" && dismiss "$name, again" "$BOX" "$key"
      press Escape ;;
    make-data-and-retry)
      mkdir "$game/data"
      press Return ;;
  esac
  expect_exit_0 "$name"

  case $broken/$next in
    no-data/make-data-and-retry)
      expect_file "$name" "$game/$SETTINGS" $'[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=5\r\n' ;;
    no-data/*)
      expect_listing "$name" "$game" Setup ;;
    read-only/*)
      expect_file "$name" "$game/$SETTINGS" "$stored"
      expect_equal "$name: file mode" 444 "$(stat -c %a "$game/$SETTINGS")"
      expect_listing "$name" "$game/data" Qm.Ini ;;
  esac
done

finish
