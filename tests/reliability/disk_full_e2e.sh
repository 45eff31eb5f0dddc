#!/usr/bin/env bash
# The whole program when the disk fills during "OK": with a file-size limit
# below the size of data/Qm.Ini, no new version of the file can be written.
# Enter ("OK") has to show the write error in a message box while the dialog
# stays open; after the box is dismissed, Esc closes the dialog with exit code
# 0 and the file is byte for byte what it was, with nothing left beside it.
#   disk_full_e2e.sh <Setup executable> <scripts/virtual-display.sh>
source "$(dirname "$0")/../e2e/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

game=$(new_game_dir)
settings=$game/$SETTINGS
{
  printf '; Quellmoor\r\n[Qm]\r\nVideo=1\r\nQuality=1\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=7\r\n[Notes]\r\n'
  for i in $(seq 3000); do printf 'Note%04d=kept as it is\r\n' "$i"; done
} >"$settings"
cp "$settings" "$E2E_WORK/before"
# Every file this shell starts from now on may grow to 32 KiB at most; the
# settings file is about 75 KiB, so saving it is like writing to a full disk.
limit_kib=32
(($(stat -c %s "$settings") > limit_kib * 1024)) || fail "the settings file is not larger than the limit"
ulimit -f "$limit_kib"

if start_setup "$game"; then
  press Return
  box=$(wait_for_window "$MESSAGE_TITLE")
  if [[ -z "$box" ]]; then
    fail "no message box \"Qm Setup\" after OK (153 below: killed by SIGXFSZ)"
  else
    setup_running || fail "the program ended while the message box was shown"
    [[ -n "$(xdotool search --onlyvisible --name "$DIALOG_TITLE" 2>/dev/null)" ]] \
      || fail "the dialog closed although saving failed"
    activate "$box" && xdotool key Return
    wait_for_no_window "$MESSAGE_TITLE" || fail "the message box did not close"
  fi
  if setup_running; then
    [[ -n "$(xdotool search --onlyvisible --name "$DIALOG_TITLE" 2>/dev/null)" ]] \
      || fail "the dialog is gone after the message box"
    press Escape
  fi
  expect_exit_0 "the dialog closed with Esc"
fi

cmp -s "$E2E_WORK/before" "$settings" || fail "data/Qm.Ini changed"
expect_listing "after the failed save" "$game/data" Qm.Ini
finish
