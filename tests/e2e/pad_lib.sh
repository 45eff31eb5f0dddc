# shellcheck shell=bash
# Sourced after lib.sh: the dialog driven by a virtual game controller that
# the library VIRTUAL_PAD (tests/support/VirtualPadPreload.cpp) attaches
# inside the real program, worked through a FIFO.
#   start_with_pad <game dir> <command...>   starts the command (which runs
#       the program) in the background with the library preloaded, its
#       output into <game dir>/stdout.log and stderr.log; sets SETUP_PID and
#       SETUP_WINDOW, and returns 1 (after reporting) when the dialog does
#       not show or the pad is not attached within 10 s
#   pad_prepare <game dir> [<root>]   the same in parts, for a program that
#       runs in another root: PAD_ENVIRONMENT, the variables to start it
#       with (paths as the program sees them); then pad_await <game dir>
#   pad <command...>       works the pad: tap a, press down, stick x 30000, ...
#   expect_pad_rows <make game> <start> <what>
#       the rows every program is driven through: <make game> prints a new
#       game folder (the program's own, with data/), <start> starts the
#       program of a game folder (start_with_pad, or pad_prepare ... pad_await)

PAD_FIFO=""
PAD_STATUS=""
PAD_ENVIRONMENT=()

pad_prepare() { # <game dir> [<root>]
  local root=${2:-} preload=$VIRTUAL_PAD
  PAD_FIFO=$1/pad.fifo PAD_STATUS=$1/pad.status
  rm -f "$PAD_FIFO" "$PAD_STATUS"
  mkfifo "$PAD_FIFO"
  if [[ -n $root ]]; then
    cp "$VIRTUAL_PAD" "$root/virtual-pad.so"
    preload=/virtual-pad.so
  fi
  PAD_ENVIRONMENT=(LD_PRELOAD="$preload" QM_VIRTUAL_PAD_FIFO="${PAD_FIFO#"$root"}"
    QM_VIRTUAL_PAD_STATUS="${PAD_STATUS#"$root"}")
  # A sanitizer build wants its runtime first among the libraries; the
  # preloaded one comes before it, and is no code of the program's.
  [[ -z ${ASAN_OPTIONS:-} ]] || PAD_ENVIRONMENT+=(ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0")
}

pad_await() { # <game dir>
  await_dialog "the dialog with a pad" || return 1
  for _ in $(seq 100); do
    if [[ -s $PAD_STATUS ]]; then
      # The program looks for new pads twice a second while it has none.
      sleep 0.7
      return 0
    fi
    sleep 0.1
  done
  fail "no virtual pad was attached in the program; $(cat "$1/stderr.log")"
  stop_setup
  return 1
}

start_with_pad() { # <game dir> <command...>
  local game=$1
  shift
  pad_prepare "$game"
  env "${PAD_ENVIRONMENT[@]}" "$@" >"$game/stdout.log" 2>"$game/stderr.log" &
  SETUP_PID=$!
  pad_await "$game"
}

# Each command a line; the next one goes once the pad has taken this one,
# and the program a moment to answer.
pad() { # <command...>
  local command
  for command in "$@"; do
    echo "$command" >"$PAD_FIFO"
    sleep 0.15
  done
}

# The program exited with 0 and printed nothing.
expect_quiet_exit() { # <what> <game dir>
  expect_exit_0 "$1"
  [[ ! -s $2/stderr.log && ! -s $2/stdout.log ]] || fail "$1: the program printed: $(cat "$2"/std*.log)"
}

expect_pad_rows() { # <make game> <start> <what>
  local game name stored=$'[Qm]\r\nVideo=2\r\nMouseSpeed=4\r\n'
  # The focus starts on the selected video mode (640x480 without a file):
  # down to the slider, right to 6, Start.
  name="$3: Start saves what the D-pad changed"
  game=$("$1")
  if "$2" "$game"; then
    pad "tap down" "tap right" "tap start"
    expect_quiet_exit "$name" "$game"
    expect_file "$name" "$game/$SETTINGS" "${DEFAULT_FILE/MouseSpeed=5/MouseSpeed=6}"
  fi
  name="$3: B leaves the file untouched"
  game=$("$1")
  printf '%s' "$stored" >"$game/$SETTINGS"
  if "$2" "$game"; then
    pad "tap down" "tap right" "tap b"
    expect_quiet_exit "$name" "$game"
    expect_file "$name" "$game/$SETTINGS" "$stored"
  fi
  name="$3: A closes the error box, then B leaves"
  game=$("$1")
  printf '%s' "$stored" >"$game/$SETTINGS"
  chmod 0444 "$game/$SETTINGS"
  if "$2" "$game"; then
    pad "tap start"
    if wait_for_window "$MESSAGE_TITLE" >/dev/null; then
      pad "tap a"
      wait_for_no_window "$MESSAGE_TITLE" || fail "$name: A did not close the error box"
      setup_running || fail "$name: the dialog closed with the error box"
      pad "tap b"
    else
      fail "$name: no error box after Start"
      stop_setup
    fi
    expect_exit_0 "$name"
    expect_file "$name" "$game/$SETTINGS" "$stored"
  fi
}
