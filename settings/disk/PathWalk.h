#pragma once

#include "UniqueFd.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

// File system paths of any length, walked one name at a time: the walk hands
// the system one name at a time, relative to the folder before it, so a path
// longer than PATH_MAX works as well as a short one, and names are bytes,
// never decoded. Whole paths reach the system in two places only, neither
// of them a path the program was given: ThroughProc's /proc/self/fd paths,
// for the calls that take nothing but a path, and AbsolutePath, which asks
// /proc for an open folder's name and stat()s that name to check that it
// still leads to the folder (ProgramFolder.cpp stat()s /proc/self/exe too).
namespace path_walk {

// Whether two looks at files are at the same file: device and inode.
bool SameFile(const struct stat& a, const struct stat& b);

// Whether others than its owner may write the folder `folder` (its look):
// group- or world-writable, sticky or not; where an ACL names other users
// or groups, the group bits are its mask, which holds their rights.
bool OthersMayWrite(const struct stat& folder);

// Whether the file `file` (its look), found in the folder `folder` (a
// descriptor), may be used. A file with more than one name, in a folder
// that others than its owner may write, may not: another user could have
// put that name there for a file of their victim's, as the kernel lets
// anyone link any file where fs.protected_hardlinks is 0. False too when the
// folder cannot be looked at.
bool MayUseFile(int folder, const struct stat& file);

// True for a name that can stand for a file: not empty, "." or "..".
bool IsPlainName(std::string_view name);

// The path through /proc that names what the open descriptor `fd` is (and,
// with `rest`, a path relative to that folder), for the system calls that
// take only a path: the kernel follows it to the very file or folder open,
// whatever its own path. It needs /proc mounted.
std::string ThroughProc(int fd, std::string_view rest = {});

enum class Outcome {
    Found,         // the folder, or the file's place, was reached
    FolderFailed,  // a folder on the way is missing or cannot be opened (`error`)
    FileFailed,    // the last name is a dangling link, a loop, or cannot be looked at (`error`)
    UntrustedLink, // a link or folder on the way belongs to someone this program may not trust
};

// Where a path leads. Every symbolic link on the way, in the folder part and
// for the last name, is followed by hand, one name at a time, under one rule:
// a link in a folder that others than its owner may write (group- or
// world-writable, sticky or not) is followed only when it belongs to root,
// to the user running the program, or to the folder's owner; anyone else
// could have planted it to make this program read or write their victim's
// file. Links in folders only their owner can write are followed as the
// kernel would, at most 40 in all. Folders follow the same rule (unless the
// walk is told otherwise): a folder in a folder that others than its owner
// may write is entered only when it belongs to root, to the user running the
// program, or to that folder's owner, as anyone else could have put it there,
// with links of their own inside. ".." is entered as it is: nobody can plant
// it.
struct Resolved
{
    Outcome outcome = Outcome::FolderFailed;
    int error = 0; // errno of a failed walk
    // The folder in which the path's last name is looked up, after following
    // the links of the folder part (O_PATH).
    UniqueFd lookupFolder;
    // The folder that holds the file and its name there, after following the
    // last name's links (O_PATH). The name is never a symbolic link; it may
    // not exist (a new file), or be "." or "..", which are not files.
    UniqueFd folder;
    std::string name;
    // False when the last name was no link: `folder` is then `lookupFolder`.
    bool lastWasLink = false;
};

// How the names of a path are matched.
enum class Spelling {
    Exact,
    // As the game's platform matches a file name: a name of the path that
    // its folder does not list as spelled stands for the name listed there
    // that equals it ignoring ASCII letter case, the first in byte order
    // when several do (a file system that ignores case itself lists the
    // name as it is stored). The names inside a link's target are matched
    // exactly.
    IgnoreAsciiCase,
};

// Which folders a walk enters.
enum class Folders {
    Trusted, // only those the rule above allows
    Any,     // any: for finding the program's own file, wherever a player keeps it
};

struct Rules
{
    Spelling spelling = Spelling::Exact;
    Folders folders = Folders::Trusted;
};

// Resolves `path`: from "/" when it is absolute, otherwise from the folder
// `start` (AT_FDCWD: the working directory). `spelled`, when given, gets
// `path` with each of its names as it was found, also when the walk fails.
Resolved Resolve(int start, std::string_view path, Rules rules = {}, std::string* spelled = nullptr);

// The absolute path of an open folder, for any length, or nothing when it
// cannot be found (a folder removed, or one above it unreadable).
std::optional<std::string> AbsolutePath(int folder);

} // namespace path_walk
