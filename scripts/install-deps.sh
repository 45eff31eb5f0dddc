#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need,
# asking apt only when something is missing. Run as root.
#   install-deps.sh --check   installs nothing: fails naming what building
#                             and the unit and dialog tests need and is not
#                             installed (the quick loop's check; any user)
#   install-deps.sh --picture also what scripts/screenshot.sh needs, which
#                             no test does
set -euo pipefail

# Building, and the unit and dialog tests.
build_packages=(cmake ninja-build g++ qt6-base-dev qt6-base-dev-tools libgl-dev libgtest-dev libacl1-dev libattr1-dev
  libsdl2-dev)
# The README's picture: a window manager that draws the frame the window's
# hints ask for.
picture_packages=(metacity)
packages=(
  "${build_packages[@]}"
  # formatting and fuzzing (the fuzzers' clang runtime follows below)
  clang-format clang
  # a real X display for the dialog: virtual screen, window manager, tools, fonts
  xvfb xauth openbox xdotool x11-utils imagemagick fonts-liberation
  # the font with Arial's metrics the bundle carries
  fonts-liberation2
  # checking the desktop entry, and launching the program from it
  desktop-file-utils libglib2.0-bin
  # Wayland: Qt's native platform, a headless compositor, keys and screenshots
  qt6-wayland sway wtype grim
  # the compositors of GNOME and KDE with their Xwayland, nested in a virtual
  # X screen, and KWin's own window frame
  mutter xwayland kwin-wayland kwin-style-breeze
  # ACLs on the files and folders of the shared-folder tests
  acl
  # accessibility: the AT-SPI bus and Debian's own python3 client library
  at-spi2-core dbus python3-pyatspi gir1.2-atspi-2.0
  # the file systems players keep games on, made in images by the tests
  btrfs-progs xfsprogs ntfs-3g exfat-fuse exfatprogs
  # what most desktops have: a program without a session bus address starts
  # a bus of its own (dbus-launch --autolaunch); every run meets that case
  dbus-x11
  # the Debian package: building, checking (appstream validates its metainfo)
  dpkg-dev lintian file appstream
  # the bundle for a game's folder: run paths set, and a root of another
  # Debian release to run it in
  patchelf debootstrap debian-archive-keyring
)

# Prints the packages of the list that are not installed, one a line.
missing_of() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || echo "$package"
  done
}

# Installs the packages of the list that are not installed yet.
install_missing() {
  local -a missing
  mapfile -t missing < <(missing_of "$@")
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if [[ -z "${apt_updated:-}" ]]; then
    apt-get update -qq
    apt_updated=yes
  fi
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

if [[ ${1:-} == --check ]]; then
  mapfile -t missing < <(missing_of "${build_packages[@]}")
  ((${#missing[@]})) || exit 0
  echo "Not installed: ${missing[*]}. Run the full test command once as root (see README)." >&2
  exit 1
fi

install_missing "${packages[@]}"
[[ ${1:-} != --picture ]] || install_missing "${picture_packages[@]}"
# The fuzzers link libFuzzer and the sanitizers from the runtime of the clang
# that is installed, whatever its version.
install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
