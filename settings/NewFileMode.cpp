#include "NewFileMode.h"

#include "UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace new_file_mode {
namespace {

constexpr mode_t Asked = 0666;

// The process's umask, read without changing it: umask() would change it for
// every thread while it is read.
std::optional<mode_t> Umask()
{
    const UniqueFd status(::open("/proc/self/status", O_RDONLY | O_CLOEXEC));
    if (!status.valid()) return std::nullopt;
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(status.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    static constexpr char Field[] = "\nUmask:";
    const std::size_t at = text.find(Field);
    if (at == std::string::npos) {
        errno = ENOTSUP;
        return std::nullopt;
    }
    return static_cast<mode_t>(std::strtoul(text.c_str() + at + sizeof Field - 1, nullptr, 8) & 0777);
}

// What the folder's default ACL gives a file created with Asked: the owner's,
// the mask's (the owning group's where there is no mask) and the others'
// permissions of the ACL, each cut to what was asked. `mode` stays empty when
// the folder has no default ACL; false, with errno set, when it cannot be
// read. The ACL is stored as the kernel keeps it: a version (2), then entries
// {tag, permissions, id} of 2, 2 and 4 bytes, little-endian.
bool FromDefaultAcl(int folder, std::optional<mode_t>& mode)
{
    static constexpr char Name[] = "system.posix_acl_default";
    mode.reset();
    const ssize_t size = ::fgetxattr(folder, Name, nullptr, 0);
    if (size < 0) return errno == ENODATA || errno == ENOTSUP;
    std::string acl(static_cast<std::size_t>(size), '\0');
    const ssize_t got = ::fgetxattr(folder, Name, acl.data(), acl.size());
    if (got < 0) return false;
    acl.resize(static_cast<std::size_t>(got));
    const auto at = [&acl](std::size_t offset) { return static_cast<unsigned char>(acl[offset]); };
    if (acl.size() < 4 || (acl.size() - 4) % 8 != 0 || at(0) != 2 || at(1) != 0 || at(2) != 0 || at(3) != 0) {
        errno = EINVAL;
        return false;
    }
    enum : unsigned { UserObj = 0x01, GroupObj = 0x04, Mask = 0x10, Other = 0x20 };
    mode_t owner = 0, group = 0, other = 0;
    std::optional<mode_t> mask;
    for (std::size_t entry = 4; entry < acl.size(); entry += 8) {
        const unsigned tag = at(entry) | at(entry + 1) << 8;
        const auto permissions = static_cast<mode_t>(at(entry + 2) & 7);
        if (tag == UserObj) owner = permissions;
        if (tag == GroupObj) group = permissions;
        if (tag == Mask) mask = permissions;
        if (tag == Other) other = permissions;
    }
    mode = ((owner << 6) | (mask.value_or(group) << 3) | other) & Asked;
    return true;
}

} // namespace

std::optional<mode_t> Created(int folder)
{
    const UniqueFd probe(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, Asked));
    if (probe.valid()) {
        struct stat info = {};
        if (::fstat(probe.get(), &info) != 0) return std::nullopt;
        return info.st_mode & 0777;
    }
    // A file system without unnamed files (EOPNOTSUPP), or a kernel without
    // them, which takes the flags for a folder opened to write (EISDIR).
    if (errno != EOPNOTSUPP && errno != EISDIR) return std::nullopt;
    std::optional<mode_t> fromAcl;
    if (!FromDefaultAcl(folder, fromAcl)) return std::nullopt;
    if (fromAcl) return fromAcl;
    const std::optional<mode_t> umask = Umask();
    if (!umask) return std::nullopt;
    return Asked & ~*umask;
}

} // namespace new_file_mode
