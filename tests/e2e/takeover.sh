#!/usr/bin/env bash
# Another player's file in a shared group folder, saved with the real dialog.
# In a game's data/ folder (root:games 2770), the player sys presses "OK" on
# a Qm.Ini of daemon's (or of root's, or of a user without an account). The
# new version may take the file's place as sys's own only when that costs
# nobody a right and gives sys none: daemon has to keep every right it had
# as the owner, through the file's ACL as anyone but the owner gets it.
# Otherwise it is written in place and keeps its owner. Each row says who
# may write the file after the save, each player with the groups a login
# gives them: those of the group database, in which the test makes sys a
# member of games and daemon one or not, as the row says (gpasswd), and puts
# both back as they were when it ends. The file's mode and ACL never change.
source "$(dirname "$0")/lib.sh" "$@"
needs_root "run Setup as other users and change the group database"
start_virtual_display 1024x768 || exit 1

readonly GROUP=games

in_group() { # <user>
  [[ " $(id -nG "$1") " == *" $GROUP "* ]]
}

# Makes the group database put <user> in the group, or not.
set_member() { # <user> yes|no
  if [[ $2 == yes ]]; then
    in_group "$1" || gpasswd -a "$1" "$GROUP" >/dev/null || fail "gpasswd -a $1 $GROUP failed"
  else
    ! in_group "$1" || gpasswd -d "$1" "$GROUP" >/dev/null || fail "gpasswd -d $1 $GROUP failed"
  fi
}

for user in daemon sys; do
  if in_group "$user"; then was=yes; else was=no; fi
  at_exit "set_member $user $was"
done
set_member sys yes

# Whether <user>, with the groups of the database, may write <file>: yes or no.
may_write() { # <user> <file>
  if setpriv --reuid="$1" --regid="$1" --init-groups test -w "$2"; then echo yes; else echo no; fi
}

# The uid of a user named, or the uid given.
uid_of() { # <user or uid>
  id -u "$1" 2>/dev/null || echo "$1"
}

stored=$'[Qm]\r\nVideo=1\r\nMute=0\r\n[Other]\r\nA=1\r\n'
saved=$'[Qm]\r\nVideo=1\r\nMute=1\r\nQuality=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n[Other]\r\nA=1\r\n'

# <name> | <daemon in games> | <file's owner> | <mode> | <file's ACL entries> |
# <data/'s ACL entries> | <owner after the save> | <daemon may write after> |
# <sys may write after>; "-": none, or not asked.
rows=(
  "the group's file, its owner in the group|yes|daemon|0664|-|-|sys|yes|yes"
  "the owner's group entry r--, the saver's own entry rw-|yes|daemon|0640|u:sys:rw-|-|daemon|yes|yes"
  "the owner outside the group, let into data/ by an entry of its own|no|daemon|0664|-|u:daemon:rwx|daemon|yes|yes"
  "the owner outside the group, with an entry of its own on the file|no|daemon|0664|u:daemon:rw-|u:daemon:rwx|sys|yes|yes"
  "the saver would gain the owner's execute right|yes|daemon|0764|u:daemon:rwx|-|daemon|yes|yes"
  "an owner without an account|yes|4242|0664|-|-|4242|-|yes"
  "root's file|yes|root|0664|-|-|sys|yes|yes"
)
for row in "${rows[@]}"; do
  IFS='|' read -r name member owner mode file_acl folder_acl owner_after daemon_writes sys_writes <<<"$row"
  set_member daemon "$member"
  game=$(new_game_dir)
  chmod 0755 "$game"
  chown root:"$GROUP" "$game/data"
  chmod 2770 "$game/data"
  [[ $folder_acl == - ]] || setfacl -m "$folder_acl" "$game/data"
  settings=$game/$SETTINGS
  printf '%s' "$stored" >"$settings"
  chown "$owner:$GROUP" "$settings"
  chmod "$mode" "$settings"
  [[ $file_acl == - ]] || setfacl -m "$file_acl" "$settings"
  rights_before=$(stat -c %a "$settings"; getfacl --absolute-names --omit-header --numeric "$settings")
  start_setup_as sys --init-groups "$game/Setup" || continue
  press Tab space          # "Sound off"
  press Return
  expect_exit_0 "$name"
  expect_file "$name" "$settings" "$saved"
  expect_equal "$name: the owner after the save" "$(uid_of "$owner_after")" "$(stat -c %u "$settings")"
  expect_equal "$name: mode and ACL after the save" "$rights_before" \
    "$(stat -c %a "$settings"; getfacl --absolute-names --omit-header --numeric "$settings")"
  [[ $daemon_writes == - ]] || expect_equal "$name: daemon may write" "$daemon_writes" "$(may_write daemon "$settings")"
  expect_equal "$name: sys may write" "$sys_writes" "$(may_write sys "$settings")"
  expect_listing "$name: the shared data folder" "$game/data" Qm.Ini
done

finish
