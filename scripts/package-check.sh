#!/usr/bin/env bash
# Builds the Debian package from a build folder, checks it with lintian, then
# installs it with dpkg, looks at what it put on the machine and purges it
# again. Needs root (dpkg -i); run once per test run by scripts/test.sh.
#   package-check.sh <build dir>
set -uo pipefail

build=$(realpath "$1")
readonly PACKAGE=quellmoor-setup
readonly GAME=/usr/games/quellmoor
readonly ENTRY=/usr/share/applications/quellmoor-setup.desktop
readonly DOC=/usr/share/doc/quellmoor-setup
readonly ICON_SIZES=(32 48 64 128 256)
readonly DATA_GROUP=$(sed -n 's/^QM_DATA_GROUP:[A-Z]*=//p' "$build/CMakeCache.txt")

work=$(mktemp -d)
installed_here=""
source "$(dirname "$0")/../tests/support/checks.sh"

cleanup() {
  if [[ -n "$installed_here" ]]; then
    dpkg --purge "$PACKAGE" >/dev/null 2>&1 || true
    rm -rf "$GAME"   # it did not exist before (checked below): only the test's settings
  fi
  rm -rf "$work"
}
trap cleanup EXIT

if [[ $(id -u) -ne 0 ]]; then
  echo "package-check.sh installs a package: run it as root." >&2
  exit 1
fi
if dpkg-query -W -f='${Status}' "$PACKAGE" 2>/dev/null | grep -q installed; then
  echo "$PACKAGE is already installed on this machine; not touching it." >&2
  exit 1
fi
if [[ -e $GAME ]]; then
  echo "$GAME exists (a game's settings may be there); not touching it." >&2
  exit 1
fi

# --- the package --------------------------------------------------------------

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
deb=$(find "$work" -maxdepth 1 -name "${PACKAGE}_*.deb" | head -n 1)
[[ -n "$deb" ]] || { echo "FAIL: cpack made no ${PACKAGE}_*.deb" >&2; exit 1; }
echo "Built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Section) == games ]] || fail "Section is '$(field Section)', not games"
[[ $(field Recommends) == qt6-wayland ]] || fail "Recommends is '$(field Recommends)'"
[[ $(field Depends) == *libqt6widgets6* ]] || fail "Depends '$(field Depends)' lacks libqt6widgets6"
[[ -n $(field Description | sed -n 2p) ]] || fail "the description has no long text"

# The binary is stripped.
mkdir "$work/content"
dpkg-deb -x "$deb" "$work/content"
file "$work/content$GAME/Setup" | grep -q ', stripped' || fail "$GAME/Setup is not stripped"

# lintian: no errors; its warnings and notes are shown.
lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
((lintian_status == 0)) || fail "lintian reports errors"

# --- installed ----------------------------------------------------------------

if ! dpkg -i "$deb" >"$work/dpkg.log" 2>&1; then
  cat "$work/dpkg.log" >&2
  installed_here=yes
  fail "dpkg -i failed"
else
  installed_here=yes
  [[ -x $GAME/Setup ]] || fail "no program at $GAME/Setup"
  [[ $(stat -c '%U:%G %a' "$GAME/data" 2>/dev/null) == "root:$DATA_GROUP 2775" ]] \
    || fail "$GAME/data is '$(stat -c '%U:%G %a' "$GAME/data" 2>&1)', not root:$DATA_GROUP 2775"
  # A member of the group saves settings there; anybody else may not.
  as_user() { setpriv --reuid=nobody --regid=nogroup "$@"; }
  as_user --groups="$DATA_GROUP" sh -c 'echo "[Qm]" >"$1"' - "$GAME/data/Qm.Ini" 2>/dev/null \
    || fail "a member of $DATA_GROUP cannot create a file in $GAME/data"
  [[ $(stat -c %G "$GAME/data/Qm.Ini" 2>/dev/null) == "$DATA_GROUP" ]] \
    || fail "a file saved in $GAME/data does not take the group $DATA_GROUP"
  as_user --clear-groups touch "$GAME/data/other" 2>/dev/null \
    && fail "a user outside $DATA_GROUP can write into $GAME/data"
  grep -qx "Exec=\"$GAME/Setup\"" "$ENTRY" || fail "$ENTRY does not start $GAME/Setup"
  desktop-file-validate "$ENTRY" || fail "$ENTRY is not valid"
  for size in "${ICON_SIZES[@]}"; do
    icon=/usr/share/icons/hicolor/${size}x${size}/apps/quellmoor-setup.png
    [[ $(identify -format '%wx%h' "$icon" 2>/dev/null) == "${size}x${size}" ]] \
      || fail "no ${size}x${size} icon at $icon"
  done
  [[ -f $DOC/copyright && -f $DOC/changelog.gz ]] || fail "no copyright file or changelog in $DOC"

  # Purging takes the package and the group rule away; the saved settings
  # stay, and nothing else.
  if dpkg --purge "$PACKAGE" >"$work/purge.log" 2>&1; then
    installed_here=""
    for path in "$GAME/Setup" "$ENTRY" "$DOC" /usr/share/icons/hicolor/32x32/apps/quellmoor-setup.png; do
      [[ ! -e $path ]] || fail "$path is still there after dpkg --purge"
    done
    [[ $(cat "$GAME/data/Qm.Ini" 2>/dev/null) == "[Qm]" ]] || fail "dpkg --purge did not keep the saved settings"
    left=$(find "$GAME" -mindepth 1 2>/dev/null | sort | tr '\n' ' ')
    [[ $left == "$GAME/data $GAME/data/Qm.Ini " ]] || fail "after dpkg --purge $GAME holds: $left"
    rm -rf "$GAME"
    dpkg-statoverride --list "$GAME/data" >/dev/null && fail "the group rule of $GAME/data is left over"
  else
    cat "$work/purge.log" >&2
    fail "dpkg --purge failed"
  fi
fi

finish "package check"
