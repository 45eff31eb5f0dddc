#!/usr/bin/env bash
# Installs what is missing, builds the program, and starts the setup dialog.
# Run as root.
#
# Without a display the dialog opens on a virtual screen, framed as its hints
# ask (as in the README's picture); a screenshot shows it, and Ctrl-C closes
# it without saving anything. Ends with the program's own exit code: 0 after
# OK or Cancel, and 0 after Ctrl-C too. Leaves no process and no folder of
# its own behind: where the session gives no runtime folder, the program gets
# one of its own, which goes with it (Qt would otherwise make one in /tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --picture
cmake --preset default >/dev/null
cmake --build --preset default --target Setup

program_dir=$PWD/build/default/app
mkdir -p "$program_dir/data"   # the game folder's data/, where Qm.Ini lives

runtime=""
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  runtime=$(mktemp -d)
  export XDG_RUNTIME_DIR=$runtime
fi

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  status=0
  "$program_dir/Setup" || status=$?
  [[ -z $runtime ]] || rm -rf "$runtime"
  exit "$status"
fi

echo "No display found: opening the dialog on a virtual screen (Xvfb)."
source scripts/virtual-display.sh
VIRTUAL_WINDOW_MANAGER=$HINTED_WINDOW_MANAGER
setup_pid=""
# Whatever ends the script: the program, the screen and the runtime folder go.
end_run() {
  set +e
  if [[ -n $setup_pid ]]; then
    kill "$setup_pid" 2>/dev/null
    wait "$setup_pid" 2>/dev/null
  fi
  stop_virtual_display
  [[ -z $runtime ]] || rm -rf "$runtime"
}
trap end_run EXIT
trap 'echo; echo "Closed without saving."; exit 0' INT TERM
start_virtual_display
"$program_dir/Setup" &
setup_pid=$!

window=$(xdotool search --sync --onlyvisible --name '^Quellmoor Setup$' | head -n 1)
sleep 0.5
frame_as_hinted "$window" || echo "(The frame is the window manager's.)"
screenshot=$PWD/build/setup-dialog.png
import -window "$window" -frame "$screenshot" 2>/dev/null || import -window "$window" "$screenshot"
echo "The dialog is open; a screenshot of it is at $screenshot"
echo "Press Ctrl-C to close it (nothing is saved)."
status=0
wait "$setup_pid" || status=$?
setup_pid=""
exit "$status"
