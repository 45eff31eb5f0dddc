#pragma once

#include "WriteError.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The profile functions on disk: reading and writing single values of an
// initialization file, by the rules of docs/settings-file.md (ProfileText.h).
//
// File names are QStrings that carry the file system's bytes exactly
// (FileName.h) and begin with the program's folder's name (ProgramFolder.h):
// any other name is a missing file. The file is found relative to folders'
// descriptors, so paths of any length work; its names are matched ignoring
// ASCII case where they do not exist as spelled, and its links and folders
// are under the rule of PathWalk.h, the same for reads and writes: what the
// rule refuses gives the default when read and WriteError::UntrustedLink
// when written (docs/reliability.md tells both).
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
// It replaces the file atomically where a copy can be what the file is, its
// only name included, and otherwise rewrites it in place (FileReplace.h).
// Just before the file is replaced or overwritten, it has to be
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
