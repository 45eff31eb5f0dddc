#!/usr/bin/env bash
# The installed program, as players of a system-wide install use it: root
# installs into a prefix; two players of the games group save in turn with
# the real dialog (the first one's save creates the file for the group), and
# a player outside the group, who cannot even open the settings folder (and
# so cannot lock it), gets the error box, with the file unchanged. While a
# player of the group holds the folder's lock, another player's "OK" waits:
# the dialog repaints and drops a second "OK", Esc and Alt+F4, and after the
# patience (10 s) the error box appears; once the lock is free, "OK" saves.
#   install_players.sh <Setup executable> <scripts/virtual-display.sh> <build dir>
source "$(dirname "$0")/lib.sh" "$@"
build=$3
needs_root "install for a group and to run Setup as players"
start_virtual_display 1024x768 || exit 1

prefix=$WORK/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null || { fail "cmake --install failed"; finish; }
game=$prefix/games/quellmoor
settings=$game/$SETTINGS
expect_equal "data/ after the install" "root games 2770" "$(stat -c '%U %G %a' "$game/data")"
expect_closed_to "data/ after the install" sys "$game/data"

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
  # Written in place: the group database does not put nobody in games, so a
  # copy of the second player's own would cost nobody its rights.
  expect_equal "the file after the second player" "nobody games 664" "$(stat -c '%U %G %a' "$settings")"
fi

# --- a player of the group holds the lock while another presses "OK" -----
readonly PATIENCE=10 # seconds a save waits for the lock

# Tenths of a second since the epoch.
now() { echo $(($(date +%s%N) / 100000000)); }

# Whether the dialog shows as it did in <png>, after it was moved half off
# the screen and back, which only a program that paints can mend.
expect_repainted() { # <what> <png>
  local -a at
  read -r -a at <<<"$(client_geometry "$SETUP_WINDOW")"
  xdotool windowmove --sync "$SETUP_WINDOW" -200 "${at[1]}" >/dev/null 2>&1
  sleep 0.3
  xdotool windowmove --sync "$SETUP_WINDOW" "${at[0]}" "${at[1]}" >/dev/null 2>&1
  sleep 0.5
  snapshot "$SETUP_WINDOW" "$WORK/during.png"
  local differing
  differing=$(pixels_differing "$2" "$WORK/during.png")
  ((differing < 1000)) || fail "$1: $differing pixels of the dialog differ after it was uncovered"
}

# One process that holds the lock while it lives: killing it frees the lock.
setpriv --reuid=daemon --regid=nogroup --groups=games \
  bash -c 'exec 9<"$1" && flock 9 && exec sleep 60' holder "$game/data" &
holder=$!
at_exit "kill $holder 2>/dev/null"
for _ in $(seq 50); do
  flock --nonblock "$game/data" true || break
  sleep 0.1
done
if start_setup_as nobody --groups=games "$game/Setup"; then
  press Tab Tab Home                    # the slider to Low
  snapshot "$SETUP_WINDOW" "$WORK/before.png"
  pressed=$(now)
  press Return
  sleep 1
  press Return                          # a second "OK"
  press Escape
  press alt+F4                          # the window manager's close
  expect_repainted "while OK waits for the lock" "$WORK/before.png"
  box=""
  for _ in $(seq 200); do
    box=$(xdotool search --onlyvisible --name "$MESSAGE_TITLE" 2>/dev/null | head -n 1)
    [[ -n $box ]] && break
    sleep 0.1
  done
  waited=$(($(now) - pressed))
  if [[ -z $box ]]; then
    fail "no error box while another player holds the lock"
  else
    ((waited >= (PATIENCE - 1) * 10)) || fail "the error box came after $waited tenths of a second, before the patience"
    dismiss_error_box "while another player holds the lock"
    # The second "OK", Esc and Alt+F4 were dropped, not kept for later.
    sleep 1.5
    wait_for_no_window "$MESSAGE_TITLE" || fail "a second error box: the second OK was kept for later"
    setup_running || fail "the dialog closed: Esc or Alt+F4 was kept for later"
    expect_file "while the lock was held" "$settings" "$second"
  fi
  kill "$holder"
  wait "$holder" 2>/dev/null
  press Return
  expect_exit_0 "OK once the lock is free"
  expect_file "once the lock is free" "$settings" "${second/MouseSpeed=10/MouseSpeed=0}"
fi

if start_setup_as sys --clear-groups "$game/Setup"; then
  press Tab space
  press Return
  dismiss_error_box "a player outside the group"
  press Escape
  expect_exit_0 "a player outside the group"
  expect_file "after the refused save" "$settings" "${second/MouseSpeed=10/MouseSpeed=0}"
  expect_listing "after the refused save" "$game/data" Qm.Ini
fi

finish
