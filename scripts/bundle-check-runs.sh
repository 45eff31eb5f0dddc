# shellcheck shell=bash
# Sourced by scripts/bundle-check.sh: the bundle run as players run it, on
# the virtual X screen the check has started. Uses the check's own: work
# (its scratch folder), build, bundle (the archive), game (the archive
# unpacked, with data/), other_root and debootstrap_pid (the Debian 13 root
# being made), RUNTIME, QT_LIBRARIES, QT_PLUGINS and mounts_in.
#   bundle_without_machine_qt   in a mount namespace that hides the machine's
#                               Qt: the bundle shows the stored values, saves,
#                               and maps Qt's files only from itself
#   bundle_fonts                on a machine with no font of Arial's metrics
#                               (only DejaVu), the bundle's dialog is the
#                               built program's with Liberation Sans, pixel
#                               for pixel; the built program's is not
#   bundle_pad                  with one of SDL's virtual pads attached inside
#                               it: its pad module takes the system's SDL2, and
#                               the pad drives the dialog as it does the
#                               built program (tests/e2e/pad_lib.sh)
#   bundle_starts               through a link and from a folder with blanks
#                               it saves; through the loader and from a
#                               folder whose name is not UTF-8 it says why not
#   prepare_other_root          the Debian 13 root, with the bundle in it
#   bundle_on_other_release     the same dialog and save in that root; with the
#                               root's SDL2 the pad saves, with its SDL2
#                               hidden there is no pad and nothing is printed
#   bundle_on_desktops          on GNOME's mutter (tests/wayland/nested.sh):
#                               through Xwayland, the frame its hints ask for,
#                               centred, on top, saving with Enter; natively
#                               on Wayland in the Debian 13 root, which has
#                               Mesa's EGL, its own frame and nothing printed
#   remove_other_root
# shellcheck disable=SC2154 # the check's own, named above

# --- without the machine's Qt ------------------------------------------------

# What the player stored, the keys pressed and what "OK" then saves: shown
# as stored, Up selects 320x200 (from the default 640x480 it would select
# 640x400), Space switches the sound on again and Right moves the slider
# from 8 to 9.
readonly BUNDLE_STORED=$'[Qm]\r\nVideo=1\r\nMute=1\r\nMouseSpeed=8\r\n'
readonly BUNDLE_KEYS=(Up Tab space Tab Right Return)
readonly BUNDLE_SAVED=$'[Qm]\r\nVideo=0\r\nMute=0\r\nMouseSpeed=9\r\nQuality=0\r\nTypeMixing=16\r\n'

# Run inside a new mount namespace: the mounts, then the command. Mounts
# made there are private to it and end with its last process, the program.
#   in_namespace <pid file> <mount function> <its arguments...> -- <command...>
in_namespace() {
  local pid_file=$1 mounts=$2
  shift 2
  local -a arguments=()
  while (($#)) && [[ $1 != -- ]]; do
    arguments+=("$1")
    shift
  done
  shift
  "$mounts" "${arguments[@]}" || exit 125
  echo $$ >"$pid_file"
  exec "$@"
}

# Empty mounts over the machine's Qt: an empty folder over its plugins and
# an empty file over each of its libraries.
hide_machine_qt() { # <Qt libraries> <Qt plugins> <empty file>
  local library
  mount -t tmpfs -o ro,mode=0755 qm-no-qt "$2" || return 1
  for library in "$1"/libQt6*.so.*; do
    [[ ! -f $library || -L $library ]] || mount --bind "$3" "$library" || return 1
  done
}

# /proc for the program to find itself, and the X server's socket folder.
enter_root() { # <root>
  mount -t proc proc "$1/proc" && mount --bind /tmp/.X11-unix "$1/tmp/.X11-unix"
}

# Starts a command in a namespace of its own (as start_setup does, with
# SETUP_PID the time limit's); INNER_PID is the program's own.
start_in_namespace() { # <mount function> <its arguments...> -- <command...>
  local pid_file=$work/namespace.pid
  rm -f "$pid_file"
  timeout -k 2 "$PROGRAM_LIFETIME" unshare --mount --propagation private -- \
    bash -c "$(declare -f in_namespace "$1"); in_namespace \"\$@\"" namespace "$pid_file" "$@" \
    >>"$WORK/program.log" 2>&1 &
  # shellcheck disable=SC2034 # lib.sh's helpers wait for it
  SETUP_PID=$!
  INNER_PID=""
  await_dialog "the bundle's dialog" || return 1
  INNER_PID=$(<"$pid_file")
}

# A player's whole environment, nothing else from this script's:
# PLAYER_ENVIRONMENT for env -i. The session bus is the tests' own (one that
# does not exist, see tests/support/start.sh); the test run's mark goes
# along, so that scripts/test.sh finds the program should it outlive the
# check.
player_environment() { # <home> <runtime folder>
  PLAYER_ENVIRONMENT=(HOME="$1" XDG_RUNTIME_DIR="$2" DISPLAY="$DISPLAY"
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ${QM_TEST_RUN:+QM_TEST_RUN="$QM_TEST_RUN"})
}

# The Qt files a process has mapped: libraries named libQt6* and anything
# under a folder named plugins or under the machine's Qt plugins.
mapped_qt_files() { # <pid>
  awk '{ print $6 }' "/proc/$1/maps" | grep -E '/libQt6[^/]*$|/plugins/' | sort -u
}

bundle_without_machine_qt() {
  local home=$work/bundle-home empty=$work/empty maps
  mkdir -p "$home/runtime" && chmod 0700 "$home/runtime"
  : >"$empty"
  printf '%s' "$BUNDLE_STORED" >"$game/data/Qm.Ini"
  # The hiding works: the program built against the machine's Qt cannot start.
  local hidden
  player_environment "$home" "$home/runtime"
  hidden=$(timeout 30 unshare --mount --propagation private -- \
    bash -c "$(declare -f in_namespace hide_machine_qt); in_namespace \"\$@\"" namespace "$work/control.pid" \
    hide_machine_qt "$QT_LIBRARIES" "$QT_PLUGINS" "$empty" -- \
    env -i "${PLAYER_ENVIRONMENT[@]}" "$build/app/Setup" 2>&1)
  [[ $hidden == *libQt6* ]] || fail "with the machine's Qt hidden, the system build still starts: '$hidden'"

  if start_in_namespace hide_machine_qt "$QT_LIBRARIES" "$QT_PLUGINS" "$empty" -- \
    env -i "${PLAYER_ENVIRONMENT[@]}" "$game/Setup"; then
    maps=$(mapped_qt_files "$INNER_PID")
    [[ $maps == *"$game/$RUNTIME/lib/libQt6Core.so.6"* && $maps == *"$game/$RUNTIME/plugins/platforms/libqxcb.so"* ]] \
      || fail "without the machine's Qt: Setup did not map the bundle's Qt Core and xcb plugin: $maps"
    local outside
    outside=$(grep -v "^$game/$RUNTIME/" <<<"$maps")
    [[ -z $outside ]] || fail "without the machine's Qt: Setup mapped Qt files from outside the bundle: $outside"
    press "${BUNDLE_KEYS[@]}"
    expect_exit_0 "the bundle without the machine's Qt"
    expect_file "the bundle without the machine's Qt" "$game/data/Qm.Ini" "$BUNDLE_SAVED"
  fi
}

# --- with no font of Arial's metrics ------------------------------------------

# The dialog is laid out for Arial's metrics. With DejaVu as the machine's
# only fonts (fontconfig's own rules, its aliases among them, kept), the
# bundle stands its Liberation Sans in for "Arial"; the program built for
# the machine has nothing to stand in, and cuts "Low" and "High".
bundle_fonts() {
  local dejavu liberation reference=$work/fonts-designed.png
  # Both show the defaults: the built program has no data/, the bundle's is
  # emptied.
  rm -f "$game/data/Qm.Ini"
  # shellcheck disable=SC2046 # a folder a word
  dejavu=$(fontconfig_with dejavu $(font_folders_of fonts-dejavu-core))
  # shellcheck disable=SC2046
  liberation=$(fontconfig_with liberation $(font_folders_of fonts-dejavu-core fonts-liberation2))
  expect_equal "Arial with DejaVu only" "DejaVu Sans" "$(FONTCONFIG_FILE=$dejavu fc-match -f '%{family}' Arial)"
  picture_with_fonts "$reference" "$liberation" "the built program with Liberation Sans" "$build/app/Setup" \
    || return
  picture_with_fonts "$work/fonts-built.png" "$dejavu" "the built program with DejaVu only" "$build/app/Setup"
  picture_with_fonts "$work/fonts-bundle.png" "$dejavu" "the bundle with DejaVu only" "$game/Setup"
  [[ $(pixels_differing "$reference" "$work/fonts-built.png") != 0 ]] \
    || fail "with DejaVu only, the built program still looks as with Liberation Sans: the fonts were not DejaVu's"
  [[ $(pixels_differing "$reference" "$work/fonts-bundle.png") == 0 ]] \
    || fail "with DejaVu only, the bundle's dialog differs from the design, as with Liberation Sans"
}

# --- with a game controller ----------------------------------------------------

# A game folder with the bundle unpacked into it; prints it.
new_bundle_game() {
  local folder
  folder=$(mktemp -d "$work/bundle-pad.XXXXXX")
  mkdir "$folder/data"
  tar -xzf "$bundle" -C "$folder"
  echo "$folder"
}

start_bundle_with_pad() { # <game dir>
  local home=$1/home
  mkdir -p "$home/runtime" && chmod 0700 "$home/runtime"
  player_environment "$home" "$home/runtime"
  pad_prepare "$1"
  timeout -k 2 "$PROGRAM_LIFETIME" env -i "${PLAYER_ENVIRONMENT[@]}" "${PAD_ENVIRONMENT[@]}" "$1/Setup" \
    >"$1/stdout.log" 2>"$1/stderr.log" &
  SETUP_PID=$!
  pad_await "$1"
}

bundle_pad() {
  expect_pad_rows new_bundle_game start_bundle_with_pad "the bundle"
}

# --- how it is started -------------------------------------------------------

# Qt finds the bundle's plugins from the program's folder as /proc/self/exe
# names it, decoded as UTF-8. Started through a link or from a folder with
# blanks in its name, the bundle shows its dialog and saves. Started through
# the dynamic loader (/proc/self/exe names the loader) or from a folder whose
# name is not UTF-8 (its bytes are lost), Qt cannot find them: Setup says so,
# where Qt looked and what Qt reported, and exits with code 1. Qt then also
# looks in the working folder, which is / here.
# With DISPLAY set, Qt is given X11, then Wayland, and finds neither.
readonly NO_PLATFORMS=$'qt.qpa.plugin: Could not find the Qt platform plugin "xcb" in ""\nqt.qpa.plugin: Could not find the Qt platform plugin "wayland" in ""\nThis application failed to start because no Qt platform plugin could be initialized. Reinstalling the application may fix this problem.'

no_plugin_message() { # <the folders Qt looked in>
  printf 'Setup cannot load the Qt platform plugin that connects it to the display; it looked in %s. Qt reported:\n%s' \
    "$1" "$NO_PLATFORMS"
}

# Starts the bundle from the root folder with the player's environment.
# Without a message: its dialog shows, and "OK" saves the defaults into the
# game folder's data/. With one: it prints exactly that and exits with 1.
expect_bundle_start() { # <case> <game folder> <message or ""> <command...>
  local name="the bundle started $1" folder=$2 message=$3 said status
  shift 3
  if [[ -z $message ]]; then
    (cd / && exec timeout -k 2 "$PROGRAM_LIFETIME" env -i "${PLAYER_ENVIRONMENT[@]}" "$@") \
      >>"$WORK/program.log" 2>&1 &
    # shellcheck disable=SC2034 # lib.sh's helpers wait for it
    SETUP_PID=$!
    if await_dialog "$name"; then
      press Return
      expect_exit_0 "$name"
      expect_file "$name" "$folder/data/Qm.Ini" "$DEFAULT_FILE"
    fi
    rm -f "$folder/data/Qm.Ini"
  else
    said=$(cd / && timeout -k 2 "$PROGRAM_LIFETIME" env -i "${PLAYER_ENVIRONMENT[@]}" "$@" 2>&1)
    status=$?
    expect_equal "$name: exit code" 1 "$status"
    expect_equal "$name: what it prints" "$message" "$said"
  fi
}

bundle_starts() {
  local home=$work/bundle-home blanks="$work/bundle game with blanks" bytes=$work/bundle-game-$'\xff\xfe'
  local loader loader_folder
  mkdir -p "$blanks/data" "$work/bundle-link" "$home/runtime" && chmod 0700 "$home/runtime"
  tar -xzf "$bundle" -C "$blanks"
  ln -s "$blanks/Setup" "$work/bundle-link/Setup"
  loader=$(readelf -lW "$blanks/Setup" | sed -n 's/.*Requesting program interpreter: \(.*\)]$/\1/p')
  loader_folder=$(dirname "$(realpath "$loader")")
  player_environment "$home" "$home/runtime"
  expect_bundle_start "from a folder with blanks in its name" "$blanks" "" "$blanks/Setup"
  expect_bundle_start "through a link" "$blanks" "" "$work/bundle-link/Setup"
  expect_bundle_start "through the dynamic loader" "$blanks" \
    "$(no_plugin_message "$loader_folder/$RUNTIME/plugins/platforms, $loader_folder/platforms")" \
    "$loader" "$blanks/Setup"
  mv "$blanks" "$bytes"
  expect_bundle_start "from a folder whose name is not UTF-8" "$bytes" \
    "$(no_plugin_message "/$RUNTIME/plugins/platforms, /platforms")" "$bytes/Setup"
}

# --- on another Debian release ------------------------------------------------

# The player's home in the Debian root.
readonly OTHER_HOME=/home/player

# Processes whose root is inside the folder: none may outlive a check.
processes_rooted_in() { # <folder>
  local link root
  for link in /proc/[0-9]*/root; do
    root=$(readlink "$link" 2>/dev/null) || continue
    [[ $root == "$1" || $root == "$1"/* ]] && echo "${link//[^0-9]/}"
  done
}

# Waits for the Debian root, checks that it holds no Qt and puts the bundle
# into /game there, with a player's home; false when there is no root.
prepare_other_root() {
  local root=$other_root
  [[ -n $debootstrap_pid ]] || return 1
  if ! wait "$debootstrap_pid"; then
    debootstrap_pid=""
    tail -n 30 "$work/debootstrap.log" >&2
    fail "debootstrap of Debian $OTHER_RELEASE failed"
    return 1
  fi
  debootstrap_pid=""
  local qt_packages
  qt_packages=$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Package}\n' | grep -iE '^(lib)?qt' | tr '\n' ' ')
  [[ -z $qt_packages ]] || fail "the Debian $OTHER_RELEASE root holds Qt packages: $qt_packages"
  [[ -z $(find "$root" -name 'libQt*' -print -quit) ]] || fail "the Debian $OTHER_RELEASE root holds Qt libraries"

  mkdir -p "$root/game/data" "$root$OTHER_HOME/runtime" "$root/tmp/.X11-unix"
  chmod 0700 "$root$OTHER_HOME/runtime"
  tar -xzf "$bundle" -C "$root/game"
}

# Runs the bundle of the Debian root (<root>/game/Setup) with only the
# variables given, in a mount namespace of its own whose mounts <mount
# function> makes first; its output into <root>/game/stdout.log and
# stderr.log. SETUP_PID is the time limit's.
run_in_root() { # <root> <mount function> <its arguments...> -- <variable=value...>
  local root=$1 mounts=$2
  shift 2
  local -a arguments=()
  while (($#)) && [[ $1 != -- ]]; do
    arguments+=("$1")
    shift
  done
  shift
  timeout -k 2 "$PROGRAM_LIFETIME" unshare --mount --propagation private -- \
    bash -c "$(declare -f in_namespace enter_root "$mounts"); in_namespace \"\$@\"" namespace \
    "$work/namespace.pid" "$mounts" "${arguments[@]}" -- chroot "$root" /usr/bin/env -i "$@" /game/Setup \
    >"$root/game/stdout.log" 2>"$root/game/stderr.log" &
  SETUP_PID=$!
}

# The root entered, with an empty file over its SDL2: a system without it.
enter_root_without_sdl() { # <root> <empty file> <the root's SDL2, as it is inside>
  enter_root "$1" && mount --bind "$2" "$1$3"
}

# The bundle's dialog in the Debian root, on the check's virtual X screen;
# then with a pad, through the root's SDL2; then with that SDL2 hidden, with
# no pad and nothing said.
bundle_on_other_release() {
  local root=$other_root name sdl
  printf '%s' "$BUNDLE_STORED" >"$root/game/data/Qm.Ini"
  player_environment "$OTHER_HOME" "$OTHER_HOME/runtime"
  if start_in_namespace enter_root "$root" -- \
    chroot "$root" /usr/bin/env -i "${PLAYER_ENVIRONMENT[@]}" /game/Setup; then
    press "${BUNDLE_KEYS[@]}"
    expect_exit_0 "the bundle on Debian $OTHER_RELEASE"
    expect_file "the bundle on Debian $OTHER_RELEASE" "$root/game/data/Qm.Ini" "$BUNDLE_SAVED"
  fi
  rm -f "$root/game/data/Qm.Ini"

  name="the bundle on Debian $OTHER_RELEASE with a pad"
  pad_prepare "$root/game" "$root"
  run_in_root "$root" enter_root "$root" -- "${PLAYER_ENVIRONMENT[@]}" "${PAD_ENVIRONMENT[@]}"
  if pad_await "$root/game"; then
    pad "tap down" "tap right" "tap start"
    expect_quiet_exit "$name" "$root/game"
    expect_file "$name" "$root/game/data/Qm.Ini" "${DEFAULT_FILE/MouseSpeed=5/MouseSpeed=6}"
  fi
  rm -f "$root/game/data/Qm.Ini"

  name="the bundle on Debian $OTHER_RELEASE without SDL2"
  sdl=$(chroot "$root" /usr/bin/realpath /usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0)
  : >"$work/no-sdl"
  pad_prepare "$root/game" "$root"
  run_in_root "$root" enter_root_without_sdl "$root" "$work/no-sdl" "$sdl" -- \
    "${PLAYER_ENVIRONMENT[@]}" "${PAD_ENVIRONMENT[@]}"
  if await_dialog "$name"; then
    sleep 1.5
    [[ ! -e $PAD_STATUS ]] || fail "$name: a pad was attached, so SDL started"
    press Escape
    expect_quiet_exit "$name" "$root/game"
  fi
}

# No process may outlive the checks in the Debian root, which then goes.
remove_other_root() {
  local root=$other_root left
  left=$(processes_rooted_in "$root" | tr '\n' ' ')
  if [[ -n $left ]]; then
    fail "processes left in the Debian $OTHER_RELEASE root: $left"
    # shellcheck disable=SC2086 # the list of PIDs
    kill -KILL $left 2>/dev/null
  fi
  # Nothing is mounted there (see mounts_in), so nothing outside goes with it.
  [[ -n $(mounts_in "$root") ]] || rm -rf "$root"
}

# --- on GNOME's mutter ----------------------------------------------------------

# The bundle as a client of the nested compositor (tests/wayland/nested.sh).
start_bundle_nested() { # <game dir>
  nested_exec timeout -k 2 "$PROGRAM_LIFETIME" "$1/Setup" >"$1/stdout.log" 2>"$1/stderr.log" &
  SETUP_PID=$!
}

# /proc, and the compositor's runtime folder, with its Wayland socket, at its
# own path in the root.
enter_root_with_runtime() { # <root> <runtime folder>
  mount -t proc proc "$1/proc" && mkdir -p "$1$2" && mount --bind "$2" "$1$2"
}

# The bundle in the Debian root (<root>/game), natively on the compositor's
# Wayland display.
start_bundle_in_root() { # <game dir>
  local root=${1%/game}
  run_in_root "$root" enter_root_with_runtime "$root" "$NESTED_RUNTIME" -- HOME="$OTHER_HOME" \
    XDG_RUNTIME_DIR="$NESTED_RUNTIME" WAYLAND_DISPLAY="$NESTED_WAYLAND" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" ${QM_TEST_RUN:+QM_TEST_RUN="$QM_TEST_RUN"}
}

bundle_on_desktops() { # <the Debian root, or "" without one>
  local game=$work/bundle-mutter
  mkdir -p "$game/data"
  tar -xzf "$bundle" -C "$game"
  if start_nested mutter; then
    expect_dialog_on_x11 "the bundle on mutter through Xwayland" mutter "$game" start_bundle_nested
  else
    fail "mutter did not start with Xwayland"
  fi
  stop_nested
  [[ -n $1 ]] || return
  if start_nested mutter --no-x11; then
    expect_framed_natively "the bundle on mutter natively, on Debian $OTHER_RELEASE" "$1/game" \
      start_bundle_in_root
  else
    fail "mutter did not start without Xwayland"
  fi
  stop_nested
}
