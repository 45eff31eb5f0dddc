#!/usr/bin/env bash
# The README's first command, scripts/run.sh, as a person uses it on a
# machine without a display: it opens the dialog on a virtual screen and
# ends with exit code 0 after OK (which saves), after Cancel and after
# Ctrl-C (which do not), and leaves no process and no temporary folder
# behind, Qt's fallback runtime folder included. The checkout's own
# build/default/app/data/Qm.Ini is put back as it was. Run as root, by
# scripts/test.sh once the default build is there.
#   tests/commands/run.sh
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../support/start.sh"
checkout=$(cd "$here/../.." && pwd)
settings=$checkout/build/default/app/data/Qm.Ini
readonly PATIENCE=300 # seconds for the install check and the build

# The checkout's settings file, kept aside and put back.
if [[ -e $settings ]]; then
  cp -p "$settings" "$WORK/kept.ini"
  at_exit "cp -p '$WORK/kept.ini' '$settings'"
else
  at_exit "rm -f '$settings'"
fi

mkdir "$WORK/home"
tmp_before=$(ls -A /tmp | sort)

# Runs the command in a session of its own, as from a terminal, until the
# dialog is open; then <action> ends it: Return, Escape, or the terminal's
# Ctrl-C (SIGINT to the whole process group). Checks its exit code, what it
# left, and whether the file was saved.
expect_run() { # <action> <saved: yes or no>
  local name="scripts/run.sh ended by $1" log=$WORK/run.log pid setup display status
  rm -f "$settings"
  # As from a terminal: SIGINT as its default (a job the test starts in the
  # background has it ignored, and bash could not trap it then).
  setsid env --default-signal=INT env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$WORK/home" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ${QM_TEST_RUN:+QM_TEST_RUN="$QM_TEST_RUN"} \
    bash "$checkout/scripts/run.sh" >"$log" 2>&1 &
  pid=$!
  for _ in $(seq $((PATIENCE * 5))); do
    grep -q "The dialog is open" "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  setup=$(pgrep -s "$pid" -f "$checkout/build/default/app/Setup" | head -n 1)
  if [[ -z $setup ]]; then
    fail "$name: the dialog did not open: $(tail -n 20 "$log")"
    kill -- -"$pid" 2>/dev/null
    wait "$pid"
    return
  fi
  display=$(tr '\0' '\n' <"/proc/$setup/environ" | sed -n 's/^DISPLAY=//p')
  if [[ $1 == Ctrl-C ]]; then
    kill -INT -- -"$pid"
  else
    DISPLAY=$display xdotool search --onlyvisible --name '^Quellmoor Setup$' windowactivate --sync key "$1" \
      >/dev/null 2>&1 || fail "$name: the key could not be typed"
  fi
  wait "$pid"
  status=$?
  expect_equal "$name: exit code" 0 "$status"
  left=$(pgrep -s "$pid" | tr '\n' ' ')
  [[ -z $left ]] || { fail "$name: left running: $(ps -o pid,args -p "${left// /,}")"; kill -- -"$pid"; }
  expect_equal "$name: what it left in /tmp" "$tmp_before" "$(ls -A /tmp | sort)"
  if [[ $2 == yes ]]; then
    cmp -s "$settings" <(printf '%s' "$DEFAULT_FILE") || fail "$name: the settings were not saved"
  else
    [[ ! -e $settings ]] || fail "$name: the settings were saved"
  fi
}

expect_run Return yes
expect_run Escape no
expect_run Ctrl-C no

finish
