#!/usr/bin/env bash
# Builds and runs the benchmarks, printing every figure: settings file I/O
# (load and save against durable copies, for files of 1 KiB to 10 MiB), then
# the program's start-up against a bare Qt window, on the offscreen platform
# and on a virtual X screen (Xvfb), and the bundle for a game's folder
# (scripts/bundle.sh, made from the same build) against the program built
# for the machine's Qt, on the X screen. Installs nothing; takes a few
# minutes.
#
#   scripts/bench.sh [--build-dir DIR] [--runs N] [--seconds S]
#
# Without --build-dir it builds the "default" preset; with it, a Release
# build in DIR. N start-up runs per program and platform (default 20); S
# seconds per settings file (default 1.5).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=""
runs=20
seconds=1.5
while (($#)); do
  case $1 in
    --build-dir) build_dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    *) echo "usage: $0 [--build-dir DIR] [--runs N] [--seconds S]" >&2; exit 2 ;;
  esac
done

if [[ -z "$build_dir" ]]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target qm_benchmarks
  build_dir=build/default
else
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_BENCHMARKS=ON >/dev/null
  cmake --build "$build_dir" --target qm_benchmarks
fi
bench=$build_dir/bench

# The bundle, unpacked into a game folder of its own.
bundle_dir=$bench/startup-bundle
rm -rf "$bundle_dir"
mkdir -p "$bundle_dir"
bundle_options=()
if archive=$(bash scripts/bundle.sh "$build_dir" "$build_dir/bundle" | tail -n 1) \
  && tar -xzf "$archive" -C "$bundle_dir"; then
  bundle_options=(--bundle "$bundle_dir")
else
  echo "No bundle (scripts/bundle.sh failed): measuring without it."
fi

echo
echo "== Settings file I/O =="
"$bench/qm_settings_bench" --seconds "$seconds"

echo
echo "== Start-up =="
platforms=(--platform offscreen)
source scripts/virtual-display.sh
if start_virtual_display; then
  trap stop_virtual_display EXIT
  platforms+=(--platform xcb)
else
  echo "No virtual X screen: measuring the offscreen platform only."
fi
"$bench/qm_startup_bench" --runs "$runs" "${platforms[@]}" "${bundle_options[@]}"
