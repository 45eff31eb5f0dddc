#include "ProfileFile.h"

#include "FileName.h"
#include "FileReplace.h"
#include "PathWalk.h"
#include "ProfileText.h"
#include "ProgramFolder.h"
#include "TextUnits.h"
#include "UniqueFd.h"
#include "Waiting.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace profile_file {
namespace {

// How often a write is tried when another writer keeps changing the file.
constexpr int MaxTries = 3;
// How long a save waits for another save's lock on the folder.
constexpr auto LockPatience = std::chrono::seconds(10);
constexpr auto LockPoll = std::chrono::milliseconds(5);

enum class LoadStatus { Loaded, Unusable, TooLarge, Untrusted };

// A file's bytes and what fstat() told of it, when status is Loaded.
struct Loaded
{
    LoadStatus status = LoadStatus::Unusable;
    std::string text;
    struct stat info = {};
};

// Reads a whole regular file from an open descriptor, found in `folder`.
// FIFOs, devices and directories are never read from (they are opened
// without blocking, then checked), nor a file that another user could have
// linked into the folder (path_walk::MayUseFile).
Loaded LoadFrom(int folder, int fd)
{
    Loaded result;
    if (::fstat(fd, &result.info) != 0 || !S_ISREG(result.info.st_mode)) return result;
    if (!path_walk::MayUseFile(folder, result.info)) {
        result.status = LoadStatus::Untrusted;
        return result;
    }
    if (result.info.st_size > MaxFileSize) {
        result.status = LoadStatus::TooLarge;
        return result;
    }
    // One byte more than the file holds, so that the read that finds the
    // end has room and the buffer need not grow (and be copied) for it.
    result.text.resize(static_cast<std::size_t>(result.info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == result.text.size()) {
            // The file has grown since fstat; take what is there, within bounds.
            if (result.text.size() > static_cast<std::size_t>(MaxFileSize)) {
                result.status = LoadStatus::TooLarge;
                return result;
            }
            result.text.resize(
                std::min<std::size_t>(result.text.size() + 4096, static_cast<std::size_t>(MaxFileSize) + 1));
        }
        const ssize_t got = ::read(fd, result.text.data() + filled, result.text.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return result;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    result.text.resize(filled);
    result.status = LoadStatus::Loaded;
    return result;
}

const int OpenToRead = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
// The file a write changes: never through a link swapped in since the walk.
const int OpenToWrite = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// Where a file's name leads, for reading and saving alike, and the
// name as the file was found (`used`).
struct Located
{
    path_walk::Resolved place;
    QString used;
};

// A name under the program's folder is looked up from the folder kept open
// (nothing under a program whose folder is not kept is used), its names
// matched ignoring ASCII case when not found as spelled, as the game's
// platform matches them. Each link and folder on the way is under the rule
// of PathWalk.h. Any other name leads nowhere: never to a path relative to
// wherever the program happens to run.
Located Locate(const QString& fileName)
{
    Located located{{}, fileName};
    located.place.error = ENOENT;
    const auto under = program_folder::Find(fileName);
    if (!under || under->folder < 0) return located;
    std::string spelled;
    located.place =
        path_walk::Resolve(under->folder, under->rest, {path_walk::Spelling::IgnoreAsciiCase}, &spelled);
    located.used = under->head + file_name::FromBytes(spelled);
    return located;
}

Loaded Load(const QString& fileName)
{
    const path_walk::Resolved place = Locate(fileName).place;
    if (place.outcome != path_walk::Outcome::Found) return {};
    // A link swapped in since the walk is refused, not followed.
    const UniqueFd file(::openat(place.folder.get(), place.name.c_str(), OpenToRead | O_NOFOLLOW));
    if (!file.valid()) return {};
    return LoadFrom(place.folder.get(), file.get());
}

// Takes an exclusive flock() on the folder (opened O_RDONLY), waiting until
// `deadline` for another save to end; the user interface stays alive
// meanwhile (see Waiting.h).
bool Lock(int folder, std::chrono::steady_clock::time_point deadline)
{
    waiting::Wait wait;
    for (;;) {
        if (::flock(folder, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        wait.Pause(LockPoll);
    }
}

// Whether the two descriptors are one folder; nothing, with errno set, when
// that cannot be told (a second lock on the same folder would wait for the
// first until it gave up).
std::optional<bool> SameFolder(int a, int b)
{
    struct stat first = {};
    struct stat second = {};
    if (::fstat(a, &first) != 0 || ::fstat(b, &second) != 0) return std::nullopt;
    return path_walk::SameFile(first, second);
}

// Opens `folder` again, read-only as flock() needs, and locks it, waiting
// until `deadline` for another save; `locked` holds it open and locked.
WriteError OpenLocked(int folder, std::chrono::steady_clock::time_point deadline, UniqueFd& locked)
{
    locked = UniqueFd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!locked.valid()) return file_replace::FromErrno(errno);
    return Lock(locked.get(), deadline) ? WriteError::None : WriteError::LockFailed;
}

// The file as a write finds it: open for reading and writing, and read,
// when it exists.
struct Current
{
    UniqueFd file;
    Loaded contents;

    bool Exists() const { return file.valid(); }
};

// These checks are ours, not QSaveFile's or QFileInfo's: Qt works on path
// names, not relative to the locked folder's descriptor, and QSaveFile would
// replace a FIFO or device with a regular file, create a new file in place
// of a dangling link's missing target, and let root replace a file whose
// read-only mark is set.
WriteError ReadCurrent(int folder, const std::string& name, Current& current)
{
    struct stat info = {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? WriteError::None : file_replace::FromErrno(errno);
    if (!S_ISREG(info.st_mode)) return WriteError::NotRegularFile;
    // The read-only mark binds every user, root too.
    if ((info.st_mode & S_IWUSR) == 0) return WriteError::ReadOnly;
    if (info.st_size > MaxFileSize) return WriteError::TooLarge;

    current.file = UniqueFd(::openat(folder, name.c_str(), OpenToWrite));
    if (!current.file.valid()) return file_replace::FromErrno(errno);
    current.contents = LoadFrom(folder, current.file.get());
    switch (current.contents.status) {
    case LoadStatus::Loaded: break;
    case LoadStatus::Untrusted: return WriteError::UntrustedLink;
    case LoadStatus::TooLarge: return WriteError::TooLarge;
    case LoadStatus::Unusable: return WriteError::IoError;
    }
    if (static_cast<off_t>(current.contents.text.size()) != current.contents.info.st_size)
        return WriteError::ChangedByAnotherWriter;
    return WriteError::None;
}

// Puts the new bytes of the file `current` on disk: atomically when the
// copy can be identical, otherwise in place.
WriteError PutOnDisk(int folder, const std::string& name, const Current& current,
                     const file_replace::NewBytes& bytes, const file_replace::Identity& read)
{
    // A second name for the file would keep the old bytes after a rename
    // (such a file is used only in a folder that only its owner may write).
    if (!current.Exists() || current.contents.info.st_nlink == 1) {
        const file_replace::Target target{folder, name, current.Exists() ? &current.contents.info : nullptr,
                                          current.file.get(), read};
        const file_replace::Replacement replaced = file_replace::ReplaceAtomically(target, bytes);
        switch (replaced.outcome) {
        case file_replace::Outcome::Replaced: return WriteError::None;
        case file_replace::Outcome::Failed: return replaced.error;
        case file_replace::Outcome::WriteInPlace: break;
        }
    }
    return file_replace::OverwriteInPlace(folder, name, current.file.get(), current.contents.text, bytes,
                                          read);
}

// One try at writing the key: read the file, splice in the new line, put the
// result on disk.
WriteError WriteOnce(int folder, const std::string& name, std::string_view section, std::string_view key,
                     std::string_view value)
{
    Current current;
    if (const WriteError error = ReadCurrent(folder, name, current); error != WriteError::None) return error;
    const file_replace::Identity read =
        current.Exists() ? file_replace::IdentityOf(current.contents.info) : file_replace::Identity{};

    const std::string_view text = current.contents.text;
    const std::optional<profile_text::Edit> edit = profile_text::SetValue(text, section, key, value);
    if (!edit) return WriteError::Encoding;
    const file_replace::NewBytes bytes{text.substr(0, edit->begin), edit->replacement,
                                       text.substr(edit->end)};
    if (bytes.size() > static_cast<std::size_t>(MaxFileSize)) return WriteError::TooLarge;
    // A key that already holds the value costs nothing: no copy, no sync,
    // and so no failure on a full disk. The checks above still apply, so a
    // file that may not be written still refuses the write.
    if (current.Exists() && edit->replacement == text.substr(edit->begin, edit->end - edit->begin))
        return WriteError::None;
    return PutOnDisk(folder, name, current, bytes, read);
}

} // namespace

// The file a session writes. The lock is on the folder the file's name is
// looked up in (data/), which is what other tools lock too; when the name
// is a link into another folder, that folder is locked as well, after it.
// Both are opened read-only, as flock() needs.
struct Session::Target
{
    UniqueFd lookupFolder; // locked
    UniqueFd linkFolder;   // locked: the folder a link leads to, when it is another one
    std::string name;

    // The folder that holds the file.
    int Folder() const { return linkFolder.valid() ? linkFolder.get() : lookupFolder.get(); }
};

Session::Session(QString fileName) : fileName_(std::move(fileName)), usedName_(fileName_) {}

Session::~Session() = default;

WriteResult Session::Open()
{
    Located located = Locate(fileName_);
    usedName_ = std::move(located.used);
    path_walk::Resolved& place = located.place;
    switch (place.outcome) {
    case path_walk::Outcome::Found: break;
    case path_walk::Outcome::UntrustedLink: return WriteError::UntrustedLink;
    case path_walk::Outcome::FolderFailed: return file_replace::FromErrno(place.error);
    case path_walk::Outcome::FileFailed:
        // A link into nowhere or a loop: nothing a write could replace.
        return place.error == ENOENT || place.error == ELOOP ? WriteError::NotRegularFile
                                                             : file_replace::FromErrno(place.error);
    }
    if (!path_walk::IsPlainName(place.name)) return WriteError::NotRegularFile;
    const auto deadline = std::chrono::steady_clock::now() + LockPatience;
    UniqueFd lookupFolder;
    if (const WriteError error = OpenLocked(place.lookupFolder.get(), deadline, lookupFolder);
        error != WriteError::None)
        return error;
    // A second flock() on the same folder through another open would wait
    // for the first: the same folder is locked once.
    UniqueFd linkFolder;
    const std::optional<bool> same =
        place.lastWasLink ? SameFolder(place.lookupFolder.get(), place.folder.get()) : true;
    if (!same) return file_replace::FromErrno(errno);
    if (!*same) {
        if (const WriteError error = OpenLocked(place.folder.get(), deadline, linkFolder);
            error != WriteError::None)
            return error;
    }
    target_ = std::make_unique<Target>(
        Target{std::move(lookupFolder), std::move(linkFolder), std::move(place.name)});
    return WriteError::None;
}

// Names or a value that cannot be read back as written are refused before
// anything is opened or locked.
WriteResult Session::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    if (!profile_text::IsWritable(section, key, value)) return WriteError::InvalidText;
    if (target_ == nullptr) {
        if (const WriteResult opened = Open(); !opened) return opened;
    }
    WriteError result = WriteError::None;
    for (int attempt = 0; attempt < MaxTries; ++attempt) {
        result = WriteOnce(target_->Folder(), target_->name, section, key, value);
        if (result != WriteError::ChangedByAnotherWriter) break;
    }
    return result;
}

std::string ReadString(const QString& fileName, std::string_view section, std::string_view key,
                       std::string_view defaultValue, std::size_t bufferSize)
{
    const Loaded file = Load(fileName);
    if (file.status == LoadStatus::Loaded) {
        if (auto found = profile_text::ReadValue(file.text, section, key, bufferSize))
            return std::move(*found);
    }
    return std::string(text_units::CutToBuffer(defaultValue, bufferSize));
}

} // namespace profile_file
