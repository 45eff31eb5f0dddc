# Sourced: starts and stops a headless sway compositor for an ordinary user.
# sway refuses to run as root; run as root, the compositor and every client
# run as the user nobody, in a scratch folder that user can enter.
#
#   start_compositor <scratch folder>   sets WAYLAND_WORK, SWAY_SOCKET and
#                                       WAYLAND_DISPLAY; returns 1 when sway
#                                       does not come up (its log is printed)
#   as_player <command...>              runs a client of the compositor
#   player_exec <command...> &          the same in the background: $! is
#                                       then the command's own PID
#   stop_compositor

readonly COMPOSITOR_ATTEMPTS=3
readonly COMPOSITOR_WAIT_STEPS=150   # of 0.2 s each: generous on a busy machine

COMPOSITOR_PID=""

# Runs a command as the player, with the compositor's environment only.
as_player() {
  (player_exec "$@")
}

# Replaces the shell with the command run as the player; the session bus
# and a sanitizer build's options are kept.
player_exec() {
  local -a switch=() environment=(PATH=/usr/bin:/bin HOME="$WAYLAND_WORK/home"
    XDG_RUNTIME_DIR="$WAYLAND_WORK/runtime" XDG_SESSION_TYPE=wayland)
  local name
  if [[ $(id -u) -eq 0 ]]; then
    switch=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
  fi
  [[ -z "${WAYLAND_DISPLAY:-}" ]] || environment+=("WAYLAND_DISPLAY=$WAYLAND_DISPLAY")
  [[ -z "${SWAY_SOCKET:-}" ]] || environment+=("SWAYSOCK=$SWAY_SOCKET")
  for name in DBUS_SESSION_BUS_ADDRESS ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS; do
    [[ -z "${!name:-}" ]] || environment+=("$name=${!name}")
  done
  exec "${switch[@]}" env -i "${environment[@]}" "$@"
}

# Hands a path to the player (when running as root).
give_to_player() { # <path...>
  [[ $(id -u) -ne 0 ]] || chown nobody:nogroup "$@"
}

start_compositor() { # <scratch folder>
  WAYLAND_WORK=$1
  chmod 0755 "$WAYLAND_WORK"
  mkdir -p "$WAYLAND_WORK/home"
  mkdir -m 0700 -p "$WAYLAND_WORK/runtime"
  give_to_player "$WAYLAND_WORK/home" "$WAYLAND_WORK/runtime"
  cat >"$WAYLAND_WORK/sway.config" <<'CONFIG'
xwayland disable
output HEADLESS-1 resolution 1024x768
CONFIG
  local attempt
  for ((attempt = 1; attempt <= COMPOSITOR_ATTEMPTS; attempt++)); do
    start_compositor_once "$attempt" && return 0
    stop_compositor
  done
  echo "sway did not start in $COMPOSITOR_ATTEMPTS attempts; its log:" >&2
  cat "$WAYLAND_WORK"/sway.*.log >&2
  return 1
}

start_compositor_once() { # <attempt>
  local log=$WAYLAND_WORK/sway.$1.log socket display
  unset WAYLAND_DISPLAY SWAY_SOCKET
  rm -f "$WAYLAND_WORK"/runtime/wayland-* "$WAYLAND_WORK"/runtime/sway-ipc.*
  player_exec WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    sway --config "$WAYLAND_WORK/sway.config" >"$log" 2>&1 &
  COMPOSITOR_PID=$!
  # Ready once its display socket exists and it answers on its IPC socket.
  for _ in $(seq "$COMPOSITOR_WAIT_STEPS"); do
    kill -0 "$COMPOSITOR_PID" 2>/dev/null || return 1
    socket=$(compgen -G "$WAYLAND_WORK/runtime/sway-ipc.*.$COMPOSITOR_PID.sock" | head -n 1)
    display=$(compgen -G "$WAYLAND_WORK/runtime/wayland-[0-9]" | head -n 1)
    if [[ -n "$socket" && -n "$display" ]]; then
      SWAY_SOCKET=$socket
      WAYLAND_DISPLAY=${display##*/}
      as_player swaymsg -t get_version >/dev/null 2>&1 && return 0
    fi
    sleep 0.2
  done
  return 1
}

stop_compositor() {
  if [[ -n "$COMPOSITOR_PID" ]]; then
    kill "$COMPOSITOR_PID" 2>/dev/null
    wait "$COMPOSITOR_PID" 2>/dev/null
  fi
  COMPOSITOR_PID=""
}
