#pragma once

#include <optional>
#include <sys/types.h>

// The rights a new file gets in a folder.
namespace new_file_mode {

// The permission bits that a file created in `folder` with mode 0666 gets
// there: from the folder's default ACL where it has one, else 0666 less the
// umask. Nothing, with errno set, when that cannot be told. For where the
// system cannot be asked by making a file without a name (O_TMPFILE) and
// looking at it.
//
// A file created with fewer rights in the same folder gets the same ACL
// entries for named users and groups; given these bits by fchmod(), it is
// then exactly what the create with 0666 would have made it.
std::optional<mode_t> Created(int folder);

} // namespace new_file_mode
