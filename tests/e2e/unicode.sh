#!/usr/bin/env bash
# A settings file that a Windows editor saved as "Unicode" (UTF-16LE with its
# byte-order mark): the dialog shows the stored video mode, and "OK" writes
# UTF-16LE into it, keeping everything else as it was.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

# Puts text into a file as UTF-16LE after its byte-order mark.
write_utf16le() { # <file> <text>
  { printf '\xff\xfe' && printf '%s' "$2" | iconv -f UTF-8 -t UTF-16LE; } >"$1"
}

stored=$'; R\xc3\xa9glages\r\n[Qm]\r\nVideo=1\r\nTypeMixing=20\r\n\r\n[Game]\r\nName=M\xc3\xbcller\r\n'
# The dialog shows 320x240 (Video=1) selected: one step up selects 320x200
# (from the default 640x480 it would select 640x400).
saved=$'; R\xc3\xa9glages\r\n[Qm]\r\nVideo=0\r\nTypeMixing=20\r\nQuality=0\r\nMute=0\r\nMouseSpeed=5\r\n\r\n[Game]\r\nName=M\xc3\xbcller\r\n'

name="UTF-16LE file"
game=$(new_game_dir)
write_utf16le "$game/$SETTINGS" "$stored"
write_utf16le "$WORK/expected" "$saved"
if start_setup "$game"; then
  press Up Return
  expect_exit_0 "$name"
  cmp -s "$game/$SETTINGS" "$WORK/expected" \
    || fail "$name: $SETTINGS holds $(od -An -tx1 "$game/$SETTINGS" | tr -s ' \n' ' '), expected $(od -An -tx1 "$WORK/expected" | tr -s ' \n' ' ')"
  expect_listing "$name" "$game/data" Qm.Ini
fi

finish
