#!/usr/bin/env bash
# `cmake --install` puts the program on a desktop: the executable in the game's
# folder beside an empty data/ folder, a desktop entry that starts it, and its
# icon under the hicolor theme. Installed by root, data/ belongs to the games
# group, setgid and group-writable: two players of the group save in turn, a
# player outside it is refused. A staged install (DESTDIR) leaves that step
# to the package.
#   install.sh <build dir> <settings_probe>
set -uo pipefail
build=$1
probe=$2
prefix=$(mktemp -d)
staged=$(mktemp -d)
trap 'rm -rf "$prefix" "$staged"' EXIT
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

# --- the data folder: players of the group save, others cannot -------------
data=$game/data
settings=$data/Qm.Ini
as_player() { # <user> <setpriv group option> <command...>
  setpriv --reuid="$1" --regid=nogroup "$2" env HOME=/nonexistent "${@:3}"
}
if [[ $(id -u) != 0 ]]; then
  echo "NOT TRIED: the data folder's group (needs root)"
else
  expect_attr() { # <what> <expected> <file> <stat format>
    local actual
    actual=$(stat -c "$4" "$3")
    [[ $actual == "$2" ]] || fail "$1: '$actual', expected '$2'"
  }
  expect_attr "data/ after a root install" "root games 2775" "$data" '%U %G %a'
  chmod 0755 "$prefix"
  cp "$probe" "$prefix/probe"
  # The first player makes the file; it is the group's.
  as_player nobody --groups=games "$prefix/probe" save "$settings" Video 1 \
    || fail "a player of the group could not make the settings file"
  expect_attr "the new settings file" "nobody games 664" "$settings" '%U %G %a'
  # Another player of the group saves into it; the file stays nobody's.
  as_player daemon --groups=games "$prefix/probe" save "$settings" Mute 1 \
    || fail "a second player of the group could not save"
  expect_attr "the settings file after the second player" "nobody games 664" "$settings" '%U %G %a'
  expected=$'[Qm]\r\nVideo=1\r\nMute=1\r\n'
  [[ $(cat "$settings"; echo .) == "$expected." ]] || fail "the file holds $(od -c "$settings")"
  # A player outside the group gets the error, and the file stays.
  output=$(as_player sys --clear-groups "$prefix/probe" save "$settings" Video 5)
  status=$?
  [[ $status == 1 ]] || fail "a player outside the group: exit code $status, expected 1"
  [[ $output == *"error: Unable to write to $settings"* ]] || fail "a player outside the group saw: $output"
  [[ $(cat "$settings"; echo .) == "$expected." ]] || fail "a refused save changed the file"
fi

# --- a staged install leaves the group to the package ----------------------
log=$(DESTDIR=$staged cmake --install "$build" --prefix /usr 2>&1) || fail "cmake --install with DESTDIR failed"
[[ $log == *"Not giving /usr/games/quellmoor/data to the group games: DESTDIR is set"* ]] \
  || fail "a staged install did not say that it leaves the group step: $log"
[[ $(stat -c %a "$staged/usr/games/quellmoor/data") == 755 ]] || fail "a staged install changed data/'s mode"

if ((failures)); then
  echo "$failures check(s) failed."
  exit 1
fi
echo "All checks passed."
