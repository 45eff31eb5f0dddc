#include "ExtendedAttributes.h"

#include <acl/libacl.h>
#include <attr/libattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace extended_attributes {
namespace {

// Every attribute but the ACLs, which are libacl's to copy: attr_copy_fd's
// own choice follows /etc/xattr.conf, which an administrator may change for
// the copy tools, and the file has to stay exactly what it was.
int AllButAcls(const char* name, struct error_context*)
{
    return std::strcmp(name, "system.posix_acl_access") != 0
        && std::strcmp(name, "system.posix_acl_default") != 0;
}

// The names of the file's attributes; nothing when they cannot be listed.
std::optional<std::vector<std::string>> Names(int fd)
{
    // Another process may add attributes between asking for the size and
    // reading; a few tries, then give up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return errno == ENOTSUP ? std::optional(std::vector<std::string>{}) : std::nullopt;
        std::string list(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        list.resize(static_cast<std::size_t>(got));
        std::vector<std::string> names;
        for (std::size_t at = 0; at < list.size();) {
            const std::size_t end = std::min(list.find('\0', at), list.size());
            if (end > at) names.emplace_back(list, at, end - at);
            at = end + 1;
        }
        return names;
    }
    return std::nullopt;
}

} // namespace

bool CopyAll(int from, int to)
{
    if (::attr_copy_fd(nullptr, from, nullptr, to, AllButAcls, nullptr) != 0
        || ::perm_copy_fd(nullptr, from, nullptr, to, nullptr) != 0)
        return false;
    // attr_copy_fd never removes an attribute that `to` has and `from`
    // lacks, such as one a new file was given when it was made.
    const auto wanted = Names(from);
    const auto present = Names(to);
    if (!wanted || !present) return false;
    for (const std::string& name : *present) {
        if (std::find(wanted->begin(), wanted->end(), name) != wanted->end()) continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
    }
    return true;
}

} // namespace extended_attributes
