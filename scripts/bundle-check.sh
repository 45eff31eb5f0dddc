#!/usr/bin/env bash
# Checks the bundle for a game's folder (scripts/bundle.sh): made from the
# build folder and from a second build of the same commit in another folder
# (under another umask) and compared byte for byte; unpacked, checked to be
# of its own modes, to need nothing beyond the system list and no newer C
# or C++ library than packaging/bundle/system-versions names, to carry its
# licences, and hardened; then run with the machine's Qt hidden, started in
# the ways a player may start it, and run in a minimal Debian 13 root made
# with debootstrap. The runs are in scripts/bundle-check-runs.sh. Needs root
# (mounts, chroot) and the network (the Debian 13 root comes from the
# machine's own mirror); run once per test run by scripts/test.sh, before
# scripts/package-check.sh, which uses the same second build.
#   bundle-check.sh <build dir> [second build dir]
# The second build goes into the folder given (a later call with the same
# folder only checks that it is up to date), or into the scratch folder.
set -uo pipefail

build=$(realpath "$1")
scripts=$(realpath "$(dirname "$0")")
# The release the bundle is run on besides this one, and what it gets beside
# the system list: one font; natively on Wayland, Mesa's EGL, without which
# Qt draws no window frame there, and the keyboard layouts, without which Qt
# cannot start there (every Wayland desktop has both: its compositor needs
# them too).
readonly OTHER_RELEASE=trixie
readonly OTHER_RELEASE_EXTRAS=fonts-dejavu-core,libegl-mesa0,libgl1-mesa-dri,xkb-data

if [[ $(id -u) -ne 0 ]]; then
  echo "bundle-check.sh mounts and changes root: run it as root." >&2
  exit 1
fi
# The real dialog on a virtual X screen, with the end-to-end tests' helpers
# (which bring fail, expect_equal and finish).
source "$scripts/../tests/e2e/lib.sh" "$build/app/Setup" "$scripts/virtual-display.sh"
source "$scripts/shipping-lib.sh"
SOURCE=$(cache_value "$build" CMAKE_HOME_DIRECTORY)
readonly SOURCE
RUNTIME=$(bundle_value "$build" runtime) || exit 1
QT_LIBRARIES=$(bundle_value "$build" qt_libraries) || exit 1
QT_PLUGINS=$(bundle_value "$build" qt_plugins) || exit 1
# shellcheck disable=SC2034 # QT_LIBRARIES and QT_PLUGINS: for the runs
readonly RUNTIME QT_LIBRARIES QT_PLUGINS
default_source_date_epoch "$SOURCE" || exit 1
read_system_list
work=$WORK/bundle
mkdir "$work"
second=$(realpath -m "${2:-$work/second-build}")

# Mount points inside a folder, the deepest first. The check mounts only in
# namespaces of its own, whose mounts end with them; one left in the scratch
# folder all the same is taken away before the folder is.
mounts_in() { # <folder>
  awk -v folder="$1/" 'index($5, folder) == 1 { print $5 }' /proc/self/mountinfo | sort -r
}
unmount_leftovers() {
  local mount
  mounts_in "$WORK" | while read -r mount; do
    echo "Unmounting $mount, left in the scratch folder" >&2
    umount --lazy "$mount"
  done
}
at_exit unmount_leftovers

# Makes the bundle from a build folder into a folder of its own; prints the
# archive's path.
make_bundle() { # <build dir> <output dir>
  local archive
  archive=$(bash "$scripts/bundle.sh" "$1" "$2" 2>"$2.log" | tail -n 1)
  if [[ ! -f $archive ]]; then
    tail -n 30 "$2.log" >&2
    return 1
  fi
  echo "$archive"
}

# --- a root of another Debian release, made meanwhile -------------------------

# The machine's own Debian mirror, as its apt sources name it.
debian_mirror() {
  local codename
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # shellcheck disable=SC2016 # $(REPO_URI) is apt's field, not the shell's
  apt-get indextargets --format '$(REPO_URI)' "Release: $codename" 'Identifier: Packages' 'Target-Of: deb' \
    | head -n 1
}

# A minimal Debian 13 root for the bundle: minbase with the system list's
# packages and one font, the signatures checked against Debian's keyring.
# debootstrap mostly waits for the network, so it runs while the bundles are
# made and compared: in a session of its own, whose processes all end should
# the check end first, and in a mount namespace of its own, so that the
# mounts it makes in the root never outlive it.
other_root=$work/$OTHER_RELEASE
debootstrap_pid=""
stop_debootstrap() {
  [[ -n $debootstrap_pid ]] && kill -0 "$debootstrap_pid" 2>/dev/null || return 0
  kill -TERM -- "-$debootstrap_pid" "$debootstrap_pid" 2>/dev/null
  wait "$debootstrap_pid" 2>/dev/null
}
mirror=$(debian_mirror)
if [[ -z $mirror ]]; then
  fail "no Debian mirror in this machine's apt sources"
else
  echo "Making a minimal Debian $OTHER_RELEASE root (minbase, the system list, $OTHER_RELEASE_EXTRAS) meanwhile"
  setsid unshare --mount --propagation private -- debootstrap --variant=minbase --force-check-gpg \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    --include="$(printf '%s\n' "${SYSTEM_LIBRARY[@]}" | sort -u | paste -sd, -),$OTHER_RELEASE_EXTRAS" \
    "$OTHER_RELEASE" "$other_root" "$mirror" >"$work/debootstrap.log" 2>&1 &
  debootstrap_pid=$!
  at_exit stop_debootstrap
fi

# --- two builds of the same commit give the same bundle -----------------------

bundle=$(make_bundle "$build" "$work/bundle-first") || fail "scripts/bundle.sh failed for $build"
[[ -z $bundle ]] || echo "Built $(basename "$bundle")"
if ! second_build "$build" "$second"; then
  fail "the second build failed"
elif ! bundle_again=$(umask 077 && make_bundle "$second" "$work/bundle-second"); then
  # Made under another umask: the archive's modes are its own.
  fail "scripts/bundle.sh failed for $second"
elif [[ -n $bundle ]]; then
  if cmp "$bundle" "$bundle_again"; then
    echo "A second build in another folder gives the same bundle"
  else
    fail "two builds of the same commit give different bundles"
    diff <(tar -tvzf "$bundle") <(tar -tvzf "$bundle_again")
    diff -r "$work/bundle-first/stage" "$work/bundle-second/stage"
  fi
fi

# --- what it needs ------------------------------------------------------------

is_elf() { # <file>
  [[ $(head -c 4 "$1" | od -An -tx1 | tr -d ' ') == 7f454c46 ]]
}

# Every ELF file of the unpacked bundle: each NEEDED entry is on the system
# list or found through the file's own run path inside the bundle, and every
# run path is relative to the file ($ORIGIN). Read from the files: on this
# machine everything would resolve anyway.
expect_self_contained() { # <unpacked bundle> <its ELF files...>
  local root=$1 file entry folder soname found dynamic
  local -a runpath
  shift
  (($#)) || fail "no ELF files in the bundle"
  for file; do
    dynamic=$(readelf -dW "$file")
    [[ $dynamic != *"(RPATH)"* ]] || fail "${file#"$root"/} has an RPATH (not RUNPATH)"
    IFS=: read -r -a runpath <<<"$(dynamic_entries RUNPATH <<<"$dynamic")"
    for entry in "${runpath[@]}"; do
      # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
      [[ $entry == '$ORIGIN' || $entry == '$ORIGIN/'* ]] \
        || fail "${file#"$root"/} has the run path '$entry', not relative to itself"
    done
    while read -r soname; do
      [[ -z ${SYSTEM_LIBRARY[$soname]:-} ]] || continue
      found=""
      for entry in "${runpath[@]}"; do
        folder=$(realpath -m "$(dirname "$file")${entry#\$ORIGIN}")
        if [[ ($folder == "$root" || $folder == "$root"/*) && -f $folder/$soname ]]; then
          found=$folder/$soname
          break
        fi
      done
      [[ -n $found ]] || fail "${file#"$root"/} needs $soname, neither in the bundle nor on the system list"
    done < <(dynamic_entries NEEDED <<<"$dynamic")
  done
  # No folder of the builds, or of the checkout, in any file.
  local leaks
  leaks=$(grep -rlaF -e "$SOURCE" -e "$build" -e "$second" -e "$WORK" "$root" | sed "s|^$root/||")
  [[ -z $leaks ]] || fail "the bundle names a build folder in: $leaks"
}

# The newest version of the C library and of the C++ library any bundled
# file asks for: what a player's system needs, as the versions file says.
expect_newest_versions() { # <its ELF files...>
  local promised family newest
  local -a needs=()
  mapfile -t needs < <(for file; do readelf -VW "$file"; done | grep -oE 'Name: GLIBC(XX)?_[0-9.]+' | cut -d' ' -f2)
  for family in GLIBC GLIBCXX; do
    newest=$(printf '%s\n' "${needs[@]}" | grep -E "^${family}_[0-9]" | sort -uV | tail -n 1)
    promised=$(grep -E "^${family}_[0-9]" "$SYSTEM_VERSIONS")
    echo "The bundle asks the player's system for $newest at most"
    expect_equal "the newest $family version, as ${SYSTEM_VERSIONS#"$SOURCE"/} gives it" "$promised" "$newest"
  done
}

game=$work/bundle-game
if [[ -n $bundle ]]; then
  mkdir -p "$game/data"
  tar -xzf "$bundle" -C "$game"
  expect_listing "the unpacked bundle" "$game" Setup "$RUNTIME" data
  # Every player may read it and run Setup; nobody but its owner may change
  # it. As the archive itself lists them: folders and Setup rwxr-xr-x, all
  # other files rw-r--r--.
  modes=$(tar -tvzf "$bundle" | awk '!(($1 == "drwxr-xr-x" && $NF ~ /\/$/) || $1 == "-rw-r--r--" \
    || ($1 == "-rwxr-xr-x" && $NF == "Setup")) { print $1, $NF }')
  [[ -z $modes ]] || fail "archive entries not of the bundle's modes: $modes"
  [[ -x $game/Setup ]] || fail "the bundle's Setup is not executable"
  elf_files=()
  while IFS= read -r -d '' file; do
    is_elf "$file" && elf_files+=("$file")
  done < <(find "$game" -type f -print0)
  expect_self_contained "$game" "${elf_files[@]}"
  expect_newest_versions "${elf_files[@]}"
  expect_hardened "Setup in the bundle" "$game/Setup"
  for licence in index.txt quellmoor-setup/copyright libqt6core6/copyright common-licenses/LGPL-3 \
    common-licenses/GPL-3; do
    [[ -s $game/$RUNTIME/licences/$licence ]] || fail "the bundle has no licences/$licence"
  done
  # Every bundled library and plugin is named in the index with its
  # package's and source package's exact versions, and brings that
  # package's copyright file.
  while read -r file package version source source_version; do
    [[ -f $game/$RUNTIME/$file ]] || fail "licences/index.txt names $file, which is not in the bundle"
    expect_equal "the version of $package for $file" \
      "$(dpkg-query -W -f='${Version} ${source:Package} ${source:Version}' "$package")" \
      "$version $source $source_version"
    [[ -s $game/$RUNTIME/licences/$package/copyright ]] || fail "no licences/$package/copyright"
  done < <(sed -n '/^file  /,$p' "$game/$RUNTIME/licences/index.txt" | tail -n +2)
  while IFS= read -r -d '' file; do
    awk -v file="${file#"$game/$RUNTIME/"}" '$1 == file { found = 1 } END { exit !found }' \
      "$game/$RUNTIME/licences/index.txt" || fail "licences/index.txt does not name ${file#"$game/"}"
  done < <(find "$game/$RUNTIME/lib" "$game/$RUNTIME/plugins" -type f -print0)
fi

# --- running it ---------------------------------------------------------------

source "$scripts/bundle-check-runs.sh"
# The virtual pad the runs attach inside the bundle.
VIRTUAL_PAD=$(bundle_value "$build" virtual_pad) || exit 1
readonly VIRTUAL_PAD
source "$scripts/../tests/e2e/pad_lib.sh"
source "$scripts/../tests/wayland/nested.sh"
at_exit stop_nested
if [[ -n $bundle ]]; then
  other_root_ready=""
  if start_virtual_display 1024x768; then
    bundle_without_machine_qt
    bundle_fonts
    bundle_pad
    bundle_starts
    prepare_other_root && other_root_ready=yes
    [[ -z $other_root_ready ]] || bundle_on_other_release
    stop_virtual_display
  else
    fail "no virtual display for the bundle"
  fi
  bundle_on_desktops "${other_root_ready:+$other_root}"
  [[ -z $other_root_ready ]] || remove_other_root
  left=$(mounts_in "$WORK" | tr '\n' ' ')
  [[ -z $left ]] || fail "mounts left behind: $left"
fi

finish "bundle check"
