#pragma once

#include "WriteError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The profile functions on disk: reading and writing single values of an
// initialization file, by the rules of the game's platform.
//
// File names are QStrings that carry the file system's bytes exactly (see
// FileName.h) and begin with the program's folder's name (see
// ProgramFolder.h): any other name is a missing file. Every file operation
// works relative to a folder's descriptor, so paths of any length work. Each
// name of the path under the program's folder that does not exist as spelled
// stands for the name there that equals it ignoring ASCII case, as the
// game's platform reads it (data/Qm.Ini is then DATA/QM.INI, say; see
// path_walk::Spelling). Symbolic
// links on the way are followed under the rule of path_walk::Resolve, the
// same for reads and writes: a link another user could have planted gives
// the default when read and WriteError::UntrustedLink when written. So does
// a file with a second name in a folder that others may write
// (path_walk::MayUseFile).
namespace profile_file {

// The buffer a value is read into; longer values are cut to one less.
inline constexpr std::size_t DefaultBufferSize = 2048;

// A file larger than this is not read into memory: reads give the
// default. A write that would make the file larger is refused, so that a
// file this program can read never becomes one it cannot.
inline constexpr std::int64_t MaxFileSize = 64 * 1024 * 1024;

// The value of `key` in `section` of the file, or `defaultValue` when the
// file, the section or the key is missing, or the file cannot be read (not a
// regular file, unreadable, too large).
std::string ReadString(const QString& fileName, std::string_view section, std::string_view key,
                       std::string_view defaultValue, std::size_t bufferSize = DefaultBufferSize);

// One save: a series of writes to one file while holding an exclusive flock()
// on the folder its name is looked up in (data/, opened read-only), and
// also on the folder that holds the file when its name is a link into
// another folder (data/ first), so that two saves never interleave. The
// locks are taken by the first write and held until the session ends.
//
// Each write sets one key and leaves every other byte of the file as it was.
// It replaces the file atomically (a new copy written and synced beside it,
// then renamed over it) when the copy can be made in the folder and keeps
// the file's owner, group, mode and only link; otherwise it rewrites the file
// in place from the first changed byte, with the old bytes written back if
// that fails. Just before the file is replaced or overwritten, it has to be
// the file that was read (device, inode, size, modification time); when
// another writer has changed it, the key is written again, at most three
// times in all.
class Session
{
public:
    explicit Session(QString fileName);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    WriteResult WriteString(std::string_view section, std::string_view key, std::string_view value);

    // The file's name as the session found it on disk (its names as they are
    // spelled there), once the first write has looked for it.
    const QString& UsedName() const { return usedName_; }

private:
    struct Target;
    WriteResult Open();

    QString fileName_;
    QString usedName_;
    std::unique_ptr<Target> target_;
};

} // namespace profile_file
