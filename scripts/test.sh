#!/usr/bin/env bash
# Installs what is missing, checks the code's formatting, builds, and runs
# every test. Run as root.
# Then builds the Debian package once, checks it with lintian, installs and
# purges it (scripts/package-check.sh); then the same tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the settings-file
# fuzzer for a bounded time (FUZZ_SECONDS, default 60).
#
#   test.sh --quick [build folder]
# The developer's loop: builds the unit and dialog tests into build/quick (or
# the folder given) and runs them. No installs, no root, no package, no
# sanitizers, no fuzzing; it needs what a full run has installed once.
set -euo pipefail
cd "$(dirname "$0")/.."

# The unit tests (settings., classlib.) and the dialog tests (dialog.): all
# in-process, on Qt's offscreen platform.
readonly QUICK_TARGETS=(settings_tests classlib_tests dialog_tests)
readonly QUICK_TESTS='^(settings|classlib|dialog)\.'

quick() { # [build folder]
  local build=${1:-build/quick}
  bash scripts/install-deps.sh --check
  if ! mkdir -p "$build" 2>/dev/null || [[ ! -w $build ]]; then
    echo "test.sh --quick: cannot write to $build; give a build folder you may write." >&2
    exit 1
  fi
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQM_BUILD_BENCHMARKS=OFF >/dev/null
  cmake --build "$build" --target "${QUICK_TARGETS[@]}"
  ctest --test-dir "$build" -R "$QUICK_TESTS" --output-on-failure --no-tests=error
}

if [[ ${1:-} == --quick ]]; then
  quick "${@:2}"
  exit 0
fi

bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh default
ctest --preset default
bash scripts/package-check.sh build/default
bash scripts/build.sh asan
ctest --preset asan
bash scripts/fuzz.sh
