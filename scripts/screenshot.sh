#!/usr/bin/env bash
# Takes the README's picture of the dialog: the real program, with the
# settings of a fresh game folder, in a real X window on a virtual screen.
# Installs what is missing first, so run it as root.
# The frame is metacity's: it leaves out the buttons a window's hints forbid
# (openbox, which the tests use, draws minimize and maximize whatever the
# hints say). The script checks that the window manager took the hints: no
# minimize, no maximize among the window's allowed actions.
#   scripts/screenshot.sh [OUTPUT.png]   (default: docs/setup-dialog.png)
set -euo pipefail
cd "$(dirname "$0")/.."
output=$(realpath -m "${1:-docs/setup-dialog.png}")

bash scripts/install-deps.sh --picture
bash scripts/build.sh default >/dev/null
game=$(mktemp -d)
cp build/default/app/Setup "$game/"
mkdir "$game/data"

source scripts/virtual-display.sh
VIRTUAL_WINDOW_MANAGER=$HINTED_WINDOW_MANAGER
start_virtual_display 800x600
trap 'kill "$setup_pid" 2>/dev/null || true; stop_virtual_display; rm -rf "$game"' EXIT
"$game/Setup" &
setup_pid=$!

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quellmoor Setup$' | head -n 1)
sleep 0.5   # let the first frame settle
frame_as_hinted "$window"
import -window "$window" -frame "$output"
echo "Saved $output"
