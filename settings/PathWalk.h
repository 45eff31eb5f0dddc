#pragma once

#include "UniqueFd.h"

#include <optional>
#include <string>
#include <string_view>

// File system paths of any length, walked one name at a time. No system call
// ever sees more than one component, so a path longer than PATH_MAX works as
// well as a short one, and names are bytes, never decoded.
namespace path_walk {

// A path split at its last "/": "/a/b/c" gives "/a/b" and "c", "c" gives
// "." and "c", "/c" gives "/" and "c".
struct Split
{
    std::string folder;
    std::string name;
};
Split SplitLast(std::string_view path);

// Opens the folder at `path`: from "/" when it is absolute, otherwise from
// `start` (AT_FDCWD: the working directory). Symbolic links along the way are
// followed as the kernel would; a path too long for the kernel is walked one
// name at a time. The result is opened with `flags` (O_PATH, or
// O_RDONLY to lock, sync and list it); invalid, with errno set, on failure.
UniqueFd OpenFolder(int start, std::string_view path, int flags);

// The file a name in a folder stands for after following symbolic links: the
// folder that holds it and its name there, which is not a link (and may not
// exist). Nothing, with errno set, for a loop or a link into nowhere.
struct Place
{
    UniqueFd folder;
    std::string name;
};
std::optional<Place> FollowLinks(Place place, int folderFlags);

// The absolute path of an open folder, for any length, or nothing when it
// cannot be found (a folder removed, or one above it unreadable).
std::optional<std::string> AbsolutePath(int folder);

} // namespace path_walk
