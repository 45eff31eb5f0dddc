/*
 * Turns the outcome of a write into a short lower-case phrase that a caller can set into a longer
 * message. The phrases are string literals, so the returned pointer stays valid for the whole run
 * and must not be freed.
 */
#include "WriteError.h"

namespace profile_file {

const char* Describe(WriteError error)
{
    // With no default label here, a compiler that checks enum switches can point out a reason
    // added to WriteError without a text.
    switch (error) {
    case WriteError::None: return "written";
    case WriteError::InvalidText: return "a name or value that cannot be read back";
    case WriteError::Encoding: return "text the file's encoding cannot take";
    case WriteError::FolderMissing: return "the folder is missing";
    case WriteError::NotRegularFile: return "not a regular file";
    case WriteError::UntrustedLink: return "a link another user could have planted";
    case WriteError::ReadOnly: return "read-only";
    case WriteError::NoPermission: return "no permission";
    case WriteError::TooLarge: return "too large";
    case WriteError::DiskFull: return "disk full";
    case WriteError::ChangedByAnotherWriter: return "changed by another writer";
    case WriteError::LockFailed: return "the folder's lock could not be taken";
    case WriteError::IoError: return "input/output error";
    }
    return "unknown";
}

} // namespace profile_file
