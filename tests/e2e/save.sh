#!/usr/bin/env bash
# "OK" by the Enter key stores the dialog's five settings in data/Qm.Ini and
# ends the program with exit code 0.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

# Stored values out of range are shown clamped and stored that way; a value in
# hexadecimal is stored in decimal; the missing key is added to the section
# and the other section stays as it was.
stored=$'[Qm]\r\nVideo=9\r\nMute=2\r\nMouseSpeed=25\r\nTypeMixing=0x20\r\n[Game]\r\nLevel=7\r\n; last played\r\n'
saved=$'[Qm]\r\nVideo=5\r\nMute=1\r\nMouseSpeed=10\r\nTypeMixing=32\r\nQuality=0\r\n[Game]\r\nLevel=7\r\n; last played\r\n'

# <case> <file before, or -none- for no file> <file after>
cases=(
  "stored settings" "$stored" "$saved"
  "no settings file" "-none-" "$DEFAULT_FILE"
)

for ((i = 0; i < ${#cases[@]}; i += 3)); do
  name=${cases[i]} before=${cases[i + 1]} after=${cases[i + 2]}
  game=$(new_game_dir)
  [[ "$before" == -none- ]] || printf '%s' "$before" >"$game/$SETTINGS"
  start_setup "$game" || continue
  press Return
  expect_exit_0 "$name"
  expect_file "$name" "$game/$SETTINGS" "$after"
  expect_listing "$name" "$game/data" Qm.Ini
done

finish
