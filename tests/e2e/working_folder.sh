#!/usr/bin/env bash
# Nothing is read from the folder Setup is started in: started by its full
# path from a folder that holds folders named as Qt's plugin folders are and a
# data/Qm.Ini of its own, Setup opens and lists nothing there, also when the
# game's folder has a name that is not UTF-8 (Qt cannot read that path, and
# would take the working folder for the program's). "OK" saves the game's own
# settings.
source "$(dirname "$0")/lib.sh" "$@"
start_virtual_display 1024x768 || exit 1

# Prints each open or read of the folder, or of anything in it or in the
# folders in it, while it runs (inotify: a program's every open and
# listing, whatever path it took there); stops on SIGTERM.
watch_folder() { # <folder>
  # In place of the shell that runs it, so that its PID is the one to end.
  exec /usr/bin/python3 - "$1" <<'EOF'
import ctypes, os, select, signal, sys
IN_ACCESS, IN_OPEN = 0x1, 0x20
libc = ctypes.CDLL(None, use_errno=True)
fd = libc.inotify_init1(os.O_CLOEXEC)
top = sys.argv[1]
# Listed before it is watched: the listing would be seen too.
folders = [top] + [e.path for e in os.scandir(top) if e.is_dir(follow_symlinks=False)]
watched = {libc.inotify_add_watch(fd, f.encode(), IN_ACCESS | IN_OPEN): f for f in folders}
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
print("watching", flush=True)
while True:
    select.select([fd], [], [])
    data = os.read(fd, 65536)
    while data:
        # struct inotify_event: watch, mask, cookie, length, then the name
        folder = watched[int.from_bytes(data[0:4], "little")]
        mask = int.from_bytes(data[4:8], "little")
        length = int.from_bytes(data[12:16], "little")
        name = data[16:16 + length].rstrip(b"\0").decode(errors="replace")
        print("opened" if mask & IN_OPEN else "read", os.path.join(folder, name), flush=True)
        data = data[16 + length:]
EOF
}

stored=$'[Qm]\r\nVideo=1\r\n'
saved=$'[Qm]\r\nVideo=1\r\nQuality=0\r\nMute=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n'
watcher=""
at_exit '[[ -z $watcher ]] || kill "$watcher" 2>/dev/null'
here=$WORK/started-here
mkdir -p "$here"/{platforms,platformthemes,styles,data,quellmoor-setup-runtime/plugins/platforms}
printf '[Qm]\r\nVideo=4\r\n' >"$here/$SETTINGS"

for name in "plain" $'not UTF-8 \xff'; do
  game=$(mktemp -d "$WORK/game.XXXXXX")/$name
  mkdir -p "$game/data"
  cp "$SETUP_EXECUTABLE" "$game/Setup"
  printf '%s' "$stored" >"$game/$SETTINGS"
  watch_folder "$here" >"$WORK/watched" 2>&1 &
  watcher=$!
  for _ in $(seq 100); do
    [[ -s $WORK/watched ]] && break
    sleep 0.05
  done
  expect_equal "$name: the watcher" watching "$(head -n 1 "$WORK/watched")"
  cd "$here" || fail "cannot enter $here"
  if start_setup "$game"; then
    press Return
    expect_exit_0 "$name: Setup started from another folder"
  fi
  cd "$WORK" || fail "cannot enter $WORK"
  kill "$watcher" && wait "$watcher"
  watcher=""
  expect_equal "$name: what Setup opened or read in the folder it was started in" "" \
    "$(tail -n +2 "$WORK/watched")"
  expect_file "$name: the game's settings" "$game/$SETTINGS" "$saved"
  expect_file "$name: the settings in the folder it was started in" "$here/$SETTINGS" $'[Qm]\r\nVideo=4\r\n'
done

finish
