#!/usr/bin/env bash
# The installed program, as players of a system-wide install use it: root
# installs into a prefix; two players of the games group save in turn with
# the real dialog (the first one's save creates the file for the group), and
# a player outside the group gets the error box, with the file unchanged.
#   install_players.sh <Setup executable> <scripts/virtual-display.sh> <build dir>
source "$(dirname "$0")/lib.sh" "$@"
build=$3
needs_root "install for a group and to run Setup as players"
start_virtual_display 1024x768 || exit 1

prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { fail "cmake --install failed"; finish; }
game=$prefix/games/quellmoor
settings=$game/$SETTINGS
expect_equal "data/ after the install" "root games 2775" "$(stat -c '%U %G %a' "$game/data")"

first=$'[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=5\r\n'
second=$'[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=10\r\n'

if start_setup_as nobody --groups=games "$game/Setup"; then
  press Tab space                       # "Sound off"
  press Return
  expect_exit_0 "the first player of the group"
  expect_file "the first player's save" "$settings" "$first"
  expect_equal "the file the first player made" "nobody games 664" "$(stat -c '%U %G %a' "$settings")"
fi

if start_setup_as daemon --groups=games "$game/Setup"; then
  press Tab Tab End                     # the slider to High
  press Return
  expect_exit_0 "the second player of the group"
  expect_file "the second player's save" "$settings" "$second"
  # Replaced atomically by a copy of the second player's own, still the group's.
  expect_equal "the file after the second player" "daemon games 664" "$(stat -c '%U %G %a' "$settings")"
fi

if start_setup_as sys --clear-groups "$game/Setup"; then
  press Tab space
  press Return
  dismiss_error_box "a player outside the group"
  press Escape
  expect_exit_0 "a player outside the group"
  expect_file "after the refused save" "$settings" "$second"
  expect_listing "after the refused save" "$game/data" Qm.Ini
fi

finish
