/*
 * Turns paths into open folder descriptors with a last name, and open folders back into absolute
 * paths, also beyond PATH_MAX. SplitLast cuts a path, OpenFolder opens its folder part, and
 * FollowLinks repeats both for each symbolic link it meets. AbsolutePath goes the other way,
 * asking /proc first and climbing through ".." when that answer is missing or leads elsewhere. No
 * state is kept between calls.
 */
#include "PathWalk.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace path_walk {
namespace {

constexpr int MaxLinks = 40; // as the kernel allows in one path

// Inode numbers are unique only within one file system, so the device has to match too.
bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The name under which `parent` lists the folder `child`, or nothing.
std::optional<std::string> NameIn(int parent, const struct stat& child)
{
    // A descriptor opened with O_PATH, as PathByClimbing passes, cannot be listed, hence this
    // second one. Once fdopendir succeeds it belongs to `dir`, and closedir closes it.
    const int listing = ::openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return std::nullopt;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return std::nullopt;
    }
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        // Some file systems report no type; for those the fstatat below decides.
        if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
        // The entry's own inode number differs from the child's at a mount
        // point, so every candidate is looked at.
        struct stat info = {};
        if (::fstatat(parent, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(info, child)) {
            // Copied before closedir, which frees the memory `name` points into.
            found = std::string(name);
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::optional<std::string> PathFromProc(int folder)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", folder);
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(link, buffer, sizeof buffer);
    // readlink cuts a long answer silently, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/')
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The absolute path found by climbing to "/" through "..", naming each
// folder by looking it up in its parent.
std::optional<std::string> PathByClimbing(int folder)
{
    std::vector<std::string> names;
    UniqueFd current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return std::nullopt;
    for (;;) {
        struct stat here = {};
        struct stat above = {};
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.valid() || ::fstat(current.get(), &here) != 0 || ::fstat(parent.get(), &above) != 0)
            return std::nullopt;
        // Only at "/" does ".." lead back to the same folder, which ends the climb.
        if (SameFile(here, above)) break; // the root
        auto name = NameIn(parent.get(), here);
        if (!name) return std::nullopt;
        names.push_back(std::move(*name));
        current = std::move(parent);
    }
    std::string path;
    // Names were collected from the innermost outwards: "b", then "a", gives "/a/b".
    for (auto it = names.rbegin(); it != names.rend(); ++it) path.append("/").append(*it);
    return path.empty() ? std::string("/") : path;
}

} // namespace

Split SplitLast(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {".", std::string(path)};
    // A trailing "/" leaves an empty name: "a/b/" gives "a/b" and "".
    return {slash == 0 ? std::string("/") : std::string(path.substr(0, slash)),
            std::string(path.substr(slash + 1))};
}

UniqueFd OpenFolder(int start, std::string_view path, int flags)
{
    // A path the kernel takes whole resolves the same way, in one call.
    if (!path.empty() && path.size() < PATH_MAX) {
        UniqueFd folder(::openat(start, std::string(path).c_str(), flags | O_DIRECTORY | O_CLOEXEC));
        // Only a length error is worth walking for; any other failure is final, with errno as
        // openat set it.
        if (folder.valid() || errno != ENAMETOOLONG) return folder;
    }
    const bool absolute = !path.empty() && path.front() == '/';
    UniqueFd current(
        ::openat(absolute ? AT_FDCWD : start, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    while (current.valid() && !path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string name(path.substr(0, slash));
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
        // "a//b" yields "a", "" and "b". A ".." is not skipped: the kernel resolves it from the
        // folder actually reached, which matters after a link.
        if (name.empty() || name == ".") continue;
        current = UniqueFd(::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    // The walk uses O_PATH, which needs no read permission on the folders passed; only the last
    // one is reopened with the access asked for.
    if (!current.valid() || flags == O_PATH) return current;
    return UniqueFd(::openat(current.get(), ".", flags | O_DIRECTORY | O_CLOEXEC));
}

std::optional<Place> FollowLinks(Place place, int folderFlags)
{
    for (int links = 0;; ++links) {
        struct stat info = {};
        if (::fstatat(place.folder.get(), place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            // With no link followed yet, a missing name is still a valid place, returned below.
            if (errno == ENOENT && links > 0) return std::nullopt; // a link into nowhere
            if (errno != ENOENT) return std::nullopt;
            return place;
        }
        if (!S_ISLNK(info.st_mode)) return place;
        // Tested after the link check, so 40 links may be followed and a 41st fails.
        if (links == MaxLinks) {
            errno = ELOOP;
            return std::nullopt;
        }
        std::string target(PATH_MAX, '\0');
        const ssize_t length =
            ::readlinkat(place.folder.get(), place.name.c_str(), target.data(), target.size());
        if (length <= 0) return std::nullopt;
        target.resize(static_cast<std::size_t>(length));
        Split split = SplitLast(target);
        // A relative target starts at the folder holding the link, so `place` must keep that
        // folder open until this call is done.
        UniqueFd folder = OpenFolder(place.folder.get(), split.folder, folderFlags);
        if (!folder.valid()) return std::nullopt;
        place = Place{std::move(folder), std::move(split.name)};
    }
}

std::optional<std::string> AbsolutePath(int folder)
{
    if (auto path = PathFromProc(folder)) {
        // A folder that was removed reads as "... (deleted)"; it is checked
        // like any other answer: the path has to lead back to the folder.
        struct stat expected = {};
        struct stat found = {};
        if (::fstat(folder, &expected) == 0 && ::stat(path->c_str(), &found) == 0
            && SameFile(expected, found))
            return path;
    }
    return PathByClimbing(folder);
}

} // namespace path_walk
