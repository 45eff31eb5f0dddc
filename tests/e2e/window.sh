#!/usr/bin/env bash
# The dialog as the window manager sees it: its name, type and state, a fixed
# size without minimize and maximize, centred on screens of any size, and
# staying above the windows activated after it.
source "$(dirname "$0")/lib.sh" "$@"

readonly WIDTH=364 HEIGHT=251

# Motif hints: flags, functions, decorations, ...
readonly MWM_HINTS_FUNCTIONS=0x1 MWM_HINTS_DECORATIONS=0x2
readonly MWM_FUNC_MINIMIZE=0x8 MWM_FUNC_MAXIMIZE=0x10
readonly MWM_DECOR_MINIMIZE=0x20 MWM_DECOR_MAXIMIZE=0x40

check_properties() { # <screen>
  local w=$SETUP_WINDOW s=$1
  expect_equal "$s: WM_NAME" '"Quellmoor Setup"' "$(property "$w" WM_NAME)"
  expect_equal "$s: _NET_WM_NAME" '"Quellmoor Setup"' "$(property "$w" _NET_WM_NAME)"
  expect_contains "$s: _NET_WM_WINDOW_TYPE" _NET_WM_WINDOW_TYPE_DIALOG "$(property "$w" _NET_WM_WINDOW_TYPE)"
  expect_contains "$s: _NET_WM_STATE" _NET_WM_STATE_ABOVE "$(property "$w" _NET_WM_STATE)"

  local hints
  hints=$(xprop -id "$w" WM_NORMAL_HINTS)
  expect_equal "$s: minimum size" "$WIDTH by $HEIGHT" \
    "$(sed -n 's/.*program specified minimum size: //p' <<<"$hints")"
  expect_equal "$s: maximum size" "$WIDTH by $HEIGHT" \
    "$(sed -n 's/.*program specified maximum size: //p' <<<"$hints")"

  local -a motif
  read -r -a motif <<<"$(property "$w" _MOTIF_WM_HINTS | tr -d ',')"
  if ((${#motif[@]} < 3)); then
    fail "$s: no _MOTIF_WM_HINTS"
  else
    local flags=${motif[0]} functions=${motif[1]} decorations=${motif[2]}
    ((flags & MWM_HINTS_FUNCTIONS)) || fail "$s: _MOTIF_WM_HINTS without functions ($flags)"
    ((flags & MWM_HINTS_DECORATIONS)) || fail "$s: _MOTIF_WM_HINTS without decorations ($flags)"
    ((functions & (MWM_FUNC_MINIMIZE | MWM_FUNC_MAXIMIZE))) \
      && fail "$s: functions $functions allow minimize or maximize"
    ((decorations & (MWM_DECOR_MINIMIZE | MWM_DECOR_MAXIMIZE))) \
      && fail "$s: decorations $decorations show minimize or maximize"
  fi

  # What the window manager allows follows from the fixed size.
  local allowed
  allowed=$(property "$w" _NET_WM_ALLOWED_ACTIONS)
  expect_lacks "$s: allowed actions" _NET_WM_ACTION_RESIZE "$allowed"
  expect_lacks "$s: allowed actions" _NET_WM_ACTION_MAXIMIZE_HORZ "$allowed"
  expect_lacks "$s: allowed actions" _NET_WM_ACTION_MAXIMIZE_VERT "$allowed"
  expect_contains "$s: allowed actions" _NET_WM_ACTION_CLOSE "$allowed"
}

# The client area's centre is the screen's, give or take the frame; and the
# program asks for that place itself (the location in WM_NORMAL_HINTS), as a
# window manager need not centre a dialog on its own.
check_centred() { # <screen WIDTHxHEIGHT>
  local -a client frame requested
  read -r -a client <<<"$(client_geometry "$SETUP_WINDOW")"
  read -r -a frame <<<"$(frame_extents "$SETUP_WINDOW")"   # left right top bottom
  read -r -a requested <<<"$(xprop -id "$SETUP_WINDOW" WM_NORMAL_HINTS \
    | sed -n 's/.*specified location: \([-0-9]*\), \([-0-9]*\)/\1 \2/p')"
  expect_equal "$1: client area" "${WIDTH}x$HEIGHT" "${client[2]}x${client[3]}"
  local -a places=("placed at" "${client[0]}" "${client[1]}")
  if ((${#requested[@]} == 2)); then
    places+=("requested at" "${requested[@]}")
  else
    fail "$1: no location requested in WM_NORMAL_HINTS"
  fi
  local slack_x=$((frame[0] > frame[1] ? frame[0] : frame[1]))
  local slack_y=$((frame[2] > frame[3] ? frame[2] : frame[3]))
  local centre_x=$((${1%x*} / 2)) centre_y=$((${1#*x} / 2))
  local i dx dy
  for ((i = 0; i < ${#places[@]}; i += 3)); do
    dx=$((places[i + 1] + WIDTH / 2 - centre_x)) dy=$((places[i + 2] + HEIGHT / 2 - centre_y))
    ((${dx#-} <= slack_x && ${dy#-} <= slack_y)) \
      || fail "$1: the dialog ${places[i]} ${places[i + 1]},${places[i + 2]} is off the centre by $dx,$dy (frame ${frame[*]})"
  done
}

# Another window, activated later, stays below the dialog.
check_stays_above() {
  xmessage -name other -title "Other window" "Another window" >/dev/null 2>&1 &
  local other_pid=$!
  local other
  other=$(wait_for_window '^Other window$')
  if [[ -z "$other" ]]; then
    fail "the other window did not appear"
  elif activate "$other"; then
    expect_equal "the active window" "$(printf '0x%x' "$other")" \
      "$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*# //p')"
    expect_contains "_NET_WM_STATE with another window active" _NET_WM_STATE_ABOVE \
      "$(property "$SETUP_WINDOW" _NET_WM_STATE)"
    local dialog_at other_at
    dialog_at=$(stacking_index "$SETUP_WINDOW") other_at=$(stacking_index "$other")
    ((other_at >= 0 && dialog_at > other_at)) \
      || fail "the dialog ($dialog_at) is not above the other window ($other_at): $(stacking_order)"
  fi
  kill "$other_pid" 2>/dev/null
  wait "$other_pid" 2>/dev/null
}

# On a high-density screen the design's pixels are scaled by the device pixel
# ratio, and the size stays fixed.
check_scaled() { # <ratio>
  local -a client
  read -r -a client <<<"$(client_geometry "$SETUP_WINDOW")"
  local size="$((WIDTH * $1))x$((HEIGHT * $1))"
  expect_equal "scale $1: client area" "$size" "${client[2]}x${client[3]}"
  local hints
  hints=$(xprop -id "$SETUP_WINDOW" WM_NORMAL_HINTS)
  expect_equal "scale $1: minimum size" "${size/x/ by }" \
    "$(sed -n 's/.*program specified minimum size: //p' <<<"$hints")"
  expect_equal "scale $1: maximum size" "${size/x/ by }" \
    "$(sed -n 's/.*program specified maximum size: //p' <<<"$hints")"
}

for screen in 1024x768 1280x1024; do
  start_virtual_display "$screen" || { fail "no virtual screen of $screen"; continue; }
  game=$(new_game_dir)
  if start_setup "$game"; then
    check_properties "$screen"
    check_centred "$screen"
    [[ $screen == 1024x768 ]] && check_stays_above
    press Escape
    expect_exit_0 "$screen"
  fi
  stop_virtual_display
done

if start_virtual_display 1600x1200; then
  game=$(new_game_dir)
  if QT_SCALE_FACTOR=2 start_setup "$game"; then
    check_scaled 2
    press Escape
    expect_exit_0 "scale 2"
  fi
  stop_virtual_display
else
  fail "no virtual screen of 1600x1200"
fi

finish
