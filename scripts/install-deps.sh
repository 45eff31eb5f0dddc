#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# asking apt only when something is missing. Run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev
  # tests, benchmark and fuzzing
  libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  # a real X display for the dialog: virtual screen, window manager, tools, fonts
  xvfb xauth openbox xdotool x11-utils imagemagick fonts-liberation
  # checking the desktop entry
  desktop-file-utils
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
