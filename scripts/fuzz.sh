#!/usr/bin/env bash
# Builds the settings-file fuzzer (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), replays every input kept in fuzz/regressions,
# then fuzzes for a bounded time starting from fuzz/corpus. Fails on any
# finding; a finding is saved under build/fuzz/findings/.
#   FUZZ_SECONDS   how long to fuzz (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz
fuzzer=$build/settings_fuzzer

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2

export ASAN_OPTIONS=halt_on_error=1:print_stacktrace=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# Every input that once broke the settings file must pass now.
shopt -s nullglob
regressions=(fuzz/regressions/*)
shopt -u nullglob
if ((${#regressions[@]})); then
  echo "Replaying ${#regressions[@]} kept input(s) from fuzz/regressions"
  if ! "$fuzzer" -runs=1 "${regressions[@]}" >"$build/regressions.log" 2>&1; then
    cat "$build/regressions.log"
    echo "A kept input fails again." >&2
    exit 1
  fi
fi

# New inputs go to a working corpus in the build folder; the seeds stay as they are.
mkdir -p "$build/corpus" "$build/findings"
log=$build/fuzz.log
echo "Fuzzing for ${seconds} s"
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 -dict=fuzz/settings.dict \
  -artifact_prefix="$build/findings/" "$build/corpus" fuzz/corpus >"$log" 2>&1 || status=$?
if ((status != 0)); then
  tail -n 60 "$log"
  echo "The fuzzer found a failing input (exit status $status); see $build/findings/" >&2
  exit 1
fi
grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
echo "No findings."
