#!/usr/bin/env bash
# The whole program when the disk fills during "OK": with a file-size limit
# below the size of data/Qm.Ini, no new version of the file can be written.
# When "OK" changes a value, Enter has to show the write error in a message
# box while the dialog stays open; after the box is dismissed, Esc closes the
# dialog with exit code 0. When "OK" changes nothing, nothing is written, so
# the full disk does not matter: the dialog closes with exit code 0. Either
# way the file is byte for byte what it was, with nothing left beside it.
#   disk_full_e2e.sh <Setup executable> <scripts/virtual-display.sh>
source "$(dirname "$0")/../e2e/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

# <Video as stored>: 0x1 is stored again as 1, a change; 1 stays as it is.
declare -A games=()
for stored in 0x1 1; do
  games[$stored]=$(new_game_dir)
  {
    printf '; Quellmoor\r\n[Qm]\r\nVideo=%s\r\nQuality=1\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=7\r\n[Notes]\r\n' "$stored"
    for i in $(seq 3000); do printf 'Note%04d=kept as it is\r\n' "$i"; done
  } >"${games[$stored]}/$SETTINGS"
  cp "${games[$stored]}/$SETTINGS" "$WORK/before-$stored"
done
# Every file this shell starts from now on may grow to 32 KiB at most; the
# settings file is about 75 KiB, so saving it is like writing to a full disk.
limit_kib=32
ulimit -f "$limit_kib"

for stored in 0x1 1; do
  name="Video=$stored"
  game=${games[$stored]}
  settings=$game/$SETTINGS
  (($(stat -c %s "$settings") > limit_kib * 1024)) || fail "$name: the settings file is not larger than the limit"

  start_setup "$game" || continue
  press Return
  if [[ "$stored" == 1 ]]; then
    expect_exit_0 "$name: OK that changes nothing"
  else
    # An exit code of 153 below: the program was killed by SIGXFSZ.
    dismiss_error_box "$name"
    if setup_running; then
      [[ -n "$(xdotool search --onlyvisible --name "$DIALOG_TITLE" 2>/dev/null)" ]] \
        || fail "$name: the dialog is gone after the message box"
      press Escape
    fi
    expect_exit_0 "$name: the dialog closed with Esc"
  fi

  cmp -s "$WORK/before-$stored" "$settings" || fail "$name: data/Qm.Ini changed"
  expect_listing "$name: after the save" "$game/data" Qm.Ini
done
finish
