#!/usr/bin/env bash
# The setup dialog over AT-SPI, as a screen reader meets it: the program runs
# on the virtual X screen inside its own D-Bus session with accessibility on,
# laid out as installed with its pad module, and with one of SDL's virtual
# pads attached inside it (tests/support/VirtualPadPreload.cpp);
# dialog_tree.py hears of the focus changes the pad makes, reads the tree and
# presses "OK" through the Action interface.
#   atspi.sh <Setup executable> <scripts/virtual-display.sh> <pad module>
#            <the module's path relative to Setup's folder> <virtual pad library>
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [[ "${1:-}" == --in-session ]]; then
  # Inside the D-Bus session: the program, and the client that drives it.
  game=$2
  export QM_VIRTUAL_PAD_FIFO=$game/pad.fifo QM_VIRTUAL_PAD_STATUS=$game/pad.status
  mkfifo "$QM_VIRTUAL_PAD_FIFO"
  # A sanitizer build wants its runtime first among the libraries; the
  # preloaded one comes before it, and is no code of the program's.
  [[ -z ${ASAN_OPTIONS:-} ]] || export ASAN_OPTIONS=$ASAN_OPTIONS:verify_asan_link_order=0
  LD_PRELOAD=$3 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 timeout -k 2 60 "$game/Setup" 2>"$game/stderr.log" &
  setup=$!
  # Debian's own interpreter: the one its python3-pyatspi package serves.
  /usr/bin/python3 "$here/dialog_tree.py"
  client=$?
  # A client that failed leaves the dialog open: end it.
  ((client == 0)) || kill "$setup" 2>/dev/null
  wait "$setup"
  status=$?
  ((client == 0)) || exit 1
  [[ $status == 0 ]] || { echo "FAIL: the program ended with $status, not 0" >&2; exit 1; }
  exit 0
fi

source "$here/../support/start.sh"
source "$2"
use_x11
at_exit stop_virtual_display
# The program's folder, and its pad module where the program finds it.
game=$WORK/games/quellmoor
mkdir -p "$game/data"
cp "$1" "$game/Setup"
install -D -m 0644 "$3" "$(realpath -m "$game/$4")"

start_virtual_display 1024x768 || exit 1
# The session's own messages (D-Bus, the accessibility bus) are kept apart
# and shown with the client's when it fails.
dbus-run-session -- bash "$0" --in-session "$game" "$5" 2>"$WORK/session.log"
session=$?

if ((session != 0)); then
  cat "$WORK/session.log" >&2
  fail "the dialog over AT-SPI (see above)"
fi
# "OK" pressed through AT-SPI stores what was chosen through AT-SPI: the sound
# switched off and the slider moved to 7.
saved=$'[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=7\r\n'
cmp -s "$game/data/Qm.Ini" <(printf '%s' "$saved") \
  || fail "data/Qm.Ini holds '$(cat -A "$game/data/Qm.Ini" 2>&1)'"
[[ ! -s $game/stderr.log ]] || fail "the program wrote to stderr: $(cat "$game/stderr.log")"

finish
