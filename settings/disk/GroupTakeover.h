#pragma once

#include <sys/stat.h>

// When a player may replace a file of another user's in a shared group
// folder with a copy of their own: the copy belongs to the player, with the
// file's group, mode and ACL.
namespace group_takeover {

// Whether `folder` (its look) is a shared group folder: setgid, so that a
// file made there is of its group, and writable by that group.
bool IsGroupFolder(const struct stat& folder);

// Whether this player, who does not own the file `file` (open as `fd`) in
// `folder`, may take it over. Only in a setgid folder its group may write,
// for a file of that group which the group may write (through the ACL's
// owning-group entry, within its mask) and that is not set-user-ID; and
// only when nobody gains or loses a right by it:
// - the old owner keeps every right it had as the owner, now as anyone but
//   the owner gets rights from the same ACL (below); root needs none;
// - this player, as the new owner, gains no right it lacks now.
// A user who does not own the file gets its rights from the ACL as the
// kernel gives them: through the user's named entry when there is one,
// otherwise through the entry of one of the user's groups (the owning
// group's entry, group::, or a named group's), otherwise through the others'
// entry; the mask bounds the named and group entries. The old owner's groups
// come from the group database, this player's from the process. False when
// any of it cannot be read: the ACL, the old owner's account or groups.
bool MayTakeOver(int folder, int fd, const struct stat& file);

} // namespace group_takeover
