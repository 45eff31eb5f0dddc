#!/usr/bin/env bash
# The whole program told to end or stop while "OK" saves. [Qm] comes first,
# so every key rewrites nearly the whole file (each value is stored two bytes
# shorter). Three rows: files of 1 KiB and 8 MiB with a second hard link, so
# that every key is rewritten in place, and a file of 8 MiB without one, so
# that every key writes a whole new copy and renames it over the file. After
# Enter, a random moment later, Setup gets one of the signals in turn: TERM,
# INT, HUP, ALRM, USR1 and PIPE by `kill`, XCPU by a CPU-time limit set on
# the running program (prlimit), TSTP by `kill` and, once it has stopped,
# CONT; and, as every signal whose default ends the program is held, PWR, a
# real-time signal (RTMIN+3), and SEGV and ABRT sent by `kill`. After every trial the file is one of the six complete versions (the
# old one, or the one after each of the five keys; anything else is torn),
# nothing is left beside it (no temporary copy), the program ended by that
# signal (or had finished before it came), and after TSTP it stopped with a
# complete file and no copy beside it, then went on and finished. A bounded
# number of trials each.
#   signal_save_e2e.sh <Setup executable> <scripts/virtual-display.sh>
source "$(dirname "$0")/../e2e/lib.sh" "$@"
# In the sanitizer build, the leak check at the program's end runs in a
# tracer of its own, which a CPU-time signal arriving just then stops with
# "Tracer caught signal 24" and exit status 1. Leaks are every other test's
# business; here the signals are.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
start_virtual_display 1024x768 || exit 1
# SIGQUIT, SIGXCPU, SIGSEGV and SIGABRT end a program with a core dump: none
# is written.
ulimit -c 0

readonly KEYS=(Video Quality Mute TypeMixing MouseSpeed)
readonly STORED=(0x1 0x1 0x1 0x10 0x7) # what the file holds
readonly SAVED=(1 1 1 16 7)            # what "OK" stores in its place
readonly SIGNALS=(TERM INT HUP ALRM XCPU USR1 PIPE TSTP PWR RTMIN+3 SEGV ABRT)
# Each row: size in bytes, how the file is saved, at most that many trials
# (a whole number of turns of SIGNALS) within that many seconds.
readonly ROWS=(
  "1024 in-place 12 18"
  "$((8 * 1024 * 1024)) in-place 36 44"
  "$((8 * 1024 * 1024)) atomic 36 44"
)

now_ms() { echo $(($(date +%s%N) / 1000000)); }
now_tenth_ms() { echo $(($(date +%s%N) / 100000)); }

# $WORK/v0 .. v5: the file before the save and after each key.
make_versions() { # <size in bytes>
  local k
  {
    printf '[Qm]\r\n'
    for k in "${!KEYS[@]}"; do printf '%s=%s\r\n' "${KEYS[k]}" "${STORED[k]}"; done
    printf '[Notes]\r\n'
    awk -v n=$(($1 / 28 + 1)) 'BEGIN { for (i = 0; i < n; i++) printf "Note%07d=kept as it is\r\n", i }'
  } | head -c "$1" >"$WORK/v0"
  for k in "${!KEYS[@]}"; do
    sed "s/^${KEYS[k]}=${STORED[k]}\r\$/${KEYS[k]}=${SAVED[k]}\r/" "$WORK/v$k" >"$WORK/v$((k + 1))"
    cmp -s "$WORK/v$k" "$WORK/v$((k + 1))" && fail "key ${KEYS[k]} changes nothing"
  done
}

# Which version the file is (0-5), or "torn".
version_of() { # <file>
  local k
  for k in 0 1 2 3 4 5; do
    cmp -s "$1" "$WORK/v$k" && { echo "$k"; return; }
  done
  echo torn
}

# Setup's own pid: start_setup runs it under timeout.
program_pid() {
  local pid
  for _ in $(seq 50); do
    pid=$(pgrep -P "$SETUP_PID" -x Setup) && { echo "$pid"; return; }
    sleep 0.1
  done
}

# Waits until the process has stopped (returns 0) or ended (returns 1);
# 2 when it still runs after 5 seconds.
await_stop() { # <pid>
  local state
  for _ in $(seq 500); do
    read -r _ _ state _ 2>/dev/null <"/proc/$1/stat" || return 1
    [[ $state == T ]] && return 0
    [[ $state == [ZX] ]] && return 1
    sleep 0.01
  done
  return 2
}

# Sends the signal: for XCPU a CPU-time limit of 0 seconds, below what the
# program has used, which the kernel answers with SIGXCPU at its next tick;
# `kill` for the rest. For TSTP, once the program has stopped,
# TRIAL_STOPPED_VERSION gets the file's version and TRIAL_STOPPED_LISTING
# what its folder holds, and the program gets SIGCONT.
send() { # <signal> <pid> <file>
  case $1 in
    XCPU) prlimit --pid "$2" --cpu=0: 2>/dev/null ;;
    TSTP)
      kill -s TSTP "$2" 2>/dev/null || return
      await_stop "$2"
      case $? in
        0)
          TRIAL_STOPPED_VERSION=$(version_of "$3")
          TRIAL_STOPPED_LISTING=$(ls -A "$(dirname "$3")")
          ;;
        2) fail "SIGTSTP: the program neither stopped nor ended within 5 seconds" ;;
      esac
      kill -s CONT "$2" 2>/dev/null
      ;;
    *) kill -s "$1" "$2" 2>/dev/null ;;
  esac
}

# One trial: a fresh file (with a second name when saved in place), Enter,
# then `delay` tenths of a millisecond after the key was sent, the signal
# (none: the save runs to its end). Sets TRIAL_STATUS (the exit status),
# TRIAL_VERSION, TRIAL_STOPPED_VERSION (TSTP: the version while stopped;
# empty when it never stopped) and TRIAL_SAVED (when the file was last
# written, in tenths of a millisecond after the key was sent).
trial() { # <game dir> <in-place|atomic> <signal or -> <delay>
  local game=$1 how=$2 signal=$3 delay=$4 pid start typist
  # Whatever an earlier trial left goes: each trial answers for itself.
  rm -rf "$game/data" && mkdir "$game/data"
  cp "$WORK/v0" "$game/$SETTINGS"
  rm -f "$game/second name"
  [[ $how == atomic ]] || ln -f "$game/$SETTINGS" "$game/second name"
  start_setup "$game" || return 1
  pid=$(program_pid)
  [[ -n "$pid" ]] || { fail "no Setup process under $SETUP_PID"; stop_setup; return 1; }
  activate "$SETUP_WINDOW" || { stop_setup; return 1; }
  TRIAL_STOPPED_VERSION="" TRIAL_STOPPED_LISTING=""
  start=$(now_tenth_ms)
  # The key goes on its way while the clock runs.
  xdotool key Return &
  typist=$!
  if [[ "$signal" != - ]]; then
    sleep "$(printf '%d.%04d' $((delay / 10000)) $((delay % 10000)))"
    send "$signal" "$pid" "$game/$SETTINGS"
  fi
  wait "$typist"
  wait_for_exit
  TRIAL_STATUS=$SETUP_STATUS
  TRIAL_VERSION=$(version_of "$game/$SETTINGS")
  TRIAL_SAVED=$(($(stat -c %.4Y "$game/$SETTINGS" | tr -d .) - start))
}

# Counts an outcome of a row: per signal and kind.
declare -A outcome=()
count() { # <signal> <kind>
  outcome[$1-$2]=$((${outcome[$1-$2]:-0} + 1))
}

for row in "${ROWS[@]}"; do
  read -r size how max_trials seconds <<<"$row"
  what="$how, $size bytes"
  make_versions "$size"
  game=$(new_game_dir)

  # A save that runs to its end stores all five keys, and shows when the
  # save ends: the signals come at random moments up to a little later.
  trial "$game" "$how" - 0 || break
  expect_equal "$what, save without a signal: exit status" 0 "$TRIAL_STATUS"
  expect_equal "$what, save without a signal: version" 5 "$TRIAL_VERSION"
  expect_listing "$what, save without a signal" "$game/data" Qm.Ini
  saved_at=$TRIAL_SAVED
  window=$((saved_at + saved_at / 10))
  ((window > 0)) || { fail "$what: the file was written before the key was sent"; continue; }

  outcome=()
  trials=0 torn=0
  deadline=$(($(now_ms) + seconds * 1000))
  while ((trials < max_trials && $(now_ms) < deadline)); do
    signal=${SIGNALS[trials % ${#SIGNALS[@]}]}
    delay=$(((RANDOM * 32768 + RANDOM) % (window + 1)))
    trial "$game" "$how" "$signal" "$delay" || break
    status=$TRIAL_STATUS version=$TRIAL_VERSION
    trials=$((trials + 1))
    at="$what, SIG$signal after $((delay / 10)) ms"
    if [[ "$version" == torn ]]; then
      torn=$((torn + 1))
      cp "$game/$SETTINGS" "$WORK/torn-$how-$size-$trials"
      fail "$at: the file is torn ($(stat -c %s "$game/$SETTINGS") bytes)"
    fi
    if [[ $signal == TSTP ]]; then
      # Stopped (unless it had finished first), then continued to the end.
      [[ $TRIAL_STOPPED_VERSION != torn ]] || fail "$at: the file is torn while the program is stopped"
      [[ -z $TRIAL_STOPPED_VERSION ]] || expect_equal "$at: data/ while stopped" Qm.Ini "$TRIAL_STOPPED_LISTING"
      expect_equal "$at, then SIGCONT: exit status" 0 "$status"
      expect_equal "$at, then SIGCONT: version" 5 "$version"
      if [[ -n $TRIAL_STOPPED_VERSION ]]; then count "$signal" stopped; else count "$signal" finished; fi
    elif ((status == 0)); then
      # The signal came after the program had ended.
      [[ "$version" == 5 ]] || fail "$at: the program ended normally with version $version"
      count "$signal" finished
    elif ((status != 128 + $(kill -l "$signal"))); then
      fail "$at: the program ended with status $status, not by the signal; its output ends: $(tail -n 5 "$WORK/program.log")"
    elif [[ $version == 0 ]]; then
      count "$signal" before
    elif [[ $version == 5 ]]; then
      count "$signal" after
    else
      count "$signal" mid
    fi
    if [[ $how == in-place ]]; then
      expect_equal "$what: the second name" "$(stat -c %i "$game/$SETTINGS")" \
        "$(stat -c %i "$game/second name")"
    fi
    expect_listing "$at (trial $trials)" "$game/data" Qm.Ini
  done

  summary=""
  for signal in "${SIGNALS[@]}"; do
    summary+=" $signal"
    for kind in mid before after stopped finished; do
      ((${outcome[$signal-$kind]:-0})) && summary+=" ${outcome[$signal-$kind]} $kind"
    done
    summary+=","
  done
  echo "$what: the save ended $((saved_at / 10)) ms after Enter; $trials trials with signals within" \
    "$((window / 10)) ms, $torn torn; ended mid-save (after 1-4 keys), before the first key, after the" \
    "last, stopped and continued, or finished before the signal:${summary%,}"
  ((trials >= ${#SIGNALS[@]})) || fail "$what: only $trials trials"
done

finish
