#!/usr/bin/env bash
# Without a display the program says in one line that it needs one and which
# variable to set, and exits with code 1 (no abort, no core dump): with no
# DISPLAY and no WAYLAND_DISPLAY, and with displays that nobody serves. The
# line names the display of each platform Qt tried, in Qt's order, and no
# other, each value on one line.
# When Qt has no platform plugin it can load, the program says that instead,
# whatever the display: where Qt looked, then Qt's own lines, also with code
# 1. That holds for a platform no plugin provides, and for an xcb plugin that
# Qt finds first but cannot load (it needs a library that does not exist):
# found, and still not loaded.
#   no_display.sh <Setup executable> <the plugin folder of Setup's Qt>
source "$(dirname "$0")/../support/start.sh"
setup=$1
qt_plugins=$2

readonly NO_PLUGIN="Setup cannot load the Qt platform plugin that connects it to the display; it looked in"
readonly QT_GAVE_UP="This application failed to start because no Qt platform plugin could be initialized. Reinstalling the application may fix this problem."

mkdir -m 0700 "$WORK/runtime"
mkdir "$WORK/home"
# QT_PLUGIN_PATH comes before Qt's own folder, so this xcb plugin is the one
# Qt takes for "xcb".
broken=$(realpath "$WORK")/broken
mkdir -p "$broken/platforms"
cp "$qt_plugins/platforms/libqxcb.so" "$broken/platforms/"
patchelf --add-needed libqm-missing.so.0 "$broken/platforms/libqxcb.so"
# Where Qt looks besides: its own plugin folder, and the program's folder.
looked_in="$qt_plugins/platforms, $(dirname "$(realpath "$setup")")/platforms"

readonly UNREACHABLE="Setup needs a graphical display and cannot reach the one set in"
readonly RUNNING="set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running display."
readonly NO_VARIABLE="Setup needs a graphical display: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display to show it on."
readonly NO_WAYLAND=$'Failed to create wl_display (No such file or directory)\nqt.qpa.plugin: Could not load the Qt platform plugin "wayland" in "" even though it was found.'

# Runs the program with only the variables given (NAME=value words) and
# checks what it printed: <expected> is the whole of standard error but for
# the list of the platforms Qt found, which ends a plugin report. The
# program has to exit with code 1 and print nothing on standard output.
expect_report() { # <case> <expected> [NAME=value...]
  local name=$1 expected=$2 status actual
  shift 2
  timeout -k 2 30 env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    "$@" "$setup" >"$WORK/out" 2>"$WORK/err"
  status=$?
  [[ $status == 1 ]] || fail "$name: exit code $status, expected 1"
  [[ ! -s $WORK/out ]] || fail "$name: printed on standard output: $(cat "$WORK/out")"
  actual=$(cat "$WORK/err")
  if [[ $expected == "$NO_PLUGIN"* ]]; then
    [[ $actual == *$'\n'"Available platform plugins are: "*xcb* ]] \
      || fail "$name: Qt's fatal message does not end with the platforms it found: $actual"
    actual=${actual%$'\n'Available platform plugins are: *}
    expected+=$'\n'$QT_GAVE_UP
  fi
  expect_equal "$name: standard error" "$expected" "$actual"
}

# Which display a report names: those of the platforms Qt tried, in the
# order it tried them (X11, then Wayland, when no platform was chosen and
# DISPLAY is set; Qt's own choice without DISPLAY), each on one line.
expect_report "no display variable" "$NO_VARIABLE"
expect_report "a DISPLAY nobody serves" "$UNREACHABLE DISPLAY=:4711: $RUNNING" DISPLAY=:4711
expect_report "a WAYLAND_DISPLAY nobody serves" "$UNREACHABLE WAYLAND_DISPLAY=wayland-4711: $RUNNING" \
  WAYLAND_DISPLAY=wayland-4711
expect_report "both, nobody serving either" "$UNREACHABLE DISPLAY=:4711 WAYLAND_DISPLAY=wayland-4711: $RUNNING" \
  DISPLAY=:4711 WAYLAND_DISPLAY=wayland-4711
expect_report "X11 chosen, and no DISPLAY" "$NO_VARIABLE" QT_QPA_PLATFORM=xcb WAYLAND_DISPLAY=wayland-4711
expect_report "Wayland chosen, and a DISPLAY" "$UNREACHABLE WAYLAND_DISPLAY=bad: $RUNNING" \
  QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=bad DISPLAY=:4711
expect_report "a line break in DISPLAY" "$UNREACHABLE DISPLAY=:47\\x0a11\\x1b[1m: $RUNNING" \
  DISPLAY=$':47\n11\e[1m'
# Where Qt cannot load a platform plugin, the report says so instead.
expect_report "a platform no plugin provides" \
  "$NO_PLUGIN $looked_in. Qt reported:"$'\n''qt.qpa.plugin: Could not find the Qt platform plugin "qm-none" in ""' \
  DISPLAY=:4711 QT_QPA_PLATFORM=qm-none
expect_report "an xcb plugin that cannot be loaded" \
  "$NO_PLUGIN $broken/platforms, $looked_in. Qt reported:"$'\n''qt.qpa.plugin: Could not load the Qt platform plugin "xcb" in "" even though it was found.'$'\n'"$NO_WAYLAND" \
  DISPLAY=:4711 QT_PLUGIN_PATH="$broken"

finish
