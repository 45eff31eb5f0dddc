#!/usr/bin/env bash
# What the user changes with the keyboard and the mouse is what "OK" stores.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

# Sets EXPECTED to the file "OK" stores when these defaults were changed:
# <key>=<value>...
expect_changes() {
  local -A value=([Video]=3 [Quality]=0 [Mute]=0 [TypeMixing]=16 [MouseSpeed]=5)
  local change
  for change in "$@"; do value[${change%%=*}]=${change#*=}; done
  EXPECTED=$(printf '[Qm]\r\nVideo=%s\r\nQuality=%s\r\nMute=%s\r\nTypeMixing=%s\r\nMouseSpeed=%s\r\n.' \
    "${value[Video]}" "${value[Quality]}" "${value[Mute]}" "${value[TypeMixing]}" "${value[MouseSpeed]}")
  EXPECTED=${EXPECTED%.}
}

# Points of the dialog's client area, as the form lays it out.
readonly SOUND_OFF=296,180 OK_BUTTON=229,227 VIDEO_800x600=270,42
readonly SLIDER_LOW_END=62,122 SLIDER_HIGH_END=284,122

# <case> <actions> <changes stored by OK>. Actions: key names, or
# "click:X,Y" for a click at a point of the dialog. The dialog starts with the
# focus on the selected video mode; Tab leads on to "Sound off", the mouse
# speed slider, "OK" and "Cancel".
cases=(
  "Sound off by Space"        "Tab space Return"                   "Mute=1"
  "Sound off twice"           "Tab space space Return"             ""
  "slider two steps up"       "Tab Tab Right Right Return"         "MouseSpeed=7"
  "slider one step down"      "Tab Tab Left Return"                "MouseSpeed=4"
  "slider a page up"          "Tab Tab Prior Return"               "MouseSpeed=7"
  "slider to the end"         "Tab Tab End Right Return"           "MouseSpeed=10"
  "slider to the start"       "Tab Tab Home Left Return"           "MouseSpeed=0"
  "video mode to the right"   "Right Return"                       "Video=5"
  "video mode up"             "Up Return"                          "Video=2"
  "OK focused and Space"      "Tab Tab Tab space"                  ""
  "everything, then Enter"    "Up Tab space Tab Left Left Return"  "Video=2 Mute=1 MouseSpeed=3"
  "mouse: Sound off and OK"   "click:$SOUND_OFF click:$OK_BUTTON"  "Mute=1"
  "mouse: 800x600 and OK"     "click:$VIDEO_800x600 click:$OK_BUTTON"  "Video=4"
  "mouse: slider low end"     "click:$SLIDER_LOW_END click:$SLIDER_LOW_END click:$SLIDER_LOW_END Return"  "MouseSpeed=0"
  "mouse: slider high end"    "click:$SLIDER_HIGH_END click:$SLIDER_HIGH_END click:$SLIDER_HIGH_END Return"  "MouseSpeed=10"
)

for ((i = 0; i < ${#cases[@]}; i += 3)); do
  name=${cases[i]}
  read -r -a actions <<<"${cases[i + 1]}"
  read -r -a changes <<<"${cases[i + 2]}"
  game=$(new_game_dir)
  start_setup "$game" || continue
  for action in "${actions[@]}"; do
    if [[ $action == click:* ]]; then
      point=${action#click:}
      click_in_dialog "${point%,*}" "${point#*,}"
    else
      press "$action"
    fi
  done
  expect_exit_0 "$name"
  expect_changes "${changes[@]}"
  expect_file "$name" "$game/$SETTINGS" "$EXPECTED"
done

finish
