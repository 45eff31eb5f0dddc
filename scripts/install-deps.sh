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
  # checking the desktop entry, and launching the program from it
  desktop-file-utils libglib2.0-bin
  # Wayland: Qt's native platform, a headless compositor, keys and screenshots
  qt6-wayland sway wtype grim
  # accessibility: the AT-SPI bus and Debian's own python3 client library
  at-spi2-core dbus python3-pyatspi gir1.2-atspi-2.0
  # the Debian package: building, checking
  dpkg-dev lintian file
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
