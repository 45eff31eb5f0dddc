#!/usr/bin/env bash
# Installs what is missing, builds, and starts the setup dialog. Run as root.
#
# Without a display the dialog opens on a virtual screen, framed as its hints
# ask (as in the README's picture); a screenshot shows it, and Ctrl-C closes
# it without saving anything.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --picture
bash scripts/build.sh default

program_dir=$PWD/build/default/app
mkdir -p "$program_dir/data"   # the game folder's data/, where Qm.Ini lives

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$program_dir/Setup"
fi

echo "No display found: opening the dialog on a virtual screen (Xvfb)."
# A private runtime folder for Qt, as a desktop session would give it.
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR=$runtime
source scripts/virtual-display.sh
VIRTUAL_WINDOW_MANAGER=$HINTED_WINDOW_MANAGER
trap 'kill "${setup_pid:-}" 2>/dev/null; stop_virtual_display; rm -rf "$runtime"' EXIT
start_virtual_display
"$program_dir/Setup" &
setup_pid=$!
trap 'echo; echo "Closed without saving."; exit 0' INT TERM

window=$(xdotool search --sync --onlyvisible --name '^Quellmoor Setup$' | head -n 1)
sleep 0.5
frame_as_hinted "$window"
screenshot=$PWD/build/setup-dialog.png
import -window "$window" -frame "$screenshot" 2>/dev/null || import -window "$window" "$screenshot"
echo "The dialog is open; a screenshot of it is at $screenshot"
echo "Press Ctrl-C to close it (nothing is saved)."
wait "$setup_pid"
