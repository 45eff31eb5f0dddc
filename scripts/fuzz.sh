#!/usr/bin/env bash
# Builds the settings fuzzers (clang, libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer), replays every input kept because it once
# broke the settings file, then fuzzes each for its share of a bounded time,
# starting from its seed corpus:
#   settings_fuzzer       saving the settings into a file (seeds in
#                         fuzz/corpus, kept inputs in fuzz/regressions), half
#                         of the time;
#   profile_model_fuzzer  the text layer against a model of the reading rules
#                         (seeds in fuzz/model-corpus; it has found nothing
#                         to keep), the other half.
# A seed corpus, dictionary or folder of kept inputs that is missing or
# empty is an error, not a step left out.
# Fails on any finding; a finding is saved under build/fuzz/findings/.
#   FUZZ_SECONDS   how long to fuzz in all (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
build=build/fuzz

cmake -S fuzz -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 2

export ASAN_OPTIONS=halt_on_error=1:print_stacktrace=1:detect_leaks=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

# <fuzzer> <seconds> <seed corpus> <dictionary> [folder of kept inputs]
run_fuzzer() {
  local name=$1 time=$2 seeds=$3 dict=$4 kept=${5:-}
  local fuzzer=$build/$name log=$build/$name.log
  # A pattern that matches nothing stays as it is: a folder missing or empty.
  local -a seed_files=("$seeds"/*) regressions=()
  [[ -e ${seed_files[0]} ]] || { echo "$name: no seeds in $seeds" >&2; return 1; }
  [[ -f $dict ]] || { echo "$name: no dictionary $dict" >&2; return 1; }

  # Every input that once broke the settings file must pass now.
  if [[ -n $kept ]]; then
    regressions=("$kept"/*)
    [[ -e ${regressions[0]} ]] || { echo "$name: no kept inputs in $kept" >&2; return 1; }
    echo "$name: replaying ${#regressions[@]} kept input(s) from $kept"
    if ! "$fuzzer" -runs=1 "${regressions[@]}" >"$build/$name.regressions.log" 2>&1; then
      cat "$build/$name.regressions.log"
      echo "$name: a kept input fails again." >&2
      return 1
    fi
  fi

  # New inputs go to a working corpus in the build folder; the seeds stay as they are.
  mkdir -p "$build/$name.corpus" "$build/findings"
  echo "$name: fuzzing for ${time} s"
  local status=0
  "$fuzzer" -max_total_time="$time" -timeout=10 -print_final_stats=1 -dict="$dict" \
    -artifact_prefix="$build/findings/$name-" "$build/$name.corpus" "$seeds" >"$log" 2>&1 || status=$?
  if ((status != 0)); then
    tail -n 60 "$log"
    echo "$name found a failing input (exit status $status); see $build/findings/" >&2
    return 1
  fi
  grep -E 'stat::number_of_executed_units|stat::peak_rss_mb' "$log" || true
}

first=$((seconds / 2))
run_fuzzer settings_fuzzer "$first" fuzz/corpus fuzz/settings.dict fuzz/regressions
run_fuzzer profile_model_fuzzer "$((seconds - first))" fuzz/model-corpus fuzz/model.dict
echo "No findings."
