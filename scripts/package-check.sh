#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian and
# appstreamcli, builds it a second time from scratch in a fresh build folder
# and compares the two byte for byte, then installs it with dpkg, looks at
# what it put on the machine, lets players save through the installed
# dialog, and purges it again. The bundle for a game's folder
# (scripts/bundle.sh) is made from both builds too and compared, checked to
# need nothing beyond the system list, run with the machine's Qt hidden, and
# run in a minimal Debian 13 root made with debootstrap. Both carry Debian's
# hardening. Needs root (dpkg -i, mounts, chroot) and the network (the
# Debian 13 root comes from the machine's own mirror); run once per test run
# by scripts/test.sh.
#   package-check.sh <build dir>
set -uo pipefail

build=$(realpath "$1")
scripts=$(realpath "$(dirname "$0")")
readonly PACKAGE=quellmoor-setup
readonly GAME=/usr/games/quellmoor
readonly ENTRY=/usr/share/applications/quellmoor-setup.desktop
readonly DOC=/usr/share/doc/quellmoor-setup
readonly MANPAGE=/usr/share/man/man6/quellmoor-setup.6.gz
readonly METAINFO=/usr/share/metainfo/org.quellmoor.Setup.metainfo.xml
readonly ICON_SIZES=(32 48 64 128 256)
readonly SYSTEM_LIST=$scripts/../packaging/bundle/system-libraries
# The release the bundle is run on besides this one, and the one font it gets.
readonly OTHER_RELEASE=trixie
readonly OTHER_RELEASE_FONT=fonts-dejavu-core

# A value of the build folder's CMake cache.
cache_value() { # <name>
  sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
readonly DATA_GROUP=$(cache_value QM_DATA_GROUP)
readonly VARDIR=$(cache_value QM_VAR_DATA_DIR)
readonly SOURCE=$(cache_value CMAKE_HOME_DIRECTORY)
# A value the build wrote for the bundle.
bundle_value() { # <name>
  sed -n "s/^$1=//p" "$build/bundle.conf"
}
readonly RUNTIME=$(bundle_value runtime)
readonly QT_LIBRARIES=$(bundle_value qt_libraries)
readonly QT_PLUGINS=$(bundle_value qt_plugins)

# The real dialog on a virtual X screen, with the end-to-end tests' helpers
# (which bring fail, expect_equal and finish).
if [[ $(id -u) -ne 0 ]]; then
  echo "package-check.sh installs a package: run it as root." >&2
  exit 1
fi
source "$scripts/../tests/e2e/lib.sh" "$GAME/Setup" "$scripts/virtual-display.sh"
work=$WORK/package
mkdir "$work"
installed_here=""
rule_here=""
made_var_parent=""

remove_package() {
  if [[ -n "$installed_here" ]]; then
    dpkg --purge "$PACKAGE" >/dev/null 2>&1 || true
  fi
  if [[ -n "$rule_here" ]]; then
    dpkg-statoverride --remove "$VARDIR" >/dev/null 2>&1 || true
  fi
  # Neither existed before (checked below): only the test's settings.
  rm -rf "$VARDIR"
  [[ -z $made_var_parent ]] || rmdir "${VARDIR%/*}" 2>/dev/null
}

if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q installed; then
  echo "$PACKAGE is already installed on this machine; not touching it." >&2
  exit 1
fi
for path in "$GAME" "$VARDIR"; do
  if [[ -e $path || -L $path ]]; then
    echo "$path exists (a game's settings may be there); not touching it." >&2
    exit 1
  fi
done
[[ -d ${VARDIR%/*} ]] || made_var_parent=yes
at_exit remove_package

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

# Time stamps in the package are those of the last commit, as Debian's
# builders set them, unless the caller set them already.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git -C "$SOURCE" log -1 --format=%ct) || {
    echo "No SOURCE_DATE_EPOCH and no git history in $SOURCE" >&2
    exit 1
  }
fi
export SOURCE_DATE_EPOCH

# --- the package --------------------------------------------------------------

# Packs a build folder into a folder of its own; prints the package's path.
pack() { # <build dir> <output dir>
  if ! cpack --config "$1/CPackConfig.cmake" -G DEB -B "$2" >"$2.log" 2>&1; then
    cat "$2.log" >&2
    return 1
  fi
  find "$2" -maxdepth 1 -name "${PACKAGE}_*.deb" | head -n 1
}

deb=$(pack "$build" "$work/first")
[[ -n "$deb" ]] || { fail "cpack made no ${PACKAGE}_*.deb from $build"; finish "package check"; }
echo "Built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Section) == games ]] || fail "Section is '$(field Section)', not games"
[[ $(field Recommends) == qt6-wayland ]] || fail "Recommends is '$(field Recommends)'"
[[ $(field Depends) == *libqt6widgets6* ]] || fail "Depends '$(field Depends)' lacks libqt6widgets6"
[[ -n $(field Description | sed -n 2p) ]] || fail "the description has no long text"

content=$work/content
mkdir "$content"
dpkg-deb -x "$deb" "$content"
# The binary is stripped.
file "$content$GAME/Setup" | grep -q ', stripped' || fail "$GAME/Setup is not stripped"
# Nothing under /usr is made for players to write: data is a link, root's,
# into the variable-data folder, which the package does not ship.
[[ $(stat -c '%F %U:%G' "$content$GAME/data") == "symbolic link root:root" \
  && $(readlink "$content$GAME/data") == "$VARDIR" ]] \
  || fail "$GAME/data in the package is '$(stat -c '%F %U:%G' "$content$GAME/data") $(readlink "$content$GAME/data")'"
[[ ! -e $content$VARDIR ]] || fail "the package ships $VARDIR; the postinst makes it"

# AppStream metainfo for software centres: valid without warnings, naming
# the desktop entry and the package's version.
appstreamcli validate --no-net "$content$METAINFO" >"$work/appstream.log" 2>&1 \
  || { cat "$work/appstream.log"; fail "$METAINFO does not validate"; }
grep -q '<launchable type="desktop-id">quellmoor-setup.desktop</launchable>' "$content$METAINFO" \
  || fail "$METAINFO does not name quellmoor-setup.desktop"
grep -q "<release version=\"$(field Version)\" date=\"[0-9-]*\"" "$content$METAINFO" \
  || fail "$METAINFO has no release $(field Version)"

# The manual page: gzip without a name or time stamp in its header (-n),
# and groff has nothing to say about it.
page=$content$MANPAGE
if [[ ! -f $page ]]; then
  fail "no manual page $MANPAGE"
else
  read -r -a header <<<"$(od -An -tu1 -N8 "$page")"
  [[ ${header[0]}-${header[1]} == 31-139 && $((header[3] & 8)) == 0 \
    && "${header[*]:4:4}" == "0 0 0 0" ]] \
    || fail "$MANPAGE is not compressed with gzip -n (header ${header[*]})"
  warnings=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
  [[ -z $warnings ]] || fail "groff warns about $MANPAGE: $warnings"
  zcat "$page" | grep -q '^\.B /usr/games/quellmoor/Setup$' || fail "$MANPAGE: no synopsis of $GAME/Setup"
fi

# lintian: no errors, no warnings; its notes are shown.
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
((lintian_status == 0)) || fail "lintian reports errors or warnings"

# --- hardened -----------------------------------------------------------------

# What Debian's hardening leaves in a program: position-independent, bound
# at start and its relocations read-only afterwards, the stack protector and
# the fortified C library calls in use.
expect_hardened() { # <what> <program>
  local header dynamic segments symbols
  header=$(readelf -hW "$2") dynamic=$(readelf -dW "$2") segments=$(readelf -lW "$2")
  symbols=$(readelf -W --dyn-syms "$2")
  grep -qE '^ *Type: +DYN ' <<<"$header" && grep -qE '\(FLAGS_1\).* PIE\b' <<<"$dynamic" \
    || fail "$1 is not PIE"
  grep -qE '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).* NOW\b' <<<"$dynamic" || fail "$1 is not bound at start (BIND_NOW)"
  grep -qE '^ *GNU_RELRO ' <<<"$segments" || fail "$1 has no GNU_RELRO segment"
  grep -qE ' __stack_chk_fail(@|$)' <<<"$symbols" || fail "$1 has no stack protector (__stack_chk_fail)"
  # Whole outputs, not grep -q: under pipefail, a reader that stops at its
  # first match can fail the writer with SIGPIPE.
  local fortified
  fortified=$(grep -oE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" | grep -vw __stack_chk_fail)
  [[ -n $fortified ]] || fail "$1 calls no fortified functions (__*_chk)"
}
expect_hardened "$GAME/Setup in the package" "$content$GAME/Setup"
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro hardening-no-pie; do
  grep -q "$tag" "$work/lintian.log" && fail "lintian notes $tag"
done

# --- the bundle for a game's folder --------------------------------------------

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
  echo "Making a minimal Debian $OTHER_RELEASE root (minbase, the system list, $OTHER_RELEASE_FONT) meanwhile"
  setsid unshare --mount --propagation private -- debootstrap --variant=minbase --force-check-gpg \
    --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    --include="$(awk '!/^#/ && NF { print $2 }' "$SYSTEM_LIST" | sort -u | paste -sd, -),$OTHER_RELEASE_FONT" \
    "$OTHER_RELEASE" "$other_root" "$mirror" >"$work/debootstrap.log" 2>&1 &
  debootstrap_pid=$!
  at_exit stop_debootstrap
fi

bundle=$(make_bundle "$build" "$work/bundle-first") || fail "scripts/bundle.sh failed for $build"
[[ -z $bundle ]] || echo "Built $(basename "$bundle")"

# --- a second build of the same commit gives the same package -----------------

# A fresh build folder elsewhere, with only what the package holds.
rebuild=$work/rebuild
echo "Rebuilding in $rebuild (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
if ! {
  cmake -S "$SOURCE" -B "$rebuild" -G "$(cache_value CMAKE_GENERATOR)" \
    -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE)" \
    -DCMAKE_CXX_FLAGS="$(cache_value CMAKE_CXX_FLAGS)" \
    -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF \
    -DQM_DATA_GROUP="$DATA_GROUP" -DQM_VAR_DATA_DIR="$VARDIR" \
    -DQM_GAME_DIR="$(cache_value QM_GAME_DIR)" \
    -DQM_PACKAGE_MAINTAINER="$(cache_value QM_PACKAGE_MAINTAINER)" \
    && cmake --build "$rebuild" -j2 --target Setup qm_bundle_setup qm_package_documents
} >"$work/rebuild.log" 2>&1; then
  tail -n 30 "$work/rebuild.log" >&2
  fail "the second build failed"
else
  again=$(pack "$rebuild" "$work/second")
  if [[ -z $again ]]; then
    fail "cpack made no package from the second build"
  elif ! cmp "$deb" "$again"; then
    fail "two builds of the same commit give different packages"
    # What differs: the members, the file list with owners, modes and
    # times, and each file.
    diff <(ar tv "$deb") <(ar tv "$again")
    diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$again")
    mkdir "$work/content2"
    dpkg-deb -R "$again" "$work/content2"
    dpkg-deb -e "$deb" "$content/DEBIAN"
    diff -r --no-dereference "$content" "$work/content2"
  else
    echo "A second build in another folder gives the same package"
  fi
  # Made under another umask: the archive's modes are its own.
  bundle_again=$(umask 077 && make_bundle "$rebuild" "$work/bundle-second") \
    || fail "scripts/bundle.sh failed for $rebuild"
  if [[ -n $bundle && -n $bundle_again ]]; then
    if cmp "$bundle" "$bundle_again"; then
      echo "A second build in another folder gives the same bundle"
    else
      fail "two builds of the same commit give different bundles"
      diff <(tar -tvzf "$bundle") <(tar -tvzf "$bundle_again")
      diff -r "$work/bundle-first/stage" "$work/bundle-second/stage"
    fi
  fi
fi

# --- the bundle: what it needs ------------------------------------------------

# The system list: the libraries the bundle may leave to the player.
declare -A system_library=()
while read -r soname package _; do
  [[ -z $soname || $soname == \#* ]] || system_library[$soname]=$package
done <"$SYSTEM_LIST"

is_elf() { # <file>
  [[ $(head -c 4 "$1" | od -An -tx1 | tr -d ' ') == 7f454c46 ]]
}

# Every ELF file of the unpacked bundle: each NEEDED entry is on the system
# list or found through the file's own run path inside the bundle, and every
# run path is relative to the file ($ORIGIN). Read from the files: on this
# machine everything would resolve anyway.
expect_self_contained() { # <unpacked bundle>
  local root=$1 file entry folder soname found dynamic elf_files=0
  local -a runpath
  while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    elf_files=$((elf_files + 1))
    dynamic=$(readelf -dW "$file")
    [[ $dynamic != *"(RPATH)"* ]] || fail "${file#"$root"/} has an RPATH (not RUNPATH)"
    IFS=: read -r -a runpath <<<"$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]$/\1/p' <<<"$dynamic")"
    for entry in "${runpath[@]}"; do
      # shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
      [[ $entry == '$ORIGIN' || $entry == '$ORIGIN/'* ]] \
        || fail "${file#"$root"/} has the run path '$entry', not relative to itself"
    done
    while read -r soname; do
      [[ -z ${system_library[$soname]:-} ]] || continue
      found=""
      for entry in "${runpath[@]}"; do
        folder=$(realpath -m "$(dirname "$file")${entry#\$ORIGIN}")
        if [[ ($folder == "$root" || $folder == "$root"/*) && -f $folder/$soname ]]; then
          found=$folder/$soname
          break
        fi
      done
      [[ -n $found ]] || fail "${file#"$root"/} needs $soname, neither in the bundle nor on the system list"
    done < <(sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' <<<"$dynamic")
  done < <(find "$root" -type f -print0)
  ((elf_files > 0)) || fail "no ELF files in the bundle"
  # No folder of the builds, or of the checkout, in any file.
  local leaks
  leaks=$(grep -rlaF -e "$SOURCE" -e "$build" -e "$work" "$root" | sed "s|^$root/||")
  [[ -z $leaks ]] || fail "the bundle names a build folder in: $leaks"
}

# The newest version of the C library and of the C++ library any bundled
# file asks for: what a player's system needs. The README says the same.
expect_newest_versions() { # <unpacked bundle>
  local root=$1 file family newest promised
  local -a needs=()
  while IFS= read -r -d '' file; do
    is_elf "$file" || continue
    mapfile -t -O "${#needs[@]}" needs < <(readelf -VW "$file" | grep -oE 'Name: GLIBC(XX)?_[0-9.]+' | cut -d' ' -f2)
  done < <(find "$root" -type f -print0)
  for family in GLIBC GLIBCXX; do
    newest=$(printf '%s\n' "${needs[@]}" | grep -E "^${family}_[0-9]" | sort -uV | tail -n 1)
    promised=$(sed -n '/^## Shipping Setup in a game.s folder/,/^## /p' "$SOURCE/README.md" \
      | grep -oE "\`${family}_[0-9.]+\`" | head -n 1 | tr -d '`')
    echo "The bundle asks the player's system for $newest at most"
    expect_equal "the newest $family version, as the README gives it" "$newest" "$promised"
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
  expect_self_contained "$game"
  expect_newest_versions "$game"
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

# --- the bundle: running without the machine's Qt -----------------------------

# What the player stored, the keys pressed and what "OK" then saves: shown
# as stored, Up selects 320x200 (from the default 640x480 it would select
# 640x400), Space switches the sound on again and Right moves the slider
# from 8 to 9.
readonly BUNDLE_STORED=$'[Qm]\r\nVideo=1\r\nMute=1\r\nMouseSpeed=8\r\n'
readonly BUNDLE_KEYS=(Up Tab space Tab Right Return)
readonly BUNDLE_SAVED=$'[Qm]\r\nVideo=0\r\nMute=0\r\nMouseSpeed=9\r\nQuality=0\r\nTypeMixing=16\r\n'

# Run inside a new mount namespace: the mounts, then the command. Mounts
# made there are private to it and end with its last process, the program.
#   in_namespace <pid file> <mount function> <its arguments...> -- <command...>
in_namespace() {
  local pid_file=$1 mounts=$2
  shift 2
  local -a arguments=()
  while (($#)) && [[ $1 != -- ]]; do
    arguments+=("$1")
    shift
  done
  shift
  "$mounts" "${arguments[@]}" || exit 125
  echo $$ >"$pid_file"
  exec "$@"
}

# Empty mounts over the machine's Qt: an empty folder over its plugins and
# an empty file over each of its libraries.
hide_machine_qt() { # <Qt libraries> <Qt plugins> <empty file>
  local library
  mount -t tmpfs -o ro,mode=0755 qm-no-qt "$2" || return 1
  for library in "$1"/libQt6*.so.*; do
    [[ ! -f $library || -L $library ]] || mount --bind "$3" "$library" || return 1
  done
}

# /proc for the program to find itself, and the X server's socket folder.
enter_root() { # <root>
  mount -t proc proc "$1/proc" && mount --bind /tmp/.X11-unix "$1/tmp/.X11-unix"
}

# Starts a command in a namespace of its own (as start_setup does, with
# SETUP_PID the time limit's); INNER_PID is the program's own.
start_in_namespace() { # <mount function> <its arguments...> -- <command...>
  local pid_file=$work/namespace.pid
  rm -f "$pid_file"
  timeout -k 2 "$PROGRAM_LIFETIME" unshare --mount --propagation private -- \
    bash -c "$(declare -f in_namespace "$1"); in_namespace \"\$@\"" namespace "$pid_file" "$@" \
    >>"$WORK/program.log" 2>&1 &
  # shellcheck disable=SC2034 # lib.sh's helpers wait for it
  SETUP_PID=$!
  INNER_PID=""
  await_dialog "the bundle's dialog" || return 1
  INNER_PID=$(<"$pid_file")
}

# A player's whole environment, nothing else from this script's:
# PLAYER_ENVIRONMENT for env -i. The session bus is the tests' own (one that
# does not exist, see tests/support/start.sh); the test run's mark goes
# along, so that scripts/test.sh finds the program should it outlive the
# check.
player_environment() { # <home> <runtime folder>
  PLAYER_ENVIRONMENT=(HOME="$1" XDG_RUNTIME_DIR="$2" DISPLAY="$DISPLAY"
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ${QM_TEST_RUN:+QM_TEST_RUN="$QM_TEST_RUN"})
}

# The Qt files a process has mapped: libraries named libQt6* and anything
# under a folder named plugins or under the machine's Qt plugins.
mapped_qt_files() { # <pid>
  awk '{ print $6 }' "/proc/$1/maps" | grep -E '/libQt6[^/]*$|/plugins/' | sort -u
}

bundle_without_machine_qt() {
  local home=$work/bundle-home empty=$work/empty maps
  mkdir -p "$home/runtime" && chmod 0700 "$home/runtime"
  : >"$empty"
  printf '%s' "$BUNDLE_STORED" >"$game/data/Qm.Ini"
  # The hiding works: the program built against the machine's Qt cannot start.
  local hidden
  player_environment "$home" "$home/runtime"
  hidden=$(timeout 30 unshare --mount --propagation private -- \
    bash -c "$(declare -f in_namespace hide_machine_qt); in_namespace \"\$@\"" namespace "$work/control.pid" \
    hide_machine_qt "$QT_LIBRARIES" "$QT_PLUGINS" "$empty" -- \
    env -i "${PLAYER_ENVIRONMENT[@]}" "$build/app/Setup" 2>&1)
  [[ $hidden == *libQt6* ]] || fail "with the machine's Qt hidden, the system build still starts: '$hidden'"

  if start_in_namespace hide_machine_qt "$QT_LIBRARIES" "$QT_PLUGINS" "$empty" -- \
    env -i "${PLAYER_ENVIRONMENT[@]}" "$game/Setup"; then
    maps=$(mapped_qt_files "$INNER_PID")
    [[ $maps == *"$game/$RUNTIME/lib/libQt6Core.so.6"* && $maps == *"$game/$RUNTIME/plugins/platforms/libqxcb.so"* ]] \
      || fail "without the machine's Qt: Setup did not map the bundle's Qt Core and xcb plugin: $maps"
    local outside
    outside=$(grep -v "^$game/$RUNTIME/" <<<"$maps")
    [[ -z $outside ]] || fail "without the machine's Qt: Setup mapped Qt files from outside the bundle: $outside"
    press "${BUNDLE_KEYS[@]}"
    expect_exit_0 "the bundle without the machine's Qt"
    expect_file "the bundle without the machine's Qt" "$game/data/Qm.Ini" "$BUNDLE_SAVED"
  fi
}

# --- the bundle: how it is started -------------------------------------------

# Qt finds the bundle's plugins from the program's folder as /proc/self/exe
# names it, decoded as UTF-8. Started through a link or from a folder with
# blanks in its name, the bundle shows its dialog and saves. Started through
# the dynamic loader (/proc/self/exe names the loader) or from a folder whose
# name is not UTF-8 (its bytes are lost), Qt cannot find them: Setup says so,
# where Qt looked and what Qt reported, and exits with code 1. Qt then also
# looks in the working folder, which is / here.
readonly NO_XCB=$'qt.qpa.plugin: Could not find the Qt platform plugin "xcb" in ""\nThis application failed to start because no Qt platform plugin could be initialized. Reinstalling the application may fix this problem.'

no_plugin_message() { # <the folders Qt looked in>
  printf 'Setup cannot load the Qt platform plugin that connects it to the display; it looked in %s. Qt reported:\n%s' \
    "$1" "$NO_XCB"
}

# Starts the bundle from the root folder with the player's environment.
# Without a message: its dialog shows, and "OK" saves the defaults into the
# game folder's data/. With one: it prints exactly that and exits with 1.
expect_bundle_start() { # <case> <game folder> <message or ""> <command...>
  local name="the bundle started $1" folder=$2 message=$3 said status
  shift 3
  if [[ -z $message ]]; then
    (cd / && exec timeout -k 2 "$PROGRAM_LIFETIME" env -i "${PLAYER_ENVIRONMENT[@]}" "$@") \
      >>"$WORK/program.log" 2>&1 &
    # shellcheck disable=SC2034 # lib.sh's helpers wait for it
    SETUP_PID=$!
    if await_dialog "$name"; then
      press Return
      expect_exit_0 "$name"
      expect_file "$name" "$folder/data/Qm.Ini" "$DEFAULT_FILE"
    fi
    rm -f "$folder/data/Qm.Ini"
  else
    said=$(cd / && timeout -k 2 "$PROGRAM_LIFETIME" env -i "${PLAYER_ENVIRONMENT[@]}" "$@" 2>&1)
    status=$?
    expect_equal "$name: exit code" 1 "$status"
    expect_equal "$name: what it prints" "$message" "$said"
  fi
}

bundle_starts() {
  local home=$work/bundle-home blanks="$work/bundle game with blanks" bytes=$work/bundle-game-$'\xff\xfe'
  local loader loader_folder
  mkdir -p "$blanks/data" "$work/bundle-link" "$home/runtime" && chmod 0700 "$home/runtime"
  tar -xzf "$bundle" -C "$blanks"
  ln -s "$blanks/Setup" "$work/bundle-link/Setup"
  loader=$(readelf -lW "$blanks/Setup" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  loader_folder=$(dirname "$(realpath "$loader")")
  player_environment "$home" "$home/runtime"
  expect_bundle_start "from a folder with blanks in its name" "$blanks" "" "$blanks/Setup"
  expect_bundle_start "through a link" "$blanks" "" "$work/bundle-link/Setup"
  expect_bundle_start "through the dynamic loader" "$blanks" \
    "$(no_plugin_message "$loader_folder/$RUNTIME/plugins/platforms, $loader_folder/platforms")" \
    "$loader" "$blanks/Setup"
  mv "$blanks" "$bytes"
  expect_bundle_start "from a folder whose name is not UTF-8" "$bytes" \
    "$(no_plugin_message "/$RUNTIME/plugins/platforms, /platforms")" "$bytes/Setup"
}

# --- the bundle: on another Debian release ------------------------------------

# Processes whose root is inside the folder: none may outlive a check.
processes_rooted_in() { # <folder>
  local link root
  for link in /proc/[0-9]*/root; do
    root=$(readlink "$link" 2>/dev/null) || continue
    [[ $root == "$1" || $root == "$1"/* ]] && echo "${link//[^0-9]/}"
  done
}

bundle_on_other_release() {
  local root=$other_root
  [[ -n $debootstrap_pid ]] || return
  if ! wait "$debootstrap_pid"; then
    debootstrap_pid=""
    tail -n 30 "$work/debootstrap.log" >&2
    fail "debootstrap of Debian $OTHER_RELEASE failed"
    return
  fi
  debootstrap_pid=""
  local qt_packages
  qt_packages=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | grep -iE '^(lib)?qt' | tr '\n' ' ')
  [[ -z $qt_packages ]] || fail "the Debian $OTHER_RELEASE root holds Qt packages: $qt_packages"
  [[ -z $(find "$root" -name 'libQt*' -print -quit) ]] || fail "the Debian $OTHER_RELEASE root holds Qt libraries"

  local home=/home/player
  mkdir -p "$root/game/data" "$root$home/runtime" "$root/tmp/.X11-unix"
  chmod 0700 "$root$home/runtime"
  tar -xzf "$bundle" -C "$root/game"
  printf '%s' "$BUNDLE_STORED" >"$root/game/data/Qm.Ini"
  player_environment "$home" "$home/runtime"
  if start_in_namespace enter_root "$root" -- \
    chroot "$root" /usr/bin/env -i "${PLAYER_ENVIRONMENT[@]}" /game/Setup; then
    press "${BUNDLE_KEYS[@]}"
    expect_exit_0 "the bundle on Debian $OTHER_RELEASE"
    expect_file "the bundle on Debian $OTHER_RELEASE" "$root/game/data/Qm.Ini" "$BUNDLE_SAVED"
  fi
  local left
  left=$(processes_rooted_in "$root" | tr '\n' ' ')
  if [[ -n $left ]]; then
    fail "processes left in the Debian $OTHER_RELEASE root: $left"
    # shellcheck disable=SC2086 # the list of PIDs
    kill -KILL $left 2>/dev/null
  fi
  # Nothing is mounted there (see mounts_in), so nothing outside goes with it.
  [[ -n $(mounts_in "$root") ]] || rm -rf "$root"
}

if [[ -n $bundle ]]; then
  if start_virtual_display 1024x768; then
    bundle_without_machine_qt
    bundle_starts
    bundle_on_other_release
    stop_virtual_display
  else
    fail "no virtual display for the bundle"
  fi
  left=$(mounts_in "$WORK" | tr '\n' ' ')
  [[ -z $left ]] || fail "mounts left behind: $left"
fi

# --- installed ----------------------------------------------------------------

# What the player of the group saves: the sound switched off.
readonly SAVED=$'[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=5\r\n'

# The group of an administrator's own rule for the settings folder: one
# that Debian has, other than the package's.
readonly RULE_GROUP=users

# A player of the group saves through the data link; one outside it can
# neither open nor lock the settings folder, gets the error box, and the file
# stays.
players_save() {
  local settings=$VARDIR/Qm.Ini
  expect_closed_to "the settings folder" sys "$VARDIR"
  start_virtual_display 1024x768 || { fail "no virtual display"; return; }
  if start_setup_as nobody --groups="$DATA_GROUP" "$GAME/Setup"; then
    press Tab space                       # "Sound off"
    press Return
    expect_exit_0 "a player of $DATA_GROUP"
    expect_file "the save of a player of $DATA_GROUP" "$settings" "$SAVED"
    expect_equal "the file the player made" "nobody $DATA_GROUP 664" "$(stat -c '%U %G %a' "$settings")"
  fi
  if start_setup_as sys --clear-groups "$GAME/Setup"; then
    press Tab space
    press Return
    dismiss_error_box "a player outside $DATA_GROUP"
    press Escape
    expect_exit_0 "a player outside $DATA_GROUP"
    expect_file "after the refused save" "$settings" "$SAVED"
    expect_listing "after the refused save" "$VARDIR" Qm.Ini
  fi
  stop_virtual_display
}

# The settings folder is closed to others from the moment the postinst
# makes it: a user outside the group, trying all along, never opens it.
source "$scripts/../tests/install/watcher.sh"
if ! never_opened_during "$VARDIR during dpkg -i" "$VARDIR" "$work/dpkg.log" dpkg -i "$deb"; then
  cat "$work/dpkg.log" >&2
  installed_here=yes
  fail "dpkg -i failed"
else
  installed_here=yes
  [[ -x $GAME/Setup ]] || fail "no program at $GAME/Setup"
  writable=$(find "$GAME" -type d -perm /022 | tr '\n' ' ')
  [[ -z $writable ]] || fail "folders under $GAME that others than root may write: $writable"
  expect_equal "$GAME/data" "symbolic link root:root -> $VARDIR" \
    "$(stat -c '%F %U:%G' "$GAME/data") -> $(readlink "$GAME/data")"
  expect_equal "$VARDIR" "directory root:$DATA_GROUP 2770" "$(stat -c '%F %U:%G %a' "$VARDIR" 2>&1)"
  expect_equal "the group rule of $VARDIR" "root $DATA_GROUP 2770 $VARDIR" \
    "$(dpkg-statoverride --list "$VARDIR")"
  players_save
  grep -qx "Exec=\"$GAME/Setup\"" "$ENTRY" || fail "$ENTRY does not start $GAME/Setup"
  desktop-file-validate "$ENTRY" || fail "$ENTRY is not valid"
  for size in "${ICON_SIZES[@]}"; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/quellmoor-setup.png
    [[ $(identify -format '%wx%h' "$icon" 2>/dev/null) == "${size}x${size}" ]] \
      || fail "no ${size}x${size} icon at $icon"
  done
  [[ -f $DOC/copyright && -f $DOC/changelog.gz ]] || fail "no copyright file or changelog in $DOC"
  man_output=$(MANWIDTH=80 man -l "$MANPAGE" 2>&1 | grep -c "$VARDIR/Qm.Ini")
  ((man_output > 0)) || fail "man -l $MANPAGE does not show $VARDIR/Qm.Ini"

  # Purging takes the package and the group rule away; the saved settings
  # stay, and nothing else.
  if dpkg --purge "$PACKAGE" >"$work/purge.log" 2>&1; then
    installed_here=""
    for path in "$GAME" "$ENTRY" "$DOC" "$MANPAGE" "$METAINFO" \
      /usr/share/icons/hicolor/32x32/apps/quellmoor-setup.png; do
      [[ ! -e $path && ! -L $path ]] || fail "$path is still there after dpkg --purge"
    done
    expect_file "the settings after dpkg --purge" "$VARDIR/Qm.Ini" "$SAVED"
    expect_listing "$VARDIR after dpkg --purge" "$VARDIR" Qm.Ini
    dpkg-statoverride --list "$VARDIR" >/dev/null && fail "the group rule of $VARDIR is left over"
    # Once the players' file is gone too, a purge leaves no folder behind.
    rm "$VARDIR/Qm.Ini"
    dpkg -i "$deb" >"$work/dpkg.log" 2>&1 && dpkg --purge "$PACKAGE" >"$work/purge.log" 2>&1 \
      || { cat "$work/dpkg.log" "$work/purge.log" >&2; fail "a second install and purge failed"; }
    [[ ! -e $VARDIR ]] || fail "$VARDIR is left over after purging without saved settings"
    # The administrator's own rule for the folder wins: the postinst makes
    # it with that rule's rights, closed to others until then too.
    dpkg-statoverride --add root "$RULE_GROUP" 2750 "$VARDIR" && rule_here=yes
    installed_here=yes
    if never_opened_during "$VARDIR during dpkg -i, with the administrator's rule" "$VARDIR" \
      "$work/dpkg.log" dpkg -i "$deb"; then
      expect_equal "$VARDIR with the administrator's rule" "directory root:$RULE_GROUP 2750" \
        "$(stat -c '%F %U:%G %a' "$VARDIR" 2>&1)"
    else
      cat "$work/dpkg.log" >&2
      fail "dpkg -i with the administrator's rule for $VARDIR failed"
    fi
    dpkg --purge "$PACKAGE" >"$work/purge.log" 2>&1 && installed_here="" \
      || { cat "$work/purge.log" >&2; fail "the purge after the administrator's rule failed"; }
    [[ ! -e $VARDIR ]] || fail "$VARDIR is left over after the purge with the administrator's rule"
    if dpkg-statoverride --list "$VARDIR" >/dev/null; then
      fail "the administrator's rule for $VARDIR is left over after the purge"
    else
      rule_here=""
    fi
    [[ -z $made_var_parent || ! -e ${VARDIR%/*} ]] || fail "${VARDIR%/*} is left over after dpkg --purge"
  else
    cat "$work/purge.log" >&2
    fail "dpkg --purge failed"
  fi
fi

finish "package check"
