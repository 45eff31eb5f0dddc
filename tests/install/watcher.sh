# shellcheck shell=bash
# A user outside the group, watching an install: nobody, in no group but
# its own, tries all along to open the shared folder the install makes (see
# open_watcher.py), as whoever means to lock it against the players' saves
# would. Sourced after tests/support/start.sh, as root.
#   never_opened_during <what> <folder> <log> <command...>
#       runs the command, its output into the log, and fails the check if
#       the watcher ever opened the folder meanwhile, or never saw it;
#       returns the command's status

OPEN_WATCHER_SOURCE=$(dirname "${BASH_SOURCE[0]}")/open_watcher.py
WATCHER_PID=""
at_exit '[[ -z $WATCHER_PID ]] || { kill "$WATCHER_PID"; wait "$WATCHER_PID"; } 2>/dev/null'

never_opened_during() { # <what> <folder> <log> <command...>
  local what=$1 folder=$2 log=$3 watcher=$WORK/open_watcher.py report=$WORK/open_watcher.log
  local started=yes status verdict
  shift 3
  # nobody runs a copy in the scratch folder: the source tree may lie where
  # nobody cannot reach it. The watcher ends with the test, should the test
  # end first.
  chmod 0755 "$WORK"
  cp "$OPEN_WATCHER_SOURCE" "$watcher"
  setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/python3 "$watcher" "$folder" >"$report" 2>&1 &
  WATCHER_PID=$!
  for _ in $(seq 1000); do
    [[ -s $report ]] && break
    sleep 0.01
  done
  if [[ $(head -n 1 "$report") != watching ]]; then
    fail "$what: the watcher did not start: $(cat "$report")"
    started=""
  fi
  "$@" >"$log" 2>&1
  status=$?
  kill "$WATCHER_PID" 2>/dev/null
  wait "$WATCHER_PID"
  verdict=$?
  WATCHER_PID=""
  [[ -z $started ]] || ((verdict == 0)) || fail "$what: a user outside the group, watching: $(tail -n 1 "$report")"
  return "$status"
}
