#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh default
ctest --preset default
