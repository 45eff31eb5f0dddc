#!/usr/bin/env bash
# Installs what is missing, checks the code's formatting, builds, and runs
# every test. Run as root.
# Then builds the Debian package once, checks it with lintian, installs and
# purges it (scripts/package-check.sh); then the same tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the settings-file
# fuzzer for a bounded time (FUZZ_SECONDS, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/check-format.sh
bash scripts/build.sh default
ctest --preset default
bash scripts/package-check.sh build/default
bash scripts/build.sh asan
ctest --preset asan
bash scripts/fuzz.sh
