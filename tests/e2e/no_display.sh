#!/usr/bin/env bash
# Without a display the program says in one line that it needs one and which
# variable to set, and exits with code 1 (no abort, no core dump): with no
# DISPLAY and no WAYLAND_DISPLAY, and with a DISPLAY that nobody serves.
#   no_display.sh <Setup executable>
source "$(dirname "$0")/../support/start.sh"
setup=$1

mkdir -m 0700 "$WORK/runtime"
# <case> <environment...>
cases=(
  "no display variable|"
  "a DISPLAY nobody serves|DISPLAY=:4711"
  "a WAYLAND_DISPLAY nobody serves|WAYLAND_DISPLAY=wayland-4711"
)
for entry in "${cases[@]}"; do
  name=${entry%%|*} settings=${entry#*|}
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$WORK/runtime" $settings \
    timeout -k 2 30 "$setup" >"$WORK/out" 2>"$WORK/err"
  status=$?
  [[ $status == 1 ]] || fail "$name: exit code $status, expected 1"
  [[ ! -s $WORK/out ]] || fail "$name: printed on standard output: $(cat "$WORK/out")"
  lines=$(wc -l <"$WORK/err")
  [[ $lines == 1 ]] || fail "$name: $lines lines on standard error, expected one: $(cat "$WORK/err")"
  grep -q '^Setup needs a graphical display.*set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland)' "$WORK/err" \
    || fail "$name: the message does not say what to set: $(cat "$WORK/err")"
  if [[ -n $settings ]]; then
    grep -qF "${settings}" "$WORK/err" || fail "$name: the message does not name $settings"
  fi
done

finish
