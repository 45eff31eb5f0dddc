#!/usr/bin/env bash
# The real program with a game controller alone: laid out as installed, its
# pad module beside it where it looks for it, and one of SDL's virtual pads
# attached inside it by a preloaded library (tests/support/VirtualPadPreload.cpp)
# once the program has started SDL. Start saves what the D-pad changed and
# the program exits with 0; B leaves the file untouched; a save that fails
# opens the error box, A closes it, and B then leaves. Nothing is printed.
# With the pad in use, SIGINT and SIGTERM end the program as before.
#   pad.sh <Setup executable> <scripts/virtual-display.sh> <pad module>
#          <the module's path relative to Setup's folder> <virtual pad library>
source "$(dirname "$0")/lib.sh" "$@"
module=$3
module_from_program=$4
readonly VIRTUAL_PAD=$5
start_virtual_display 1024x768 || exit 1
source "$(dirname "$0")/pad_lib.sh"

# A game folder laid out as an install lays it out: the program in
# games/quellmoor/, the module where the program finds it. Prints the
# program's folder.
new_pad_game() {
  local root program_dir
  root=$(mktemp -d "$WORK/pad.XXXXXX")
  program_dir=$root/games/quellmoor
  mkdir -p "$program_dir/data"
  cp "$SETUP_EXECUTABLE" "$program_dir/Setup"
  install -D -m 0644 "$module" "$(realpath -m "$program_dir/$module_from_program")"
  echo "$program_dir"
}

start_pad_setup() { # <program folder>
  start_with_pad "$1" timeout -k 2 "$PROGRAM_LIFETIME" "$1/Setup"
}

expect_pad_rows new_pad_game start_pad_setup "the program"

# With the pad module and SDL loaded, Ctrl-C and SIGTERM end the program as
# they do without them: SDL has taken neither (it would otherwise turn them
# into a quit event of its own, which the program never reads).
for signal in INT TERM; do
  name="SIG$signal with the pad in use"
  game=$(new_pad_game)
  if start_pad_setup "$game"; then
    pad "tap down"
    inner=$(pgrep -P "$SETUP_PID" -x Setup)
    caught=$(sed -n 's/^SigCgt:\t//p' "/proc/$inner/status")
    (((0x$caught >> ($(kill -l "$signal") - 1)) & 1)) && fail "$name: the program catches SIG$signal"
    kill -s "$signal" "$inner"
    wait_for_exit
    expect_equal "$name: how the program ended" $((128 + $(kill -l "$signal"))) "$SETUP_STATUS"
    expect_listing "$name: the data folder" "$game/data"
  fi
done

finish
