#!/usr/bin/env bash
# Builds the Debian package from a build folder under umask 000, checks it
# with lintian and appstreamcli and for Debian's hardening, builds it a
# second time in a fresh build folder under umask 022 and compares the two
# byte for byte, then installs it with dpkg, looks at what it put on the
# machine (the command on the PATH among it), lets players save through the
# installed dialog, shows it with no fonts but DejaVu and its dependency's,
# and purges it again, also where /var/games was there before it. Needs root (dpkg -i); run once
# per test run by scripts/test.sh, after scripts/bundle-check.sh, whose
# second build it uses.
#   package-check.sh <build dir> [second build dir]
# The second build goes into the folder given (a later call with the same
# folder only checks that it is up to date), or into the scratch folder.
set -uo pipefail

if (($# < 1 || $# > 2)); then
  echo "usage: $0 <build dir> [second build dir]" >&2
  exit 2
fi
build=$(realpath "$1")
scripts=$(realpath "$(dirname "$0")")
readonly PACKAGE=quellmoor-setup
readonly GAME=/usr/games/quellmoor
readonly ENTRY=/usr/share/applications/quellmoor-setup.desktop
readonly DOC=/usr/share/doc/quellmoor-setup
readonly MANPAGE=/usr/share/man/man6/quellmoor-setup.6.gz
readonly METAINFO=/usr/share/metainfo/org.quellmoor.Setup.metainfo.xml
readonly ICON_SIZES=(32 48 64 128 256)
readonly COMMAND=/usr/games/quellmoor-setup
readonly PAD_MODULE=/usr/lib/quellmoor-setup/libqm-pad.so
# Where the postinst notes the folders it made.
readonly STATE=/var/lib/quellmoor-setup
# A player's PATH on Debian, /usr/games among it.
readonly PLAYER_PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games

if [[ $(id -u) -ne 0 ]]; then
  echo "package-check.sh installs a package: run it as root." >&2
  exit 1
fi
# The real dialog on a virtual X screen, with the end-to-end tests' helpers
# (which bring fail, expect_equal and finish).
source "$scripts/../tests/e2e/lib.sh" "$GAME/Setup" "$scripts/virtual-display.sh"
source "$scripts/shipping-lib.sh"
readonly DATA_GROUP=$(cache_value "$build" QM_DATA_GROUP)
readonly VARDIR=$(cache_value "$build" QM_VAR_DATA_DIR)
default_source_date_epoch "$(cache_value "$build" CMAKE_HOME_DIRECTORY)" || exit 1
work=$WORK/package
mkdir "$work"
second=$(realpath -m "${2:-$work/second-build}")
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
for path in "$GAME" "$VARDIR" "$STATE"; do
  if [[ -e $path || -L $path ]]; then
    echo "$path exists (a game's settings may be there); not touching it." >&2
    exit 1
  fi
done
[[ -d ${VARDIR%/*} ]] || made_var_parent=yes
at_exit remove_package

# --- the package --------------------------------------------------------------

# Packs a build folder into a folder of its own; prints the package's path.
pack() { # <build dir> <output dir>
  if ! cpack --config "$1/CPackConfig.cmake" -G DEB -B "$2" >"$2.log" 2>&1; then
    cat "$2.log" >&2
    return 1
  fi
  find "$2" -maxdepth 1 -name "${PACKAGE}_*.deb" | head -n 1
}

# Under umask 000: the package's folders and files have their own modes.
deb=$(umask 000 && pack "$build" "$work/first")
[[ -n "$deb" ]] || { fail "cpack made no ${PACKAGE}_*.deb from $build"; finish "package check"; }
echo "Built $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Section) == games ]] || fail "Section is '$(field Section)', not games"
[[ $(field Recommends) == qt6-wayland ]] || fail "Recommends is '$(field Recommends)'"
[[ $(field Depends) == *libqt6widgets6* ]] || fail "Depends '$(field Depends)' lacks libqt6widgets6"
# The pad module's SDL, found from the module by the build's shared-library
# dependencies.
[[ $(field Depends) == *libsdl2-2.0-0* ]] || fail "Depends '$(field Depends)' lacks libsdl2-2.0-0"
readonly ARIAL_METRICS_FONTS="fonts-liberation2 | fonts-liberation | fonts-croscore"
[[ $(field Depends) == *"$ARIAL_METRICS_FONTS"* ]] || fail "Depends '$(field Depends)' lacks $ARIAL_METRICS_FONTS"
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
  zcat "$page" | grep -q '^\.B quellmoor\\-setup$' || fail "$MANPAGE: no synopsis of the command quellmoor-setup"
fi

# lintian: no errors, no warnings; its notes are shown.
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
((lintian_status == 0)) || fail "lintian reports errors or warnings"

# --- hardened -----------------------------------------------------------------

expect_hardened "$GAME/Setup in the package" "$content$GAME/Setup"
for tag in hardening-no-bindnow hardening-no-fortify-functions hardening-no-relro hardening-no-pie; do
  grep -q "$tag" "$work/lintian.log" && fail "lintian notes $tag"
done

# --- a second build of the same commit gives the same package -----------------

if ! second_build "$build" "$second"; then
  fail "the second build failed"
else
  again=$(umask 022 && pack "$second" "$work/second")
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
  # The player types the command on the PATH.
  if start_setup_as nobody --groups="$DATA_GROUP" env PATH="$PLAYER_PATH" quellmoor-setup; then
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
  installed_fonts
  stop_virtual_display
}

# The dialog is laid out for Arial's metrics, and the package depends on a
# font that has them. With no fonts but DejaVu and the package's dependency
# (the first of its alternatives installed here), the installed dialog is
# the built program's with Liberation Sans, pixel for pixel.
installed_fonts() {
  local alternative font="" liberation dependency
  for alternative in ${ARIAL_METRICS_FONTS//|/ }; do
    dpkg-query -W -f='${Status}' "$alternative" 2>/dev/null | grep -q 'ok installed' && font=$alternative && break
  done
  [[ -n $font ]] || { fail "none of $ARIAL_METRICS_FONTS is installed"; return; }
  # shellcheck disable=SC2046 # a folder a word
  liberation=$(fontconfig_with liberation $(font_folders_of fonts-dejavu-core fonts-liberation2))
  # shellcheck disable=SC2046
  dependency=$(fontconfig_with dependency $(font_folders_of fonts-dejavu-core "$font"))
  # The built program in a game folder of its own that holds what the
  # installed one reads: the players' save.
  local game=$work/fonts-game
  mkdir -p "$game/data"
  cp "$build/app/Setup" "$game/Setup"
  printf '%s' "$SAVED" >"$game/data/Qm.Ini"
  picture_with_fonts "$work/fonts-designed.png" "$liberation" "the built program with Liberation Sans" \
    "$game/Setup" || return
  picture_with_fonts "$work/fonts-installed.png" "$dependency" "the installed program with DejaVu and $font" \
    "$GAME/Setup" || return
  [[ $(pixels_differing "$work/fonts-designed.png" "$work/fonts-installed.png") == 0 ]] \
    || fail "with no fonts but DejaVu and $font, the installed dialog differs from its design"
}

# Installs the package and purges it again.
install_and_purge() { # <case>
  if dpkg -i "$deb" >"$work/dpkg.log" 2>&1 && dpkg --purge "$PACKAGE" >"$work/purge.log" 2>&1; then
    installed_here=""
  else
    installed_here=yes
    cat "$work/dpkg.log" "$work/purge.log" >&2
    fail "$1: the install or the purge failed"
  fi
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
  [[ -f $PAD_MODULE && $(stat -c '%U %a' "$PAD_MODULE") == "root 644" ]] \
    || fail "no pad module, root's and 0644, at $PAD_MODULE"
  writable=$(find "$GAME" -type d -perm /022 | tr '\n' ' ')
  [[ -z $writable ]] || fail "folders under $GAME that others than root may write: $writable"
  expect_equal "$COMMAND" "symbolic link root:root -> quellmoor/Setup" \
    "$(stat -c '%F %U:%G' "$COMMAND") -> $(readlink "$COMMAND")"
  # The postinst says once, when it sets the folder up, who may save there;
  # installing the same package again does not say it again.
  grep -qx "Players may save the game's settings once they belong to the group $DATA_GROUP: adduser NAME $DATA_GROUP" \
    "$work/dpkg.log" || fail "dpkg -i did not say who may save: $(cat "$work/dpkg.log")"
  dpkg -i "$deb" >"$work/again.log" 2>&1 || { cat "$work/again.log" >&2; fail "installing again failed"; }
  ! grep -q "adduser" "$work/again.log" || fail "installing again said again who may save"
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
    for path in "$GAME" "$COMMAND" "$PAD_MODULE" "$STATE" "$ENTRY" "$DOC" "$MANPAGE" "$METAINFO" \
      /usr/share/icons/hicolor/32x32/apps/quellmoor-setup.png; do
      [[ ! -e $path && ! -L $path ]] || fail "$path is still there after dpkg --purge"
    done
    expect_file "the settings after dpkg --purge" "$VARDIR/Qm.Ini" "$SAVED"
    expect_listing "$VARDIR after dpkg --purge" "$VARDIR" Qm.Ini
    dpkg-statoverride --list "$VARDIR" >/dev/null && fail "the group rule of $VARDIR is left over"
    # A folder that was there before the install is not the package's: the
    # purge leaves it, empty or not.
    rm "$VARDIR/Qm.Ini"
    install_and_purge "an install over the players' folder"
    [[ -d $VARDIR ]] || fail "the purge removed $VARDIR, which was there before the install"
    rmdir "$VARDIR"
    [[ -z $made_var_parent ]] || rmdir "${VARDIR%/*}"
    # The folders the install made (the settings folder, and above it
    # /var/games where that was missing) go with the purge.
    install_and_purge "an install that makes the folders"
    [[ ! -e $VARDIR ]] || fail "$VARDIR is left over after purging without saved settings"
    [[ -z $made_var_parent || ! -e ${VARDIR%/*} ]] || fail "${VARDIR%/*} is left over after dpkg --purge"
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
    # A /var/games an administrator made before the install stays.
    if [[ -n $made_var_parent ]]; then
      mkdir "${VARDIR%/*}"
      install_and_purge "an install under the administrator's ${VARDIR%/*}"
      [[ -d ${VARDIR%/*} ]] || fail "the purge removed ${VARDIR%/*}, which the administrator had made"
      [[ ! -e $VARDIR ]] || fail "$VARDIR is left over after the purge under the administrator's ${VARDIR%/*}"
      rmdir "${VARDIR%/*}"
    fi
  else
    cat "$work/purge.log" >&2
    fail "dpkg --purge failed"
  fi
fi

finish "package check"
