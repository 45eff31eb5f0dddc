/*
 * Makes one open file's extended attributes match another's, working on descriptors alone. Names
 * lists the source, Value fetches each attribute in turn, and CopyAll sets it on the target, then
 * lists the target to find what it has beyond those. Both readers ask for a size first and read
 * second, starting over when the data outgrew the buffer in between.
 */
#include "ExtendedAttributes.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <vector>

namespace extended_attributes {
namespace {

// Another process may add attributes between asking for the size and
// reading; a few tries, then give up.
constexpr int MaxTries = 4;

bool Unsupported(int error) { return error == ENOTSUP; }

std::vector<std::string> SplitNames(const std::string& list)
{
    std::vector<std::string> names;
    for (std::size_t at = 0; at < list.size();) {
        // The list "a\0bc\0" gives "a" and "bc". A last name without its NUL still counts, as a
        // failed find is cut to the list's size.
        const std::size_t end = std::min(list.find('\0', at), list.size());
        if (end > at) names.emplace_back(list, at, end - at);
        at = end + 1;
    }
    return names;
}

// The names of the file's attributes; nothing when they cannot be listed.
std::optional<std::vector<std::string>> Names(int fd)
{
    for (int attempt = 0; attempt < MaxTries; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0) return Unsupported(errno) ? std::optional(std::vector<std::string>{}) : std::nullopt;
        std::string list(static_cast<std::size_t>(size), '\0');
        // A size of 0 must not reach the second call: with a zero-length buffer it would ask for
        // the size again instead of reading.
        const ssize_t got = size == 0 ? 0 : ::flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return std::nullopt;
        list.resize(static_cast<std::size_t>(got));
        return SplitNames(list);
    }
    return std::nullopt;
}

enum class Read { Value, Gone, Failed };

Read Value(int fd, const std::string& name, std::string& value)
{
    for (int attempt = 0; attempt < MaxTries; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) return errno == ENODATA ? Read::Gone : Read::Failed;
        value.assign(static_cast<std::size_t>(size), '\0');
        const ssize_t got = size == 0 ? 0 : ::fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return errno == ENODATA ? Read::Gone : Read::Failed;
        // The value may have shrunk since its size was asked; the zero bytes left over must not be
        // copied.
        value.resize(static_cast<std::size_t>(got));
        return Read::Value;
    }
    return Read::Failed;
}

} // namespace

bool CopyAll(int from, int to)
{
    const auto wanted = Names(from);
    if (!wanted) return false;
    std::vector<std::string> copied;
    std::string value;
    for (const std::string& name : *wanted) {
        const Read read = Value(from, name, value);
        if (read == Read::Failed) return false;
        if (read == Read::Gone) continue; // removed since it was listed
        if (::fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) return false;
        copied.push_back(name);
    }
    const auto present = Names(to);
    if (!present) return false;
    // An attribute that vanished from the source before it could be read is not in `copied`, so
    // the target loses it here as well.
    for (const std::string& name : *present) {
        if (std::find(copied.begin(), copied.end(), name) != copied.end()) continue;
        if (::fremovexattr(to, name.c_str()) != 0 && errno != ENODATA) return false;
    }
    return true;
}

} // namespace extended_attributes
