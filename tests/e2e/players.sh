#!/usr/bin/env bash
# Setup as players really run it. As an ordinary user (nobody), in a game
# folder owned by root whose data/ folder only root may write but whose
# Qm.Ini everyone may: "OK" saves, the file keeps its owner and mode. The
# game folder's name holds a byte that is not UTF-8, beside a folder named
# with that byte's lossy decoding, which must stay untouched. Started by a
# relative path in a folder whose path is longer than PATH_MAX, it saves the
# file beside it, not the one beside the working directory. And two Setup
# windows on one file pressing "OK" moments apart: the file holds one
# window's complete set, never a mix; repeated.
source "$(dirname "$0")/lib.sh" "$@"
needs_root "run Setup as another user"
start_virtual_display 1024x768 || exit 1

# Starts Setup as the player nobody; sets SETUP_PID and SETUP_WINDOW.
start_setup_as_player() { # <game dir>
  start_setup_as nobody --clear-groups "$1/Setup"
}

# A root-owned game folder with a 0666 settings file in a 0755 data/ folder.
make_shared_game() { # <folder> <settings>
  mkdir -p "$1/data"
  cp "$SETUP_EXECUTABLE" "$1/Setup"
  printf '%s' "$2" >"$1/$SETTINGS"
  chmod 0755 "$1" "$1/data"
  chmod 0666 "$1/$SETTINGS"
}

# --- a player in a shared folder whose name is not UTF-8 ------------------
stored=$'[Qm]\r\nVideo=1\r\nMute=0\r\n[Other]\r\nA=1\r\n'
saved=$'[Qm]\r\nVideo=1\r\nMute=1\r\nQuality=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n[Other]\r\nA=1\r\n'
decoy_settings=$'[Qm]\r\nVideo=4\r\n'
game=$WORK/game$'\xff'
decoy=$WORK/game$'\xef\xbf\xbd'
make_shared_game "$game" "$stored"
make_shared_game "$decoy" "$decoy_settings"
if start_setup_as_player "$game"; then
  press Tab space          # "Sound off"
  press Return
  expect_exit_0 "the player's save"
  expect_file "the player's save" "$game/$SETTINGS" "$saved"
  expect_equal "owner and mode after the player's save" "root 666" "$(stat -c '%U %a' "$game/$SETTINGS")"
  expect_listing "the shared data folder" "$game/data" Qm.Ini
  expect_file "the folder with the lossy name" "$decoy/$SETTINGS" "$decoy_settings"
fi

# --- a game folder whose path is longer than PATH_MAX ----------------------
# Started as ./game/Setup from the folder above it, which holds a data/Qm.Ini
# of its own that must stay untouched.
deep=$WORK/deep
name=$(printf 'q%.0s' $(seq 200))
# Runs a command in the deepest folder (tools other than the shell and Setup
# are not asked to work there).
in_deep() { # <command...>
  (
    cd "$deep" || exit 1
    for _ in $(seq 22); do cd "$name" || exit 1; done
    "$@"
  )
}
mkdir "$deep"
(cd "$deep" && for _ in $(seq 22); do mkdir "$name" && cd "$name" || exit 1; done) || fail "cannot make the deep folder"
in_deep bash -c 'mkdir -p data game/data && cp "$1" game/Setup && printf "%s" "$2" >data/Qm.Ini && printf "%s" "$3" >game/data/Qm.Ini' \
  - "$SETUP_EXECUTABLE" "$decoy_settings" "$stored"
expect_equal "the deep folder's path is longer than PATH_MAX" 1 "$(in_deep bash -c 'echo $((${#PWD} > 4096))')"
in_deep timeout -k 2 "$PROGRAM_LIFETIME" ./game/Setup >>"$WORK/program.log" 2>&1 &
SETUP_PID=$!
SETUP_WINDOW=$(wait_for_window "$DIALOG_TITLE")
if [[ -z $SETUP_WINDOW ]]; then
  fail "the dialog in the deep folder did not appear"
  stop_setup
else
  press Tab space          # "Sound off"
  press Return
  expect_exit_0 "Setup in the deep folder"
  expect_equal "the file beside Setup in the deep folder" "$saved." "$(in_deep cat game/data/Qm.Ini; echo .)"
  expect_equal "the file beside the working directory" "$decoy_settings." "$(in_deep cat data/Qm.Ini; echo .)"
fi
rm -rf "$deep"

# --- two windows, one file --------------------------------------------------
# The first window switches the sound off and moves the slider to High; the
# second keeps what it read. A mix would have one of the two changes only.
initial=$'[Qm]\r\nVideo=2\r\nQuality=0\r\nMute=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n'
first=$'[Qm]\r\nVideo=2\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=10\r\n'
for trial in 1 2 3; do
  game=$(new_game_dir)
  printf '%s' "$initial" >"$game/$SETTINGS"
  start_setup "$game" || continue
  first_pid=$SETUP_PID first_window=$SETUP_WINDOW
  timeout -k 2 "$PROGRAM_LIFETIME" "$game/Setup" >>"$WORK/program.log" 2>&1 &
  second_pid=$!
  second_window=""
  for _ in $(seq 100); do
    second_window=$(xdotool search --onlyvisible --name "$DIALOG_TITLE" 2>/dev/null | grep -vx "$first_window" | head -n 1)
    [[ -n $second_window ]] && break
    sleep 0.1
  done
  if [[ -z $second_window ]]; then
    fail "trial $trial: the second dialog did not appear"
    kill "$first_pid" "$second_pid" 2>/dev/null
    wait "$first_pid" "$second_pid"
    SETUP_PID=""
    continue
  fi
  press Tab space Tab End  # the first window: "Sound off", slider to High
  # "OK" in both, moments apart.
  activate "$first_window" && xdotool key Return
  activate "$second_window" && xdotool key Return
  wait_for_exit
  expect_equal "trial $trial: the first window's exit code" 0 "$SETUP_STATUS"
  wait "$second_pid"
  expect_equal "trial $trial: the second window's exit code" 0 "$?"
  actual=$(cat "$game/$SETTINGS"; echo .)
  if [[ $actual == "$first." ]]; then
    echo "trial $trial: the first window's set"
  elif [[ $actual == "$initial." ]]; then
    echo "trial $trial: the second window's set"
  else
    fail "trial $trial: the file holds a mix: $(od -An -c "$game/$SETTINGS" | tr -s ' \n' ' ')"
  fi
  expect_listing "trial $trial" "$game/data" Qm.Ini
done

finish
