#!/usr/bin/env bash
# A link another player planted. In a game's shared data/ folder (root:games
# 2775), the player daemon has replaced Qm.Ini with a link to a file of the
# player nobody. Nobody runs Setup and presses "OK": the message box says the
# file cannot be written, the dialog stays open, and nobody's file keeps its
# bytes. The same link made by nobody itself is followed and saved through.
# A second name for nobody's file in that folder (a hard link, which the
# kernel lets anyone make where fs.protected_hardlinks is 0; root makes it
# here) is refused the same way.
source "$(dirname "$0")/lib.sh" "$@"
needs_root "run Setup as another user"
start_virtual_display 1024x768 || exit 1

player_home=$(new_player_home nobody)

victim=$player_home/notes.ini
victim_bytes=$'[Qm]\r\nVideo=1\r\n[Notes]\r\nA=1\r\n'
saved=$'[Qm]\r\nVideo=1\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=5\r\n[Notes]\r\nA=1\r\n'

# Starts Setup as the player nobody, of the group games; sets SETUP_PID and
# SETUP_WINDOW.
start_setup_as_player() { # <game dir>
  start_setup_as nobody --groups=games "$1/Setup"
}

# A game folder of root's with the shared data/ folder, whose Qm.Ini is a
# link to the victim's file made by <owner>. Prints the game folder.
make_game_with_link() { # <owner>
  local game
  game=$(new_game_dir)
  chmod 0755 "$game"
  chown root:games "$game/data"
  chmod 2775 "$game/data"
  ln -s "$victim" "$game/$SETTINGS"
  chown -h "$1" "$game/$SETTINGS"
  echo "$game"
}

# <link owner> <what OK does>
cases=(
  daemon refused
  nobody followed
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  owner=${cases[i]} verdict=${cases[i + 1]}
  name="a link made by $owner"
  printf '%s' "$victim_bytes" >"$victim"
  chown nobody:nogroup "$victim"
  chmod 0644 "$victim"
  game=$(make_game_with_link "$owner")
  start_setup_as_player "$game" || continue
  press Tab space          # "Sound off"
  press Return
  if [[ $verdict == refused ]]; then
    dismiss_error_box "$name" && press Escape
    expect_exit_0 "$name"
    expect_file "$name: the victim's file" "$victim" "$victim_bytes"
  else
    expect_exit_0 "$name"
    expect_file "$name: the file the link leads to" "$victim" "$saved"
  fi
  expect_equal "$name: the link" "$owner -> $victim" "$(stat -c %U "$game/$SETTINGS") -> $(readlink "$game/$SETTINGS")"
  expect_listing "$name: the player's folder" "$player_home" notes.ini runtime
  expect_listing "$name: the shared data folder" "$game/data" Qm.Ini
done

# --- a hard link in the shared folder ----------------------------------------
name="a hard link to the victim's file"
printf '%s' "$victim_bytes" >"$victim"
chown nobody:nogroup "$victim"
chmod 0644 "$victim"
game=$(make_game_with_link root)
rm "$game/$SETTINGS"
ln "$victim" "$game/$SETTINGS"
if start_setup_as_player "$game"; then
  press Tab space          # "Sound off"
  press Return
  dismiss_error_box "$name" && press Escape
  expect_exit_0 "$name"
  expect_file "$name: the victim's file" "$victim" "$victim_bytes"
  expect_equal "$name: the victim's file and its second name" "2 $(stat -c %i "$victim")" \
    "$(stat -c '%h %i' "$game/$SETTINGS")"
  expect_listing "$name: the player's folder" "$player_home" notes.ini runtime
  expect_listing "$name: the shared data folder" "$game/data" Qm.Ini
fi

finish
