#include "NewFileMode.h"

#include "PathWalk.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

namespace new_file_mode {
namespace {

constexpr mode_t Asked = 0666;

// The process's umask, read without changing it: umask() would change it for
// every thread while it is read.
std::optional<mode_t> Umask()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Umask:", 0) == 0)
            return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
    }
    errno = ENOTSUP;
    return std::nullopt;
}

} // namespace

std::optional<mode_t> Created(int folder)
{
    // acl_get_fd reads only a folder's access ACL: its default one is read
    // through the folder's link in /proc. A folder without one has an empty
    // default ACL; a file system without ACLs answers ENOTSUP.
    const acl_t acl = ::acl_get_file(path_walk::ThroughProc(folder).c_str(), ACL_TYPE_DEFAULT);
    if (acl == nullptr && errno != ENOTSUP) return std::nullopt;
    if (acl != nullptr && ::acl_entries(acl) > 0) {
        // The owner's, the mask's (the owning group's where there is no
        // mask) and the others' permissions.
        mode_t mode = 0;
        ::acl_equiv_mode(acl, &mode);
        ::acl_free(acl);
        return mode & Asked;
    }
    if (acl != nullptr) ::acl_free(acl);
    const std::optional<mode_t> umask = Umask();
    if (!umask) return std::nullopt;
    return Asked & ~*umask;
}

} // namespace new_file_mode
