#!/usr/bin/env bash
# Without a display the program says in one line that it needs one and which
# variable to set, and exits with code 1 (no abort, no core dump): with no
# DISPLAY and no WAYLAND_DISPLAY, and with a DISPLAY that nobody serves.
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

# <case>|<environment...>|<first line>|<Qt's line about the plugin>. A
# display case prints only its first line; a plugin case goes on with Qt's
# line and fatal message, whose second line lists the platforms Qt found.
cases=(
  "no display variable||Setup needs a graphical display: set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to the display to show it on.|"
  "a DISPLAY nobody serves|DISPLAY=:4711|$UNREACHABLE DISPLAY=:4711: $RUNNING|"
  "a WAYLAND_DISPLAY nobody serves|WAYLAND_DISPLAY=wayland-4711|$UNREACHABLE WAYLAND_DISPLAY=wayland-4711: $RUNNING|"
  "a platform no plugin provides|DISPLAY=:4711 QT_QPA_PLATFORM=qm-none|$NO_PLUGIN $looked_in. Qt reported:|qt.qpa.plugin: Could not find the Qt platform plugin \"qm-none\" in \"\""
  "an xcb plugin that cannot be loaded|DISPLAY=:4711 QT_PLUGIN_PATH=$broken|$NO_PLUGIN $broken/platforms, $looked_in. Qt reported:|qt.qpa.plugin: Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name settings first plugin_line <<<"$entry"
  # shellcheck disable=SC2086 # the case's variables, one a word
  timeout -k 2 30 env -i PATH=/usr/bin:/bin HOME="$WORK/home" XDG_RUNTIME_DIR="$WORK/runtime" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    $settings "$setup" >"$WORK/out" 2>"$WORK/err"
  status=$?
  [[ $status == 1 ]] || fail "$name: exit code $status, expected 1"
  [[ ! -s $WORK/out ]] || fail "$name: printed on standard output: $(cat "$WORK/out")"
  mapfile -t lines <"$WORK/err"
  expect_equal "$name: the first line" "$first" "${lines[0]:-}"
  if [[ -z $plugin_line ]]; then
    expect_equal "$name: lines on standard error" 1 "${#lines[@]}"
  else
    expect_equal "$name: Qt's line about the plugin" "$plugin_line" "${lines[1]:-}"
    expect_equal "$name: Qt's fatal message" "$QT_GAVE_UP" "${lines[2]:-}"
    [[ ${lines[3]:-} == "Available platform plugins are: "*xcb* && ${#lines[@]} == 4 ]] \
      || fail "$name: after Qt's fatal message, not just the platforms it found: $(cat "$WORK/err")"
  fi
done

finish
