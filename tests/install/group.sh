#!/usr/bin/env bash
# `cmake --install` as root gives the game's data/ folder to the games group,
# setgid and group-writable, and closed to everybody else from the moment it
# is made: a user outside the group, trying all along, never opens it; two
# players of the group save in turn, a player outside it is refused. The
# install runs under umask 000 and still makes every folder 0755 (data/
# 2770). A staged install (DESTDIR) leaves the group step to the package.
# The group step never goes through a link: where data is one, or the game
# folder is open to others, it refuses and changes nothing.
#   group.sh <build dir> <settings_probe>
source "$(dirname "$0")/../support/start.sh"
source "$(dirname "$0")/watcher.sh"
build=$1
probe=$2
prefix=$WORK/prefix
staged=$WORK/staged
mkdir "$prefix" "$staged"

# --- a staged install leaves the group to the package ----------------------
log=$(DESTDIR=$staged cmake --install "$build" --prefix /usr 2>&1) || fail "cmake --install with DESTDIR failed"
[[ $log == *"Not giving /usr/games/quellmoor/data to the group games: DESTDIR is set"* ]] \
  || fail "a staged install did not say that it leaves the group step: $log"
[[ $(stat -c %a "$staged/usr/games/quellmoor/data") == 755 ]] || fail "a staged install changed data/'s mode"

# --- the data folder: players of the group save, others cannot -------------
needs_root "give the data folder to the group"
game=$prefix/games/quellmoor
data=$game/data
settings=$data/Qm.Ini
# data/ is closed to others from the moment it is made: a user outside the
# group who opened it for an instant could keep it open, and lock it.
chmod 0755 "$WORK" "$prefix"
never_opened_during "data/ during the install" "$data" "$WORK/install.log" \
  bash -c 'umask 000 && exec cmake --install "$1" --prefix "$2"' install "$build" "$prefix" \
  || fail "cmake --install failed: $(cat "$WORK/install.log")"
[[ -d $data ]] || fail "no data folder in $game"
# Under umask 000, every folder the install made is 0755, but data/.
open_folders=$(find "$prefix" -mindepth 1 -type d ! -path "$data" ! -perm 0755 -printf '%m %p\n')
[[ -z $open_folders ]] || fail "folders of the install under umask 000 that are not 0755: $open_folders"
open_files=$(find "$prefix" -type f -perm /022 -printf '%m %p\n')
[[ -z $open_files ]] || fail "files of the install under umask 000 that others may write: $open_files"
[[ $(readlink "$prefix/games/quellmoor-setup") == quellmoor/Setup ]] \
  || fail "games/quellmoor-setup is not a link to quellmoor/Setup"
as_player() { # <user> <setpriv group option> <command...>
  as_user "$1" "$2" env HOME=/nonexistent "${@:3}"
}
expect_attr() { # <what> <expected> <file> <stat format>
  local actual
  actual=$(stat -c "$4" "$3")
  [[ $actual == "$2" ]] || fail "$1: '$actual', expected '$2'"
}
expect_attr "data/ after a root install" "root games 2770" "$data" '%U %G %a'
cp "$probe" "$prefix/probe"
# The first player makes the file; it is the group's.
as_player nobody --groups=games "$prefix/probe" save "$settings" Video 1 \
  || fail "a player of the group could not make the settings file"
expect_attr "the new settings file" "nobody games 664" "$settings" '%U %G %a'
# Another player of the group saves into it. The file stays the first
# player's, written in place: the group database does not put nobody in
# games, so a copy of the second player's own would cost nobody its rights
# (e2e/takeover.sh has the players the database puts in the group).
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

# --- a data that is a link, in a game folder left open -----------------------
# An earlier install left the game folder open to all (0777), and an
# outsider put a link to a folder of root's in data's place. The install
# refuses, saying why, and the folder the link leads to keeps its owner,
# group and mode.
planted=$WORK/planted
victim=$WORK/victim
mkdir -p "$planted/games/quellmoor" "$victim"
chmod 0755 "$victim"
for open in 0777 0755; do
  chmod "$open" "$planted/games/quellmoor"
  rm -rf "$planted/games/quellmoor/data"
  ln -s "$victim" "$planted/games/quellmoor/data"
  # CMake breaks its messages into lines: read as one.
  log=$(cmake --install "$build" --prefix "$planted" 2>&1) \
    && fail "a link as data in a $open game folder: the install went on"
  log=$(tr -s ' \n' ' ' <<<"$log")
  [[ $log == *"Not giving $planted/games/quellmoor/data to the group games"* ]] \
    || fail "a link as data in a $open game folder: the install did not say why it stopped: $log"
  expect_attr "the link's folder after the refused install ($open)" "root root 755" "$victim" '%U %G %a'
done
# Where data is a real folder but others may write the game folder, the
# install refuses too: a link could take data's place meanwhile.
rm "$planted/games/quellmoor/data"
mkdir -m 0755 "$planted/games/quellmoor/data"
chmod 0777 "$planted/games/quellmoor"
log=$(cmake --install "$build" --prefix "$planted" 2>&1) && fail "a game folder open to others: the install went on"
log=$(tr -s ' \n' ' ' <<<"$log")
[[ $log == *"others than root may write to it"* ]] || fail "a game folder open to others: not said why: $log"
expect_attr "data in the open game folder after the refused install" "root root 755" \
  "$planted/games/quellmoor/data" '%U %G %a'

finish
