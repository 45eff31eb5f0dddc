#!/usr/bin/env bash
# Installs what is missing, checks the code's formatting, builds, and runs
# every test (ctest side by side, as the test presets say), then the README's
# first command as a person uses it (tests/commands/run.sh). Run as root.
# Then makes and checks the bundle for a game's folder, in a Debian 13 root
# among others (scripts/bundle-check.sh, which needs the network), and builds
# the Debian package, checks it with lintian, installs and purges it
# (scripts/package-check.sh); both compare with one second build of the
# commit. Then the same tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the settings fuzzers for a bounded time
# (FUZZ_SECONDS, default 60). Each step ends with a line of how long it took.
# At the end, passed or failed, it fails naming every process the tests
# started that still runs.
#
#   test.sh --quick [build folder]
# The developer's loop: builds the unit and dialog tests into build/quick (or
# the folder given) and runs them. No installs, no root, no package, no
# sanitizers, no fuzzing; it needs what a full run has installed once.
set -euo pipefail
cd "$(dirname "$0")/.."

# The unit tests (settings.) and the dialog tests (dialog.): all
# in-process, on Qt's offscreen platform.
readonly QUICK_TARGETS=(settings_tests dialog_tests)
readonly QUICK_TESTS='^(settings|dialog)\.'

quick() { # [build folder]
  local build=${1:-build/quick}
  bash scripts/install-deps.sh --check
  if ! mkdir -p "$build" 2>/dev/null || [[ ! -w $build ]]; then
    echo "test.sh --quick: cannot write to $build; give a build folder you may write." >&2
    exit 1
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target "${QUICK_TARGETS[@]}"
  ctest --test-dir "$build" -R "$QUICK_TESTS" -j 2 --output-on-failure --no-tests=error
}

if [[ ${1:-} == --quick ]]; then
  quick "${@:2}"
  exit 0
fi

# Every process the run starts carries this mark in its environment, so that
# one still running at the end can be told from the rest of the machine.
export QM_TEST_RUN="$$.$(date +%s%N)"
# The users the tests run the program as.
readonly TEST_USERS=nobody,daemon,sys

# Prints the PID of every process that still carries the run's mark, then of
# every process of a test user that was not running before the run. Reads
# with shell built-ins first, as a program started for the reading would carry
# the mark itself.
leftovers() { # <test users' PIDs before the run>
  local environ entry
  for environ in /proc/[0-9]*/environ; do
    while IFS= read -r -d '' entry; do
      if [[ $entry == "QM_TEST_RUN=$QM_TEST_RUN" ]]; then
        environ=${environ#/proc/}
        echo "${environ%/environ}"
        break
      fi
    done 2>/dev/null <"$environ"
  done
  comm -13 <(echo "$1") <(pgrep -u "$TEST_USERS" | sort)
}

# The second build of the commit that both checks compare with the first.
SECOND_BUILD=$(mktemp -d)
readonly SECOND_BUILD

# After the run, passed or failed: the second build goes, and nothing the
# tests started may still run.
check_leftovers() { # <test users' PIDs before the run>
  local status=$? pids
  rm -rf "$SECOND_BUILD"
  # No program may run beside the reading: it would carry the mark.
  pids=$(leftovers "$1")
  pids=$(sort -un <<<"$pids" | paste -sd, -)
  if [[ -n $pids ]]; then
    echo "Processes the tests started are still running:" >&2
    ps -o pid,user,args -p "$pids" >&2
    status=1
  fi
  exit "$status"
}
trap "check_leftovers '$(pgrep -u "$TEST_USERS" | sort)'" EXIT

# Runs one step and says how long it took, and when, so that a log shows
# where the time goes.
step() { # <command...>
  local started=$SECONDS status=0
  echo "== $*"
  "$@" || status=$?
  echo "== $*: $((SECONDS - started)) s, exit code $status ($SECONDS s since the start)"
  return "$status"
}

step bash scripts/install-deps.sh
step bash scripts/check-format.sh
step bash scripts/build.sh default
step ctest --preset default
step bash tests/commands/run.sh
step bash scripts/bundle-check.sh build/default "$SECOND_BUILD"
step bash scripts/package-check.sh build/default "$SECOND_BUILD"
step bash scripts/build.sh asan
step ctest --preset asan
step bash scripts/fuzz.sh
