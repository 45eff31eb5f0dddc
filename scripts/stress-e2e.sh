#!/usr/bin/env bash
# Proves that the end-to-end tests do not flake: first starts and stops the
# virtual X screen over and over on its own, then runs the whole end-to-end
# set (every test labelled e2e) N times in a row on the default build.
#   scripts/stress-e2e.sh [N] [--cycles C]   (defaults: N = 20, C = 200)
# Ends with the line "N passed, M failed", counting runs of the set; a failed
# run's output is kept in build/stress/.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=20 cycles=200
while (($#)); do
  case $1 in
    --cycles) cycles=$2; shift 2 ;;
    *) runs=$1; shift ;;
  esac
done

bash scripts/build.sh default >/dev/null || exit 1
logs=$PWD/build/stress
rm -rf "$logs" && mkdir -p "$logs"

# The screen alone: each start has to come up and each stop has to free it.
source scripts/virtual-display.sh
VIRTUAL_DISPLAY_LOGS=$logs/screen
screen_failed=0
for ((i = 1; i <= cycles; i++)); do
  if start_virtual_display 1024x768 && xdpyinfo >/dev/null 2>&1; then
    rm -f "$VIRTUAL_DISPLAY_LOGS"/*.log   # keep only the logs of a failure
  else
    screen_failed=$((screen_failed + 1))
    mv "$VIRTUAL_DISPLAY_LOGS" "$logs/screen-failed-$i"
  fi
  stop_virtual_display
done
echo "screen: $((cycles - screen_failed)) passed, $screen_failed failed"

# The end-to-end set, run after run.
failed=0
for ((i = 1; i <= runs; i++)); do
  if ctest --preset default -L e2e >"$logs/run-$i.log" 2>&1; then
    rm -f "$logs/run-$i.log"
    echo "run $i: passed"
  else
    failed=$((failed + 1))
    echo "run $i: FAILED, see $logs/run-$i.log"
  fi
done

((screen_failed == 0)) || echo "The virtual screen failed to start $screen_failed time(s) in $cycles."
echo "$((runs - failed)) passed, $failed failed"
((failed == 0 && screen_failed == 0))
