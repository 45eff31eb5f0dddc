#include "FileReplace.h"

#include "ExtendedAttributes.h"
#include "GroupTakeover.h"
#include "NewFileMode.h"
#include "PathWalk.h"
#include "SignalShield.h"
#include "UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>
#include <utility>

namespace file_replace {
namespace {

using profile_file::WriteError;

// Writes all of `bytes` at `offset`, or at the file's position when there
// is none; false, with errno set, when a write fails.
bool WriteAll(int fd, std::string_view bytes, std::optional<off_t> offset = std::nullopt)
{
    while (!bytes.empty()) {
        const ssize_t done = offset ? ::pwrite(fd, bytes.data(), bytes.size(), *offset)
                                    : ::write(fd, bytes.data(), bytes.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            if (done == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
        if (offset) *offset += done;
    }
    return true;
}

// The name of a new copy of `name`: "<name>.XXXXXX" beside it, or a short
// hidden ".qmXXXXXX" when the suffix would make the name longer than a name
// may be.
std::string TemporaryName(const std::string& name, const unsigned char (&random)[6])
{
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string tempName = name.size() + 1 + sizeof random <= NAME_MAX ? name + '.' : std::string(".qm");
    for (unsigned char r : random) tempName += Letters[r % (sizeof Letters - 1)];
    return tempName;
}

// Calls `make` with new names for a copy of `name` (TemporaryName) until it
// takes one that is free; `tempName` gets the name it took, and only that:
// a name it did not take may be another writer's. False, with errno set,
// when `make` fails for another reason, or after 100 names in use.
template <class Make>
bool UnderFreeName(const std::string& name, std::string& tempName, Make make)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[6] = {};
        if (::getrandom(random, sizeof random, GRND_NONBLOCK) != sizeof random) {
            const auto seed =
                static_cast<unsigned>(::getpid()) * 2654435761u + static_cast<unsigned>(attempt);
            for (std::size_t i = 0; i < sizeof random; ++i)
                random[i] = static_cast<unsigned char>(seed >> (i * 5));
        }
        std::string candidate = TemporaryName(name, random);
        if (make(candidate)) {
            tempName = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    errno = EEXIST;
    return false;
}

// A new file in `folder` named by TemporaryName, created exclusively and
// private to this user (0600, or less under the umask; a folder's default ACL
// gives other users nothing either, as the group class is masked off).
UniqueFd CreateTemporary(int folder, const std::string& name, std::string& tempName)
{
    UniqueFd fd;
    UnderFreeName(name, tempName, [&](const std::string& candidate) {
        fd = UniqueFd(
            ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        return fd.valid();
    });
    return fd;
}

// A new file in `folder` without a name, where the file system makes one:
// nobody can open it, and it is gone when the program ends before it is
// named. Invalid, with errno set, where the kernel refuses.
UniqueFd CreateUnnamed(int folder, mode_t mode)
{
    return UniqueFd(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
}

// Gives the unnamed file `fd` the name `name` in `folder`: through its link
// in /proc, which any user may link from, or directly, which only a user
// with the right to (CAP_DAC_READ_SEARCH) may, where /proc is not mounted.
// False, with errno set (EEXIST: the name is taken).
bool Link(int fd, int folder, const std::string& name)
{
    if (::linkat(AT_FDCWD, path_walk::ThroughProc(fd).c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    if (errno == EEXIST) return false;
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}

struct Owner
{
    uid_t uid;
    gid_t gid;
};

// Who the new copy of the file is to belong to: the same owner and group,
// or this player with the same group for a file of a shared group folder
// that this player may take over; nothing when that cannot be (another
// user's file, for anyone but root).
std::optional<Owner> OwnerOfCopy(const Target& target)
{
    const struct stat& existing = *target.existing;
    const uid_t self = ::geteuid();
    if (self == 0 || existing.st_uid == self) return Owner{existing.st_uid, existing.st_gid};
    if (!group_takeover::MayTakeOver(target.folder, target.existingFile, existing)) return std::nullopt;
    return Owner{self, existing.st_gid};
}

// Gives the new copy `fd`, its bytes written and synced, the owner `owner`
// and the group, mode and extended attributes (ACLs among them) of the file
// it replaces, the open file `file`; false when they cannot all be kept. On
// the way from 0600 the copy never gives anyone a right the file does not: a
// change of owner clears set-ID bits, and an ACL sets the group's mode bits,
// so the owner comes first, then the attributes (an inherited ACL goes),
// then the mode; then everything is checked.
bool KeepAttributes(int fd, const struct stat& existing, const Owner& owner, int file)
{
    struct stat now = {};
    if (::fstat(fd, &now) != 0) return false;
    if ((now.st_uid != owner.uid || now.st_gid != owner.gid) && ::fchown(fd, owner.uid, owner.gid) != 0)
        return false;
    if (!extended_attributes::CopyAll(file, fd)) return false;
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return false;
    // The kernel drops a setgid bit it does not allow; compare what is there.
    return ::fstat(fd, &now) == 0 && now.st_uid == owner.uid && now.st_gid == owner.gid
        && (now.st_mode & 07777) == (existing.st_mode & 07777);
}

// Gives a new file's copy `fd`, its bytes written and synced, the mode that
// a file created in the folder gets, just as if it had been created with
// 0666 (the umask honoured, the folder's default ACL inherited), or 0664 in a
// setgid folder its group may write: such a file is for the whole group,
// whatever the umask. An unnamed copy was created with 0666 and has that
// mode from the system already; a named one was made 0600, and its rights
// only grow.
bool GiveNewFileMode(int folder, int fd, bool named)
{
    struct stat copy = {};
    struct stat info = {};
    if (::fstat(fd, &copy) != 0 || ::fstat(folder, &info) != 0) return false;
    // A file system that gives a new file rights it was not asked for (FAT,
    // exFAT, NTFS without permissions) shows every file with the mount's one
    // owner and mode: the copy already has what any new file gets there, and
    // a player who is not the mount's owner could not change it anyway.
    if (named && (copy.st_mode & 07777 & ~mode_t{0600}) != 0) return true;
    std::optional<mode_t> mode = 0664;
    if (!group_takeover::IsGroupFolder(info))
        mode = named ? new_file_mode::Created(folder) : std::optional<mode_t>(copy.st_mode & 07777);
    if (!mode) return false;
    return (copy.st_mode & 07777) == *mode || ::fchmod(fd, *mode) == 0;
}

// Reserves room for a file growing to `size` without changing its length.
bool Reserve(int file, off_t from, off_t size)
{
    if (size <= from) return true;
    if (::fallocate(file, FALLOC_FL_KEEP_SIZE, from, size - from) == 0) return true;
    if (errno != EOPNOTSUPP && errno != ENOSYS) return false;
    // Where the file system cannot reserve without growing the file, the
    // file grows now (by zeros) and is cut back if anything fails.
    const int error = ::posix_fallocate(file, from, size - from);
    if (error == 0 || error == EOPNOTSUPP || error == EINVAL) return true;
    // Cutting back is all that can be done; its own failure changes nothing.
    [[maybe_unused]] const int cut = ::ftruncate(file, from);
    errno = error;
    return false;
}

// A new copy of the file, made in its folder: without a name where the
// kernel makes one there (nobody can open it, and it is gone should the
// program end), or under a name of its own beside the file, private to this
// user (0600) until its bytes are on disk. A name it has goes with it, unless
// it took the file's place.
class Copy
{
public:
    enum class Kind { Unnamed, Named };

    explicit Copy(int folder) : folder_(folder) {}
    ~Copy()
    {
        fd_.Reset();
        if (!tempName_.empty() && !placed_) ::unlinkat(folder_, tempName_.c_str(), 0);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // A copy of a file is made private, to get the file's rights later; an
    // unnamed new file is made with 0666, and so gets what any new file gets
    // there (the umask, the folder's default ACL). False, with errno set.
    bool Make(Kind kind, const Target& target)
    {
        named_ = kind == Kind::Named;
        fd_ = named_ ? CreateTemporary(folder_, target.name, tempName_)
                     : CreateUnnamed(folder_, target.existing != nullptr ? 0600 : 0666);
        return fd_.valid();
    }

    int fd() const { return fd_.get(); }
    bool Named() const { return named_; }

    // An unnamed copy gets a name: the file's own, for a first save (EEXIST:
    // another writer made the file meanwhile), or one of its own beside it.
    // False, with errno set.
    bool GiveName(const Target& target)
    {
        if (target.existing == nullptr) return Link(fd_.get(), folder_, target.name);
        return UnderFreeName(target.name, tempName_, [&](const std::string& candidate) {
            return Link(fd_.get(), folder_, candidate);
        });
    }

    // Closes a named copy, whose close may report a failed write.
    bool Close() { return ::close(fd_.release()) == 0; }

    // Renames the copy over the file, where it has a name of its own.
    bool RenameOver(const std::string& name)
    {
        placed_ = tempName_.empty() || ::renameat(folder_, tempName_.c_str(), folder_, name.c_str()) == 0;
        return placed_;
    }

private:
    int folder_;
    UniqueFd fd_;
    std::string tempName_;
    bool named_ = false;
    bool placed_ = false;
};

Replacement Failed(int error) { return {Outcome::Failed, FromErrno(error)}; }

// The bytes on disk in the copy; errno of the failing call, or 0.
int WriteAndSync(int fd, const NewBytes& bytes)
{
    for (std::string_view part : {bytes.head, bytes.middle, bytes.tail}) {
        if (!WriteAll(fd, part)) return errno;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Whole and on disk: only now may the copy have the file's rights (an
// unnamed new file was made with them: nobody can open it). These changes
// reach the disk with the folder's sync after the rename, as a journal
// commits them no later than the rename that follows them.
bool GiveRights(const Copy& copy, const Target& target, const std::optional<Owner>& owner)
{
    if (target.existing != nullptr)
        return KeepAttributes(copy.fd(), *target.existing, *owner, target.existingFile);
    return GiveNewFileMode(target.folder, copy.fd(), copy.Named());
}

// The copy takes the file's place: named, if it has no name yet, only now,
// in the instant before it is renamed over the file; then the folder is
// synced. Nothing when an unnamed copy cannot be named: a named copy is
// tried instead.
std::optional<Replacement> PutInPlace(Copy& copy, const Target& target)
{
    if (!copy.Named()) {
        if (!copy.GiveName(target)) {
            if (target.existing == nullptr && errno == EEXIST)
                return Replacement{Outcome::Failed, WriteError::ChangedByAnotherWriter};
            return std::nullopt;
        }
    } else if (!copy.Close()) {
        return Failed(errno);
    }
    if (!copy.RenameOver(target.name)) {
        // A sticky folder lets only a file's owner replace it, and a file
        // bind-mounted on its own cannot be replaced (EBUSY).
        if (target.existing != nullptr && (errno == EACCES || errno == EPERM || errno == EBUSY))
            return Replacement{Outcome::WriteInPlace};
        return Failed(errno);
    }
    if (::fsync(target.folder) != 0) return Failed(errno);
    return Replacement{Outcome::Replaced};
}

// One try with a copy of the kind given; nothing when an unnamed copy cannot
// be made or named: a named copy is tried then.
std::optional<Replacement> Try(const Target& target, const NewBytes& bytes, const std::optional<Owner>& owner,
                               Copy::Kind kind)
{
    Copy copy(target.folder);
    if (!copy.Make(kind, target)) {
        if (kind == Copy::Kind::Unnamed) return std::nullopt;
        // A folder that takes no new file from this player: in place.
        if (target.existing != nullptr && (errno == EACCES || errno == EPERM))
            return Replacement{Outcome::WriteInPlace};
        return Failed(errno);
    }
    if (const int error = WriteAndSync(copy.fd(), bytes); error != 0) return Failed(error);
    if (!GiveRights(copy, target, owner))
        return target.existing != nullptr ? Replacement{Outcome::WriteInPlace} : Failed(errno);
    if (!Unchanged(target.folder, target.name, target.read))
        return Replacement{Outcome::Failed, WriteError::ChangedByAnotherWriter};
    return PutInPlace(copy, target);
}

bool Same(const Identity& a, const Identity& b)
{
    return a.exists == b.exists && path_walk::SameFile(a.info, b.info) && a.info.st_size == b.info.st_size
        && a.info.st_mtim.tv_sec == b.info.st_mtim.tv_sec && a.info.st_mtim.tv_nsec == b.info.st_mtim.tv_nsec;
}

} // namespace

Identity IdentityOf(const struct stat& info) { return {true, info}; }

bool Unchanged(int folder, const std::string& name, const Identity& read)
{
    struct stat info = {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return !read.exists && errno == ENOENT;
    return read.exists && Same(IdentityOf(info), read);
}

WriteError FromErrno(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return WriteError::DiskFull;
    case EROFS: return WriteError::ReadOnly;
    case EACCES:
    case EPERM: return WriteError::NoPermission;
    case ENOENT:
    case ENOTDIR: return WriteError::FolderMissing;
    case ELOOP:
    case EISDIR:
    case ENXIO: return WriteError::NotRegularFile;
    default: return WriteError::IoError;
    }
}

Replacement ReplaceAtomically(const Target& target, const NewBytes& bytes)
{
    // Another user's file that cannot stay theirs is written in place.
    std::optional<Owner> owner;
    if (target.existing != nullptr && !(owner = OwnerOfCopy(target))) return {Outcome::WriteInPlace};
    // From the copy's creation to its rename or removal, a signal that ends
    // the program would leave a named copy behind: such signals wait until
    // then.
    const SignalShield shield;
    if (const std::optional<Replacement> done = Try(target, bytes, owner, Copy::Kind::Unnamed)) return *done;
    return Try(target, bytes, owner, Copy::Kind::Named).value();
}

WriteError OverwriteInPlace(int folder, const std::string& name, int file, std::string_view old,
                            const NewBytes& bytes, const Identity& read)
{
    std::string updated;
    updated.reserve(bytes.size());
    updated.append(bytes.head).append(bytes.middle).append(bytes.tail);
    const std::size_t common = static_cast<std::size_t>(
        std::mismatch(old.begin(),
                      old.begin() + static_cast<std::ptrdiff_t>(std::min(old.size(), updated.size())),
                      updated.begin())
            .first
        - old.begin());
    if (common == old.size() && common == updated.size()) return WriteError::None;

    if (!Unchanged(folder, name, read)) return WriteError::ChangedByAnotherWriter;
    // From the reservation (which may grow the file) to the last byte put
    // back, a signal that ends or stops the program would leave the file
    // torn: such signals wait until the file is whole again.
    const SignalShield shield;
    const auto oldSize = static_cast<off_t>(old.size());
    const auto newSize = static_cast<off_t>(updated.size());
    if (!Reserve(file, oldSize, newSize)) return FromErrno(errno);

    const auto from = static_cast<off_t>(common);
    if (WriteAll(file, std::string_view(updated).substr(common), from)
        && (newSize >= oldSize || ::ftruncate(file, newSize) == 0) && ::fsync(file) == 0)
        return WriteError::None;

    // Put the old bytes back, so that the file is what it was.
    const int error = errno;
    // Each step is worth trying whatever the one before it did.
    (void)WriteAll(file, old.substr(common), from);
    [[maybe_unused]] const int cut = ::ftruncate(file, oldSize);
    (void)::fsync(file);
    return FromErrno(error);
}

} // namespace file_replace
