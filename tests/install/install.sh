#!/usr/bin/env bash
# `cmake --install` puts the program on a desktop: the executable in the game's
# folder beside an empty data/ folder, a desktop entry that starts it, and its
# icon under the hicolor theme.
#   install.sh <build dir>
set -uo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >/dev/null || fail "cmake --install failed"

game=$prefix/games/quellmoor
entry=$prefix/share/applications/quellmoor-setup.desktop
icon=$prefix/share/icons/hicolor/32x32/apps/quellmoor-setup.png

[[ -x $game/Setup ]] || fail "no executable at $game/Setup"
[[ -d $game/data ]] || fail "no data folder in $game"
[[ -f $entry ]] || fail "no desktop entry at $entry"
if [[ -f $entry ]]; then
  grep -qx 'Name=Quellmoor Setup' "$entry" || fail "the desktop entry is not named Quellmoor Setup"
  grep -qx "Exec=$game/Setup" "$entry" || fail "the desktop entry does not start $game/Setup"
  grep -qx 'Icon=quellmoor-setup' "$entry" || fail "the desktop entry names another icon"
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
fi
size=$(identify -format '%wx%h' "$icon" 2>/dev/null)
[[ $size == 32x32 ]] || fail "the icon at $icon is '$size', not a 32x32 picture"

if ((failures)); then
  echo "$failures check(s) failed."
  exit 1
fi
echo "All checks passed."
