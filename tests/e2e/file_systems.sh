#!/usr/bin/env bash
# Setup on the file systems players keep games on: one row of the table below
# per run. The row's file system is made in an image inside the scratch
# folder and mounted there, in a mount namespace of the script's own, so that
# nothing stays mounted when the script dies. The real program runs from a
# game folder on it, started as the row says, with a settings file whose
# values are all spelled as the program would not write them: "OK" stores
# every one of them again, so the saved bytes show what the dialog read.
# "OK" saves into the same file (atomically or in place, as the row expects),
# no other file appears beside it, and "Cancel" writes nothing. A first save
# makes the file as a plain create would. On the read-only row "OK" shows the
# error box, the file stays as it was, and the message names the file's full
# path. A file system this machine cannot make or mount is reported as
# skipped (exit 77) with the reason.
#   file_systems.sh <Setup executable> <scripts/virtual-display.sh> <settings_probe> <row>
#   file_systems.sh --rows     prints the rows' names

# <row>|<file system>|<where the game is>|<how it is started>|<data folder/file>|<what a save does>
readonly ROWS=(
  "btrfs|btrfs|top level|as it is|data/Qm.Ini|atomic"
  "btrfs_subvolume|btrfs|subvolume|as it is|data/Qm.Ini|atomic"
  "btrfs_loader|btrfs|subvolume|through the loader|data/Qm.Ini|atomic"
  "btrfs_link|btrfs|top level|through a link|data/Qm.Ini|atomic"
  "xfs|xfs|top level|as it is|data/Qm.Ini|atomic"
  "overlay|overlay|lower layer|as it is|data/Qm.Ini|atomic"
  "ntfs|ntfs|top level|as it is|DATA/QM.INI|atomic"
  "exfat|exfat|top level|as it is|Data/qm.ini|atomic"
  "read_only|btrfs|read-only|as it is|data/Qm.Ini|refused"
)

if [[ ${1:-} == --rows ]]; then
  printf '%s\n' "${ROWS[@]%%|*}"
  exit 0
fi
if [[ -z ${QM_OWN_MOUNT_NAMESPACE:-} ]]; then
  if [[ $(id -u) != 0 ]]; then
    echo "Needs root to mount file systems; not tried."
    exit 77
  fi
  QM_OWN_MOUNT_NAMESPACE=1 exec unshare --mount --propagation private bash "$0" "$@"
fi

source "$(dirname "$0")/lib.sh" "$1" "$2"
readonly PROBE=$3 ROW_NAME=$4
for row in "${ROWS[@]}"; do
  [[ ${row%%|*} == "$ROW_NAME" ]] && IFS='|' read -r _ KIND PLACE START SETTINGS_FILE SAVE <<<"$row"
done
[[ -n ${KIND:-} ]] || { echo "No row $ROW_NAME; rows: $(bash "$0" --rows | tr '\n' ' ')" >&2; exit 2; }

readonly IMAGE=$WORK/image MOUNT=$WORK/mnt
# Every value spelled as the program would not write it; what "OK" then
# stores in their place.
readonly STORED=$'[Qm]\r\nVideo=0x1\r\nQuality=7\r\nMute=2\r\nTypeMixing=$14\r\nMouseSpeed=0x7\r\n[Game]\r\nLevel=3\r\n'
readonly SAVED=$'[Qm]\r\nVideo=1\r\nQuality=1\r\nMute=1\r\nTypeMixing=20\r\nMouseSpeed=7\r\n[Game]\r\nLevel=3\r\n'

skip() { # <reason>
  echo "Skipped: $ROW_NAME: $1"
  ((FAILURES)) && finish
  exit 77
}

# Runs a command that makes or mounts the file system; a failure skips the row.
or_skip() { # <what> <command...>
  local said
  command -v "$2" >/dev/null || skip "$1: $2 is not installed"
  said=$("${@:2}" 2>&1) || skip "$1: $said"
}

unmount() { # <mount point>
  umount "$1" 2>/dev/null || umount -l "$1"
}

# Mounts a new file system of the row's kind on $MOUNT.
mount_file_system() {
  mkdir "$MOUNT"
  case $KIND in
    btrfs | xfs)
      truncate -s 300M "$IMAGE"   # XFS takes no less
      or_skip "making $KIND" "mkfs.$KIND" -q "$IMAGE"
      or_skip "mounting $KIND" mount -o loop "$IMAGE" "$MOUNT" ;;
    ntfs)
      truncate -s 64M "$IMAGE"
      or_skip "making NTFS" mkntfs -q -F -f "$IMAGE"
      or_skip "mounting NTFS" ntfs-3g "$IMAGE" "$MOUNT" ;;
    exfat)
      truncate -s 64M "$IMAGE"
      or_skip "making exFAT" mkfs.exfat "$IMAGE"
      # exfat-fuse reads a block device only.
      local loop
      loop=$(losetup --find --show "$IMAGE" 2>&1) || skip "a loop device for exFAT: $loop"
      at_exit "losetup --detach '$loop'"
      or_skip "mounting exFAT" mount.exfat-fuse "$loop" "$MOUNT" ;;
    overlay)
      mkdir "$WORK/lower" "$WORK/upper" "$WORK/overlay-work"
      or_skip "mounting an overlay" mount -t overlay overlay \
        -o "lowerdir=$WORK/lower,upperdir=$WORK/upper,workdir=$WORK/overlay-work" "$MOUNT" ;;
  esac
  at_exit "unmount '$MOUNT'"
}

# Makes the game folder where the row says, with the program, its settings
# file and, for the read-only row, the probe; sets GAME to it.
make_game() {
  GAME=$MOUNT/game
  local where=$GAME
  case $PLACE in
    subvolume)
      btrfs subvolume create "$MOUNT/volume" >/dev/null || { fail "no btrfs subvolume"; return 1; }
      GAME=$MOUNT/volume/game where=$GAME ;;
    "lower layer")
      where=$WORK/lower/game ;; # made before the overlay is mounted
  esac
  mkdir -p "$where/${SETTINGS_FILE%/*}"
  cp "$SETUP_EXECUTABLE" "$where/Setup"
  [[ $SAVE != refused ]] || cp "$PROBE" "$where/probe"
  printf '%s' "$STORED" >"$where/$SETTINGS_FILE"
}

# Starts the program in the game folder as the row says.
start_program() { # <game dir>
  local -a command=("$1/Setup")
  case $START in
    "through the loader")
      command=("$(readelf -l "$SETUP_EXECUTABLE" | sed -n 's/.*program interpreter: \(.*\)]$/\1/p')" "$1/Setup") ;;
    "through a link")
      ln -sfn "$1/Setup" "$WORK/quellmoor-setup"
      command=("$WORK/quellmoor-setup") ;;
  esac
  timeout -k 2 "$PROGRAM_LIFETIME" "${command[@]}" >>"$WORK/program.log" 2>&1 &
  SETUP_PID=$!
  await_dialog "the dialog ($START)"
}

inode() { stat -c %i "$1"; }

if [[ $KIND == overlay ]]; then
  make_game && mount_file_system
else
  mount_file_system && make_game
fi || finish
game=$GAME
if [[ $SAVE == refused ]]; then
  mount -o remount,ro "$MOUNT" || fail "cannot remount $MOUNT read-only"
fi
start_virtual_display 1024x768 || exit 1
settings=$game/$SETTINGS_FILE
before=$(inode "$settings")

# "Cancel" (Esc) writes nothing.
if start_program "$game"; then
  press Escape
  expect_exit_0 "Esc"
  expect_file "Esc" "$settings" "$STORED"
  expect_listing "Esc" "$game/${SETTINGS_FILE%/*}" "${SETTINGS_FILE#*/}"
fi

# "OK" saves the values read, into the same file.
if start_program "$game"; then
  press Return
  if [[ $SAVE == refused ]]; then
    dismiss_error_box "OK on a read-only file system"
    press Escape
    expect_exit_0 "OK, then Esc"
    expect_file "OK" "$settings" "$STORED"
  else
    expect_exit_0 "OK"
    expect_file "OK" "$settings" "$SAVED"
    after=$(inode "$settings")
    case $SAVE in
      atomic) [[ $after != "$before" ]] || fail "the save was not atomic: the file kept its inode" ;;
      "in place") expect_equal "the save in place: the file's inode" "$before" "$after" ;;
    esac
  fi
  expect_listing "OK" "$game/${SETTINGS_FILE%/*}" "${SETTINGS_FILE#*/}"
fi
if [[ $PLACE == "lower layer" ]]; then
  expect_file "the lower layer" "$WORK/lower/game/$SETTINGS_FILE" "$STORED"
fi

# A first save makes the file just as a plain create makes one there (mode
# and owner, under a umask that shows): the probe saves the way the program
# does into a new folder, beside a file created by the shell.
if [[ $SAVE != refused ]]; then
  first=$MOUNT/first
  mkdir "$first"
  (umask 027 && "$PROBE" save "$first/Qm.Ini" Video 1 >/dev/null && : >"$first/plain") \
    || fail "a first save: the probe failed"
  expect_equal "a first save: mode and owner as a plain create's" "$(stat -c '%A %U:%G' "$first/plain")" \
    "$(stat -c '%A %U:%G' "$first/Qm.Ini")"
  expect_listing "a first save" "$first" Qm.Ini plain
fi

# The message names the file by its full path. The probe finds its folder
# and saves the way the program does, and prints the message.
if [[ $SAVE == refused ]]; then
  expect_equal "the message" "Unable to write to $settings" \
    "$("$game/probe" here 2>&1 | sed -n 's/^error: //p')"
fi

finish
