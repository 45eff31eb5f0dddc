#pragma once

#include "WriteError.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

// The two ways a write puts a file's new bytes on disk, both relative to the
// descriptor of the folder that holds the file.
namespace file_replace {

// What a file was when it was read: a writer that changes it changes one of
// these.
struct Identity
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    struct timespec modified = {};
};
Identity IdentityOf(const struct stat& info);

// True when `name` in `folder` is still the file that was read (or still
// missing, when it was missing).
bool Unchanged(int folder, const std::string& name, const Identity& read);

profile_file::WriteError FromErrno(int error);

// The new bytes are the three parts one after the other.
struct NewBytes
{
    std::string_view head;
    std::string_view middle;
    std::string_view tail;

    std::size_t size() const { return head.size() + middle.size() + tail.size(); }
};

// Writes a new copy of the file in its folder, syncs it and puts it in the
// file's place, then syncs the folder. The copy has no name (O_TMPFILE) where
// the kernel makes one there, and is named only in the instant before it is
// renamed over the file (a first save names it as the file itself);
// otherwise, or when it cannot be named, it is made under a name beside the
// file and is private to this user (0600) until its bytes are written and
// synced. Only then does it get the owner, group, mode and extended
// attributes (ACLs included) of `existing`, the file open as `existingFile`
// (a file of another user's in a shared group folder becomes this player's,
// with the same group and mode, where group_takeover::MayTakeOver allows
// it), or, for a new file, the mode
// a file created in the folder gets (the umask, the folder's default ACL;
// 0664 in a setgid folder its group may write, so the group's next user can
// save too), which an unnamed copy gets as it is made. The signals SignalShield holds wait from the copy's
// creation until it is renamed or removed, so an interrupted save leaves no copy behind (SIGKILL and a power
// loss can, in the instant a copy has a name). Nothing when the result could not keep the existing file's
// owner, group, mode or attributes, the folder takes no new file, or the file cannot be renamed over (a file
// bind-mounted on its own): the file is untouched and is to be written in place. WriteError::None when done.
// QSaveFile does the same on a path name; here the copy is made relative to the folder's descriptor (any path
// length, the folder that is locked), its owner and group are checked after they are set, and the caller
// learns when the copy cannot be identical, to write in place instead.
std::optional<profile_file::WriteError> ReplaceAtomically(int folder, const std::string& name,
                                                          const struct stat* existing, int existingFile,
                                                          const NewBytes& bytes, const Identity& read);

// Rewrites the open file `file` in place from its first changed byte: space
// for a longer file is reserved first, then the bytes are written, the length
// set and the file synced. A failure after the first byte was overwritten
// writes the old bytes back before it is reported. The signals SignalShield
// holds (those that end or stop the program) wait until the rewrite, or the
// putting back, is done.
profile_file::WriteError OverwriteInPlace(int folder, const std::string& name, int file, std::string_view old,
                                          const NewBytes& bytes, const Identity& read);

} // namespace file_replace
