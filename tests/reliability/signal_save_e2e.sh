#!/usr/bin/env bash
# The whole program told to end while "OK" saves in place. data/Qm.Ini has a
# second hard link, so every key is rewritten in place, and [Qm] comes first,
# so every key rewrites nearly the whole file (each value is stored two bytes
# shorter). After Enter, a random moment later, Setup gets SIGTERM, SIGINT or
# SIGHUP. The file then has to be one of the six complete versions: the old
# one, or the one after each of the five keys; anything else is torn. Files of
# 1 KiB and 8 MiB, a bounded number of trials each.
#   signal_save_e2e.sh <Setup executable> <scripts/virtual-display.sh>
source "$(dirname "$0")/../e2e/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

readonly KEYS=(Video Quality Mute TypeMixing MouseSpeed)
readonly STORED=(0x1 0x1 0x1 0x10 0x7) # what the file holds
readonly SAVED=(1 1 1 16 7)            # what "OK" stores in its place
readonly SIGNALS=(TERM INT HUP)
readonly SECONDS_PER_SIZE=45
readonly MAX_TRIALS=40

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

# One trial: a fresh file with a second name, Enter, then `delay` tenths of
# a millisecond after the key was sent, the signal (none: the save runs to
# its end). Sets TRIAL_STATUS (the exit status), TRIAL_VERSION, and
# TRIAL_SAVED (when the file was last written, in tenths of a millisecond
# after the key was sent).
trial() { # <game dir> <signal or -> <delay>
  local game=$1 signal=$2 delay=$3 pid start typist
  cp "$WORK/v0" "$game/$SETTINGS"
  ln -f "$game/$SETTINGS" "$game/second name"
  start_setup "$game" || return 1
  pid=$(program_pid)
  [[ -n "$pid" ]] || { fail "no Setup process under $SETUP_PID"; stop_setup; return 1; }
  activate "$SETUP_WINDOW" || { stop_setup; return 1; }
  start=$(now_tenth_ms)
  # The key goes on its way while the clock runs.
  xdotool key Return &
  typist=$!
  if [[ "$signal" != - ]]; then
    sleep "$(printf '%d.%04d' $((delay / 10000)) $((delay % 10000)))"
    kill -s "$signal" "$pid" 2>/dev/null
  fi
  wait "$typist"
  wait_for_exit
  TRIAL_STATUS=$SETUP_STATUS
  TRIAL_VERSION=$(version_of "$game/$SETTINGS")
  TRIAL_SAVED=$(($(stat -c %.4Y "$game/$SETTINGS" | tr -d .) - start))
}

for size in 1024 $((8 * 1024 * 1024)); do
  make_versions "$size"
  game=$(new_game_dir)

  # A save that runs to its end stores all five keys, and shows when the
  # save ends: the signals come at random moments up to a little later.
  trial "$game" - 0 || break
  expect_equal "size $size, save without a signal: exit status" 0 "$TRIAL_STATUS"
  expect_equal "size $size, save without a signal: version" 5 "$TRIAL_VERSION"
  saved_at=$TRIAL_SAVED
  window=$((saved_at + saved_at / 10))
  ((window > 0)) || { fail "size $size: the file was written before the key was sent"; continue; }

  declare -A outcome=()
  trials=0 torn=0
  deadline=$(($(now_ms) + SECONDS_PER_SIZE * 1000))
  while ((trials < MAX_TRIALS && $(now_ms) < deadline)); do
    signal=${SIGNALS[trials % ${#SIGNALS[@]}]}
    delay=$(((RANDOM * 32768 + RANDOM) % (window + 1)))
    trial "$game" "$signal" "$delay" || break
    status=$TRIAL_STATUS version=$TRIAL_VERSION
    trials=$((trials + 1))
    if [[ "$version" == torn ]]; then
      torn=$((torn + 1))
      cp "$game/$SETTINGS" "$WORK/torn-$size-$trials"
      fail "size $size, SIG$signal after $((delay / 10)) ms: the file is torn ($(stat -c %s "$game/$SETTINGS") bytes)"
    elif ((status == 0)); then
      [[ "$version" == 5 ]] || fail "size $size: the program ended normally with version $version"
      outcome[finished]=$((${outcome[finished]:-0} + 1))
      outcome[finished-$signal]=$((${outcome[finished-$signal]:-0} + 1))
    elif ((version == 0)); then
      outcome[before]=$((${outcome[before]:-0} + 1))
    elif ((version == 5)); then
      outcome[after]=$((${outcome[after]:-0} + 1))
    else
      outcome[mid]=$((${outcome[mid]:-0} + 1))
    fi
    expect_equal "size $size: the second name" "$(stat -c %i "$game/$SETTINGS")" \
      "$(stat -c %i "$game/second name")"
    expect_listing "size $size, trial $trials" "$game/data" Qm.Ini
  done
  echo "size $size: the save ended $((saved_at / 10)) ms after Enter; $trials trials with signals within" \
    "$((window / 10)) ms: ${outcome[mid]:-0} ended mid-save (after 1-4 keys)," \
    "${outcome[before]:-0} before the first key, ${outcome[after]:-0} after the last key;" \
    "${outcome[finished]:-0} finished (TERM ${outcome[finished-TERM]:-0}, INT ${outcome[finished-INT]:-0}," \
    "HUP ${outcome[finished-HUP]:-0}); $torn torn"
  ((trials >= 10)) || fail "size $size: only $trials trials"
  unset outcome
done

finish
