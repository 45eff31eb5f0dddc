#pragma once

#include "WriteError.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

// The two ways a write puts a file's new bytes on disk, both relative to the
// descriptor of the folder that holds the file.
namespace file_replace {

// What a file was when it was read: a writer that changes it changes its
// device and inode (path_walk::SameFile), its size or its modification time.
struct Identity
{
    bool exists = false;
    struct stat info = {};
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

// The file a write replaces: `name` in `folder` (a descriptor), as it was
// read; `existing` and `existingFile` its look and the file itself open, or
// none for a file not there yet.
struct Target
{
    int folder;
    const std::string& name;
    const struct stat* existing;
    int existingFile;
    Identity read;
};

// What an atomic replace came to: the file replaced, or left as it was,
// either to be written in place instead (the copy could not be what the file
// is) or because the replace failed (`error`).
enum class Outcome { Replaced, WriteInPlace, Failed };
struct Replacement
{
    Outcome outcome;
    profile_file::WriteError error = profile_file::WriteError::None;
};

// Replaces the file with a new copy made in its folder: the copy is made,
// written and synced, given the file's rights, and put in its place (see
// FileReplace.cpp). The copy keeps the file's owner, group, mode and
// extended attributes, ACLs included; a new file gets what a file made in
// the folder gets (0664 in a shared group folder). Signals that end the
// program wait while a copy exists (SignalShield), so an interrupted save
// leaves none behind (SIGKILL and a power loss can, in the instant a copy
// has a name). WriteInPlace when the copy cannot keep what the file carries,
// when another user's file cannot stay theirs and may not be taken over
// (group_takeover::MayTakeOver), when the folder takes no new file from this
// player, or when the file cannot be renamed over (a sticky folder, a file
// bind-mounted on its own). Unlike QSaveFile, this works relative to the
// locked folder's descriptor, not on a path name.
Replacement ReplaceAtomically(const Target& target, const NewBytes& bytes);

// Rewrites the open file `file` in place from its first changed byte: space
// for a longer file is reserved first, then the bytes are written, the length
// set and the file synced. A failure after the first byte was overwritten
// writes the old bytes back before it is reported. The signals SignalShield
// holds (those that end or stop the program) wait until the rewrite, or the
// putting back, is done.
profile_file::WriteError OverwriteInPlace(int folder, const std::string& name, int file, std::string_view old,
                                          const NewBytes& bytes, const Identity& read);

} // namespace file_replace
