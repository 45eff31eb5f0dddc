#pragma once

#include <optional>
#include <sys/types.h>

// The rights a new file gets in a folder.
namespace new_file_mode {

// The permission bits that a file created in `folder` with mode 0666 gets
// there: from the folder's default ACL where it has one, else 0666 less the
// umask. Nothing, with errno set, when that cannot be told.
//
// A file created with fewer rights in the same folder gets the same ACL
// entries for named users and groups; given these bits by fchmod(), it is
// then exactly what the create with 0666 would have made it.
//
// The system is asked: an unnamed file (O_TMPFILE) is created in the folder
// with 0666 and looked at; nobody can open it, and it is gone when closed.
// Where the file system cannot make one, the same is worked out from the
// umask (read from /proc/self/status without changing it) and the folder's
// default ACL.
std::optional<mode_t> Created(int folder);

} // namespace new_file_mode
