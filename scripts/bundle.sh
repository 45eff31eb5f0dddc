#!/usr/bin/env bash
# Makes the bundle for a game's folder: one archive that unpacks into the
# game's folder, beside its data/ folder, and runs there without Qt on the
# player's system:
#   Setup                                  the program, with qt.conf built in
#   quellmoor-setup-runtime/lib/           Qt and every library it needs that
#                                          is not on the system list
#   quellmoor-setup-runtime/plugins/       the X11 (xcb) and Wayland platform
#                                          plugins, the Wayland shell and
#                                          decoration plugins, and the
#                                          Wayland EGL client buffer
#                                          integration, without which Qt
#                                          draws no frame on Wayland
#   quellmoor-setup-runtime/pad/           the pad module, which takes the
#                                          system's SDL2 (none: no pad)
#   quellmoor-setup-runtime/fonts/         Liberation Sans, which has Arial's
#                                          metrics, for machines without such
#                                          a font (Setup knows its name)
#   quellmoor-setup-runtime/licences/      the copyright file of every package
#                                          a file comes from, the licence
#                                          texts they name, and index.txt:
#                                          which file, which package, which
#                                          version
# Every library and plugin finds the others through its own run path,
# relative to itself ($ORIGIN, set with patchelf); the libraries named in
# packaging/bundle/system-libraries stay the player's (docs/bundle.md says why).
# Files are taken from this machine's Debian packages, as the build uses them.
#
# The archive is the same from every build of a commit: names sorted, owners
# root, every time SOURCE_DATE_EPOCH (the last commit's time unless set), and
# its own modes whatever the builder's umask: folders and Setup rwxr-xr-x,
# the other files rw-r--r--, so that every player may run it and nobody but
# its owner may change it.
#
#   bundle.sh [build folder [output folder]]
# Builds what it needs in the build folder (default: the "default" preset,
# configured when missing), which has to be a release build (hardened);
# writes quellmoor-setup-<version>-linux-x86_64.tar.gz into the output folder
# (default: build/bundle) and prints its path as the last line.
set -euo pipefail

source "$(dirname "$0")/shipping-lib.sh"
source_dir=$SHIPPING_SOURCE
readonly PLUGINS=(platforms/libqxcb.so platforms/libqwayland-generic.so
  wayland-graphics-integration-client/libqt-plugin-wayland-egl.so)
readonly ARIAL_METRICS_FONT=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf
readonly PLUGIN_FOLDERS=(wayland-shell-integration wayland-decoration-client)

die() {
  echo "bundle.sh: $*" >&2
  exit 1
}

if (($# == 0)); then
  (cd "$source_dir" && cmake --preset default >/dev/null)
fi
build=$(realpath "${1:-$source_dir/build/default}")
out=$(realpath -m "${2:-$source_dir/build/bundle}")
[[ -f $build/CMakeCache.txt ]] || die "$build is no configured build folder (cmake --preset default)"
build_type=$(cache_value "$build" CMAKE_BUILD_TYPE)
case $build_type in
  Release | RelWithDebInfo | MinSizeRel) ;;
  *) die "$build is a '$build_type' build; the bundle ships, so it is made from a release build (hardened)" ;;
esac
[[ $(dpkg --print-architecture) == amd64 ]] || die "the bundle is made for x86_64 (amd64) only"
cmake --build "$build" --target qm_bundle_setup qm_pad >&2

version=$(bundle_value "$build" version)
runtime=$(bundle_value "$build" runtime)
setup=$(bundle_value "$build" setup)
pad_module=$(bundle_value "$build" pad_module)
qt_plugins=$(bundle_value "$build" qt_plugins)
default_source_date_epoch "$source_dir"
read_system_list

# Where this machine's loader finds each library (its cache, 64-bit only).
declare -A machine_library=()
while read -r soname path; do
  [[ -n ${machine_library[$soname]:-} ]] || machine_library[$soname]=$path
done < <(ldconfig -p | awk '/\(libc6,x86-64[,)]/ { print $1, $NF }')

needed() { # <ELF file>: its NEEDED entries, one a line
  readelf -dW "$1" | dynamic_entries NEEDED
}

stage=$out/stage
rm -rf "$stage"
mkdir -p "$stage/$runtime/lib" "$stage/$runtime/plugins" "$stage/$runtime/licences"
install -m 0755 "$setup" "$stage/Setup"
strip "$stage/Setup"
# The program's own pad module; the SDL it needs is the system's.
install -D -m 0644 "$pad_module" "$stage/$runtime/pad/libqm-pad.so"
strip "$stage/$runtime/pad/libqm-pad.so"

# bundled file (relative to the runtime folder) -> the file on this machine
declare -A origin=()
queue=("$stage/Setup" "$stage/$runtime/pad/libqm-pad.so")
for plugin in "${PLUGINS[@]}"; do
  [[ -f $qt_plugins/$plugin ]] || die "no $qt_plugins/$plugin (is qt6-wayland installed?)"
  origin[plugins/$plugin]=$qt_plugins/$plugin
done
for folder in "${PLUGIN_FOLDERS[@]}"; do
  found=("$qt_plugins/$folder"/*.so)
  [[ -f ${found[0]} ]] || die "no plugins in $qt_plugins/$folder (is qt6-wayland installed?)"
  for plugin in "${found[@]}"; do
    origin[plugins/$folder/${plugin##*/}]=$plugin
  done
done
for file in "${!origin[@]}"; do
  mkdir -p "$stage/$runtime/${file%/*}"
  install -m 0644 "${origin[$file]}" "$stage/$runtime/$file"
  queue+=("$stage/$runtime/$file")
done

# Every library the program and the plugins need, and what those need in
# turn, that is not the system's.
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r soname; do
    [[ -z ${SYSTEM_LIBRARY[$soname]:-} && -z ${origin[lib/$soname]:-} ]] || continue
    path=${machine_library[$soname]:-}
    [[ -n $path ]] || die "$soname, which ${file#"$stage"/} needs, is not on this machine"
    origin[lib/$soname]=$path
    install -m 0644 "$path" "$stage/$runtime/lib/$soname"
    queue+=("$stage/$runtime/lib/$soname")
  done < <(needed "$file")
done

# Run paths: a file that needs a bundled library finds it beside itself
# (lib/) or two folders up (plugins/<kind>/); no other run path is kept.
# shellcheck disable=SC2016 # $ORIGIN is the loader's, not the shell's
for file in "${!origin[@]}"; do
  target=$stage/$runtime/$file
  own=""
  while read -r soname; do
    [[ -n ${SYSTEM_LIBRARY[$soname]:-} ]] || own=yes
  done < <(needed "$target")
  if [[ -n $own && $file == lib/* ]]; then
    patchelf --set-rpath '$ORIGIN' "$target"
  elif [[ -n $own ]]; then
    patchelf --set-rpath '$ORIGIN/../../lib' "$target"
  elif [[ $(readelf -d "$target") =~ \((RUNPATH|RPATH)\) ]]; then
    patchelf --remove-rpath "$target"
  fi
done

# The font, which is no ELF file: it goes in after the run paths are set.
[[ -f $ARIAL_METRICS_FONT ]] || die "no $ARIAL_METRICS_FONT (is fonts-liberation2 installed?)"
origin[fonts/LiberationSans-Regular.ttf]=$ARIAL_METRICS_FONT
install -D -m 0644 "$ARIAL_METRICS_FONT" "$stage/$runtime/fonts/LiberationSans-Regular.ttf"

# --- licences -----------------------------------------------------------------

# The package that installed a file of this machine. With /lib a link to
# /usr/lib, dpkg may know the file under either name.
package_of() { # <file>
  local real candidate
  real=$(dirname "$1")/$(basename "$(readlink -f "$1")")
  for candidate in "$real" "/usr${real#/usr}" "${real#/usr}"; do
    dpkg-query -S "$candidate" 2>/dev/null | sed -n '1s/: .*//p' | grep . && return 0
  done
  die "no package installed $1"
}

licences=$stage/$runtime/licences
index=$licences/index.txt
declare -A packages=()
rows=()
for file in "${!origin[@]}"; do
  package=$(package_of "${origin[$file]}")
  name=${package%%:*}
  read -r version_of source source_version < <(dpkg-query -W \
    -f='${Version} ${source:Package} ${source:Version}\n' "$package")
  rows+=("$file $name $version_of $source $source_version")
  if [[ -z ${packages[$name]:-} ]]; then
    packages[$name]=yes
    [[ -f /usr/share/doc/$name/copyright ]] || die "$name has no /usr/share/doc/$name/copyright"
    mkdir "$licences/$name"
    install -m 0644 "/usr/share/doc/$name/copyright" "$licences/$name/copyright"
  fi
done
mkdir "$licences/quellmoor-setup"
install -m 0644 "$source_dir/packaging/copyright" "$licences/quellmoor-setup/copyright"

# The licence texts the copyright files name from Debian's common licences;
# the LGPL's terms are additions to the GPL's, which comes with it.
mapfile -t common < <(grep -ohE '/usr/share/common-licenses/[A-Za-z0-9.+-]+' "$licences"/*/copyright \
  | sed 's|.*/||; s/\.$//' | sort -u)
if [[ " ${common[*]} " == *" LGPL-3 "* ]]; then
  common+=(GPL-3)
fi
mkdir "$licences/common-licenses"
for text in $(printf '%s\n' "${common[@]}" | sort -u); do
  [[ -f /usr/share/common-licenses/$text ]] || die "no /usr/share/common-licenses/$text"
  install -m 0644 "$(readlink -f "/usr/share/common-licenses/$text")" "$licences/common-licenses/$text"
done

{
  . /etc/os-release
  echo "Quellmoor Setup $version for a game's folder: where the files in"
  echo "$runtime/ come from. Each file is taken unchanged from a package of"
  echo "$PRETTY_NAME for $(dpkg --print-architecture), except that its run path"
  echo "was set to find the others beside it. <package>/copyright is that"
  echo "package's copyright and licence file; common-licenses/ holds the licence"
  echo "texts they refer to; quellmoor-setup/copyright the program's own terms."
  echo "The source of every package is Debian's source package of the version"
  echo "given (apt-get source <source>=<version>, or Debian's snapshot archive)."
  echo
  printf '%-60s %-28s %-20s %-20s %s\n' file package version source "source version"
  printf '%s\n' "${rows[@]}" | LC_ALL=C sort | while read -r file name version_of source source_version; do
    printf '%-60s %-28s %-20s %-20s %s\n' "$file" "$name" "$version_of" "$source" "$source_version"
  done
} >"$index"

# --- the archive --------------------------------------------------------------

archive=$out/quellmoor-setup-$version-linux-x86_64.tar.gz
LC_ALL=C tar --create --format=gnu --sort=name --mtime="@$SOURCE_DATE_EPOCH" \
  --owner=0 --group=0 --numeric-owner --mode='u+rwX,go+rX,go-w' \
  --directory="$stage" Setup "$runtime" | gzip -n >"$archive.part"
mv "$archive.part" "$archive"
echo "$archive"
