# shellcheck shell=bash
# The start every shell test shares: strict mode and the checks of checks.sh,
# a scratch folder that goes when the script ends (after whatever else the
# script asks to undo), what the program is known by, and the root check of
# the tests that run Setup as other users, and the session bus every program
# a test starts is given.
#   source start.sh
#   WORK                     the scratch folder
#   at_exit <command>        run when the script ends, the last added first
#   needs_root <what>        ends the script as not tried (77) unless root
#   use_x11                  the program opens its window on the X display,
#                            with a runtime folder of the script's own
#   new_player_home <user>   a home of the user's with a runtime folder;
#                            prints it
#   as_user <user> <setpriv groups option> <command...>
#                            runs a command as another user (group nogroup;
#                            --clear-groups, or --groups=games, ...); a
#                            shell function, so not for timeout or to be
#                            killed by $!: those run setpriv themselves
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# shellcheck disable=SC2034 # the names are for the scripts that source this
readonly DIALOG_NAME='Quellmoor Setup'
# shellcheck disable=SC2034
readonly MESSAGE_NAME='Qm Setup'
# What "OK" stores when there is no settings file yet.
# shellcheck disable=SC2034
readonly DEFAULT_FILE=$'[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n'

# Every program a test starts is told its session bus: one that does not
# exist. Without an address, Qt's bus library starts a bus of its own on an X
# display (dbus-launch --autolaunch, where dbus-x11 is installed), which
# writes ~/.dbus into the player's home and outlives the program. A test that
# needs a bus starts its own and sets the address for its programs
# (dbus-run-session).
export DBUS_SESSION_BUS_ADDRESS=unix:path=/dev/null/no-session-bus

WORK=$(mktemp -d)
EXIT_STEPS=()

at_exit() { # <command>
  EXIT_STEPS=("$1" "${EXIT_STEPS[@]}")
}

run_exit_steps() {
  local step
  for step in "${EXIT_STEPS[@]}"; do
    eval "$step"
  done
  rm -rf "$WORK"
}
trap run_exit_steps EXIT

# What ran before the check still counts: a script that failed a check says
# so instead of being skipped.
needs_root() { # <what needs it>
  [[ $(id -u) == 0 ]] && return 0
  echo "Needs root to $1; not tried."
  ((FAILURES)) && finish
  exit 77
}

use_x11() {
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  export XDG_RUNTIME_DIR=$WORK/runtime
  mkdir -m 0700 "$XDG_RUNTIME_DIR"
}

as_user() { # <user> <setpriv groups option> <command...>
  setpriv --reuid="$1" --regid=nogroup "$2" "${@:3}"
}

# The scratch folder becomes enterable by everybody, so that the user reaches
# the home inside it.
new_player_home() { # <user>
  local home=$WORK/home-$1
  chmod 0755 "$WORK"
  mkdir -p "$home/runtime"
  chmod 0700 "$home/runtime"
  chown -R "$1:" "$home"
  echo "$home"
}
