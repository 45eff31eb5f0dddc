#include "PathWalk.h"

#include "TextUnits.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace path_walk {
namespace {

constexpr int MaxLinks = 40; // as the kernel allows in one path

// Calls `visit` with each entry of `folder` but "." and "..", until it
// returns true; nothing happens when the folder cannot be listed.
template <class Visit>
void ForEachEntry(int folder, Visit visit)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != ".." && visit(*entry)) break;
    }
    ::closedir(dir);
}

// The name under which `parent` lists the folder `child`, or nothing.
std::optional<std::string> NameIn(int parent, const struct stat& child)
{
    std::optional<std::string> found;
    ForEachEntry(parent, [&](const dirent& entry) {
        if (entry.d_type != DT_DIR && entry.d_type != DT_UNKNOWN) return false;
        // The entry's own inode number differs from the child's at a mount
        // point, so every candidate is looked at.
        struct stat info = {};
        if (::fstatat(parent, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(info, child))
            return false;
        found = std::string(entry.d_name);
        return true;
    });
    return found;
}

std::optional<std::string> PathFromProc(int folder)
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink(ThroughProc(folder).c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer || buffer[0] != '/')
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

// The absolute path found by climbing to "/" through "..", naming each
// folder by looking it up in its parent.
std::optional<std::string> PathByClimbing(int folder)
{
    std::string path;
    UniqueFd current(::openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return std::nullopt;
    for (;;) {
        struct stat here = {};
        struct stat above = {};
        UniqueFd parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!parent.valid() || ::fstat(current.get(), &here) != 0 || ::fstat(parent.get(), &above) != 0)
            return std::nullopt;
        if (SameFile(here, above)) break; // the root
        const auto name = NameIn(parent.get(), here);
        if (!name) return std::nullopt;
        path.insert(0, "/" + *name);
        current = std::move(parent);
    }
    return path.empty() ? std::string("/") : path;
}

} // namespace

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool IsPlainName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

std::string ThroughProc(int fd, std::string_view rest)
{
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (!rest.empty()) path.append("/").append(rest);
    return path;
}

bool OthersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool MayUseFile(int folder, const struct stat& file)
{
    if (file.st_nlink <= 1) return true;
    struct stat holder = {};
    return ::fstat(folder, &holder) == 0 && !OthersMayWrite(holder);
}

namespace {

constexpr int NodeFlags = O_PATH | O_NOFOLLOW | O_CLOEXEC;

// A path split at its last "/", as views of it: "/a/b/c" gives "/a/b" and
// "c", "c" gives "" (the folder a walk starts from) and "c", "/c" gives "/"
// and "c".
struct Split
{
    std::string_view folder;
    std::string_view name;
};

Split SplitLast(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {path.substr(0, 0), path};
    return {path.substr(0, std::max<std::size_t>(slash, 1)), path.substr(slash + 1)};
}

// The name as `folder` lists it: `name` itself when listed, otherwise the
// name that equals it ignoring ASCII letter case, the first in byte order
// when several do; nothing when none does or the folder cannot be listed.
// The listing is the file system's own answer, also where it ignores case
// itself (exFAT): a name found there by any spelling is listed as stored.
std::optional<std::string> SpelledAs(int folder, std::string_view name)
{
    std::optional<std::string> found;
    ForEachEntry(folder, [&](const dirent& entry) {
        const std::string_view candidate = entry.d_name;
        if (candidate == name) {
            found = std::string(candidate);
            return true;
        }
        if (text_units::SameName(candidate, name) && (!found || candidate < *found))
            found = std::string(candidate);
        return false;
    });
    return found;
}

// One walk: the links it has followed so far count towards one limit, and
// it remembers whether it refused a link. The names of the path it was
// given, `given` (not those inside a link's target), are matched as
// `spelling` says and written, as found, into `spelled`.
class Walker
{
public:
    Walker(std::string_view given, Rules rules, std::string* spelled)
        : given_(given), rules_(rules), spelled_(spelled)
    {}

    // The folder `path` names, from `from` (absolute: from "/"). `path` is
    // the given path's folder part (`given`), or a link's target.
    UniqueFd Folder(int from, std::string_view path, bool given = false)
    {
        UniqueFd current; // the folder reached; while none, `from` itself
        if (!path.empty() && path.front() == '/') {
            current = UniqueFd(::openat(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (!current.valid()) return current;
        }
        while (!path.empty()) {
            const std::size_t slash = path.find('/');
            const std::string_view component = path.substr(0, slash);
            path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
            if (component.empty() || component == ".") continue;
            const int folder = current.valid() ? current.get() : from;
            std::string name(component);
            if (given) Respell(folder, component, name);
            current = Step(folder, name);
            if (!current.valid()) return current;
        }
        if (!current.valid()) current = UniqueFd(::openat(from, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        return current;
    }

    // Follows the last name's links until `name` in `folder` is not a link.
    // `name` is at first the given path's last name, `component`.
    // False, with errno set, for a link into nowhere, a loop, or a refused link.
    bool FollowLast(UniqueFd& folder, std::string& name, std::string_view component, bool& followedAny)
    {
        if (IsPlainName(name)) Respell(folder.get(), component, name);
        for (bool followed = false;; followed = true) {
            if (!IsPlainName(name)) return true;
            // Whatever is not a link needs no more than a look: the file is
            // opened later without following links, so a link put in its
            // place meanwhile is refused there.
            struct stat info = {};
            if (::fstatat(folder.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
                return errno == ENOENT && !followed; // missing: a new file
            if (!S_ISLNK(info.st_mode)) return true;
            const UniqueFd node(::openat(folder.get(), name.c_str(), NodeFlags));
            if (!node.valid()) return errno == ENOENT && !followed;
            if (::fstat(node.get(), &info) != 0) return false;
            if (!S_ISLNK(info.st_mode)) return true;
            const std::optional<std::string> target = Target(folder.get(), node.get(), info);
            if (!target) return false;
            const Split split = SplitLast(*target);
            UniqueFd next = Folder(folder.get(), split.folder);
            if (!next.valid()) return false;
            folder = std::move(next);
            name = std::string(split.name);
            followedAny = true;
        }
    }

    bool Refused() const { return refused_; }

private:
    // The folder `name` in `folder` leads to, a link followed.
    UniqueFd Step(int folder, const std::string& name)
    {
        // A folder (never a link, with O_NOFOLLOW) in one call; a link, or
        // anything else, is looked at below.
        UniqueFd node(::openat(folder, name.c_str(), NodeFlags | O_DIRECTORY));
        if (!node.valid() && errno == ENOTDIR) {
            node = UniqueFd(::openat(folder, name.c_str(), NodeFlags));
            struct stat info = {};
            if (!node.valid() || ::fstat(node.get(), &info) != 0) return {};
            if (S_ISLNK(info.st_mode)) {
                const std::optional<std::string> target = Target(folder, node.get(), info);
                if (!target) return {};
                return Folder(folder, *target);
            }
            if (!S_ISDIR(info.st_mode)) {
                errno = ENOTDIR;
                return {};
            }
        }
        if (node.valid() && name != ".." && !MayEnter(folder, node.get())) return {};
        return node;
    }

    // Whether `node`, a folder or link in `folder`, is to be trusted there:
    // when others than its owner may write `folder`, it has to belong to
    // root, to this user or to the folder's owner. Otherwise the walk is
    // refused (errno EPERM).
    bool Trusted(int folder, const struct stat& node)
    {
        struct stat holder = {};
        if (::fstat(folder, &holder) != 0) return false;
        if (!OthersMayWrite(holder) || node.st_uid == 0 || node.st_uid == ::geteuid()
            || node.st_uid == holder.st_uid)
            return true;
        refused_ = true;
        errno = EPERM;
        return false;
    }

    // Whether the walk may enter the folder `entered`, found in `folder`.
    bool MayEnter(int folder, int entered)
    {
        if (rules_.folders == Folders::Any) return true;
        struct stat info = {};
        if (::fstat(entered, &info) != 0) return false;
        return Trusted(folder, info);
    }

    // The target of the link `link` (opened with O_PATH | O_NOFOLLOW, `info`
    // its fstat) in `folder`, when it may be followed. The owner checked and
    // the target read come from the one descriptor, so a link swapped in
    // between cannot slip through.
    std::optional<std::string> Target(int folder, int link, const struct stat& info)
    {
        if (++links_ > MaxLinks) {
            errno = ELOOP;
            return std::nullopt;
        }
        if (!Trusted(folder, info)) return std::nullopt;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(link, "", target.data(), target.size());
        if (length < 0) return std::nullopt;
        if (length == 0 || static_cast<std::size_t>(length) >= target.size()) {
            errno = length == 0 ? ENOENT : ENAMETOOLONG;
            return std::nullopt;
        }
        target.resize(static_cast<std::size_t>(length));
        return target;
    }

    // When names are matched ignoring case: `name`, at first `component` (a
    // name of the given path, a view of it), becomes the name `folder` lists
    // for it, which is also written into `spelled` in the component's place.
    // A name the folder does not list stays as it is: a new file's name.
    void Respell(int folder, std::string_view component, std::string& name)
    {
        if (rules_.spelling != Spelling::IgnoreAsciiCase) return;
        std::optional<std::string> found = SpelledAs(folder, component);
        if (!found) return;
        name = std::move(*found);
        if (spelled_ != nullptr)
            spelled_->replace(static_cast<std::size_t>(component.data() - given_.data()), component.size(),
                              name);
    }

    std::string_view given_;
    Rules rules_;
    std::string* spelled_;
    int links_ = 0;
    bool refused_ = false;
};

Resolved Failed(const Walker& walker, Outcome outcome)
{
    Resolved result;
    result.error = errno;
    result.outcome = walker.Refused() ? Outcome::UntrustedLink : outcome;
    return result;
}

} // namespace

Resolved Resolve(int start, std::string_view path, Rules rules, std::string* spelled)
{
    if (spelled != nullptr) spelled->assign(path);
    Walker walker(path, rules, spelled);
    const auto [folderPart, lastName] = SplitLast(path);
    Resolved result;
    result.lookupFolder = walker.Folder(start, folderPart, true);
    if (!result.lookupFolder.valid()) return Failed(walker, Outcome::FolderFailed);
    result.folder = UniqueFd(::openat(result.lookupFolder.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!result.folder.valid()) return Failed(walker, Outcome::FolderFailed);
    result.name = std::string(lastName);
    if (!walker.FollowLast(result.folder, result.name, lastName, result.lastWasLink))
        return Failed(walker, Outcome::FileFailed);
    result.outcome = Outcome::Found;
    return result;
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
