#!/usr/bin/env bash
# `cmake --install` puts the program on a desktop: the executable in the game's
# folder beside an empty data/ folder, a desktop entry that starts it, and its
# icons under the hicolor theme. Under prefixes with blanks and other
# characters a shell or the entry's format reserves, the entry stays valid and
# `gio launch` opens the dialog from it, with the window class the entry names.
#   install.sh <build dir> <scripts/virtual-display.sh>
source "$(dirname "$0")/../support/start.sh"
build=$1
source "$2"
use_x11
launched=""
at_exit stop_virtual_display
at_exit '[[ -z "$launched" ]] || kill "$launched" 2>/dev/null'

readonly ICON_SIZES=(32 48 64 128 256)
# GLib looks for the program before it turns %% back into %, so a folder
# with a percent sign installs a valid entry that gio cannot launch; no
# prefix here has one (nor a backslash, which CMake takes for a separator).
readonly PREFIXES=(plain "my games" 'odd $HOME "quoted" `x`')

# The entry's value of a key.
entry_value() { # <entry> <key>
  sed -n "s/^$2=//p" "$1"
}

# Opens the dialog from the entry with gio launch; checks the window and the
# process behind it, then leaves with Esc.
launch() { # <entry> <installed program>
  local window pid class
  (cd / && timeout 20 gio launch "$1") >>"$WORK/gio.log" 2>&1 || fail "gio launch $1 failed: $(cat "$WORK/gio.log")"
  window=$(timeout 20 xdotool search --sync --onlyvisible --name "^$DIALOG_NAME\$" 2>/dev/null | head -n 1)
  if [[ -z "$window" ]]; then
    fail "gio launch opened no dialog from $1"
    return
  fi
  pid=$(xprop -id "$window" _NET_WM_PID | sed -n 's/.* = //p')
  launched=$pid
  [[ $(readlink "/proc/$pid/exe") == "$2" ]] \
    || fail "the dialog runs $(readlink "/proc/$pid/exe"), not $2"
  # WM_CLASS holds the instance and the class; docks match the class.
  class=$(xprop -id "$window" WM_CLASS | sed -n 's/.* = //p')
  [[ $class == *", \"$(entry_value "$1" StartupWMClass)\"" ]] \
    || fail "WM_CLASS is $class, not the entry's StartupWMClass"
  timeout 5 xdotool windowactivate --sync "$window" >/dev/null 2>&1 && xdotool key Escape
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && fail "the dialog did not close on Esc"
  [[ -z $(ls -A "${2%/Setup}/data") ]] || fail "Esc left files in ${2%/Setup}/data"
}

start_virtual_display 1024x768 || exit 1

for name in "${PREFIXES[@]}"; do
  prefix=$WORK/$name
  if ! cmake --install "$build" --prefix "$prefix" >/dev/null; then
    fail "cmake --install --prefix '$prefix' failed"
    continue
  fi
  game=$prefix/games/quellmoor
  entry=$prefix/share/applications/quellmoor-setup.desktop

  [[ -x $game/Setup ]] || fail "no executable at $game/Setup"
  [[ -d $game/data ]] || fail "no data folder in $game"
  for size in "${ICON_SIZES[@]}"; do
    icon=$prefix/share/icons/hicolor/${size}x${size}/apps/quellmoor-setup.png
    actual=$(identify -format '%wx%h %k' "$icon" 2>/dev/null)
    # A picture of the right size, in at most the 16 colours of the design.
    [[ ${actual% *} == "${size}x${size}" && ${actual#* } -le 16 ]] \
      || fail "the icon at $icon is '$actual', not a ${size}x${size} picture in 16 colours"
  done
  if [[ ! -f $entry ]]; then
    fail "no desktop entry at $entry"
    continue
  fi
  grep -qx 'Name=Quellmoor Setup' "$entry" || fail "the desktop entry is not named Quellmoor Setup"
  grep -qx 'Icon=quellmoor-setup' "$entry" || fail "the desktop entry names another icon"
  grep -qx 'StartupWMClass=quellmoor-setup' "$entry" || fail "the desktop entry names another window class"
  [[ $(entry_value "$entry" Path) == "$game" ]] || fail "Path is '$(entry_value "$entry" Path)', not $game"
  desktop-file-validate "$entry" || fail "the desktop entry is not valid"
  launch "$entry" "$game/Setup"
done

# The plain prefix shows the quoting as written in the entry.
expected="Exec=\"$WORK/plain/games/quellmoor/Setup\""
grep -qxF "$expected" "$WORK/plain/share/applications/quellmoor-setup.desktop" \
  || fail "the desktop entry does not hold $expected"

finish
