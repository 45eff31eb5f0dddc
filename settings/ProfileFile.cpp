#include "ProfileFile.h"

#include "ProfileText.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace profile_file {
namespace {

// Closes a file descriptor on every way out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { if (fd_ >= 0) ::close(fd_); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

enum class LoadStatus { Loaded, Missing, Unusable };

struct Loaded
{
    LoadStatus status = LoadStatus::Unusable;
    std::string text;
};

// Reads a whole regular file. FIFOs, devices and directories are never read
// from (opening without blocking, then checking what was opened).
Loaded Load(const QByteArray& path)
{
    Loaded result;
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        result.status = errno == ENOENT ? LoadStatus::Missing : LoadStatus::Unusable;
        return result;
    }
    FileDescriptor file(fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > MaxFileSize)
        return result;

    // One byte more than the file holds, so that the read that finds the
    // end has room and the buffer need not grow (and be copied) for it.
    result.text.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == result.text.size()) {
            // The file may have grown since fstat; take what is there, within bounds.
            if (result.text.size() >= static_cast<std::size_t>(MaxFileSize)) return result;
            result.text.resize(std::min<std::size_t>(result.text.size() + 4096,
                                                     static_cast<std::size_t>(MaxFileSize) + 1));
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

// The file a write replaces: a symbolic link is followed to its target, so
// the link stays a link. Nothing when the link leads nowhere.
std::optional<QByteArray> WriteTarget(const QByteArray& path)
{
    struct stat link {};
    if (::lstat(path.constData(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.constData(), resolved) == nullptr) return std::nullopt;
    return QByteArray(resolved);
}

// An existing file may be replaced only when it is a regular file its owner
// may write (the read-only mark binds root too) and we may write it.
bool MayReplace(const QByteArray& path, const struct stat& info)
{
    return S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) != 0
        && ::access(path.constData(), W_OK) == 0;
}

bool Replace(const QByteArray& path, const struct stat* existing, std::string_view head,
             std::string_view middle, std::string_view tail)
{
    QSaveFile file(QFile::decodeName(path));
    // Unbuffered, so a short write (disk full, file size limit) shows in the
    // count write() returns; a buffered write can fail at commit() unnoticed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (existing != nullptr) {
        // Keep the file's mode and, where we may, its owner.
        if (::fchmod(file.handle(), existing->st_mode & 07777) != 0) return false;
        if (existing->st_uid != ::geteuid() || existing->st_gid != ::getegid())
            (void)::fchown(file.handle(), existing->st_uid, existing->st_gid);
    }
    for (std::string_view part : {head, middle, tail}) {
        if (file.write(part.data(), static_cast<qint64>(part.size())) != static_cast<qint64>(part.size()))
            return false;
    }
    return file.commit();
}

} // namespace

std::string ReadString(const QString& fileName, std::string_view section, std::string_view key,
                       std::string_view defaultValue, std::size_t bufferSize)
{
    const Loaded file = Load(QFile::encodeName(fileName));
    if (file.status == LoadStatus::Loaded) {
        if (auto found = profile_text::ReadValue(file.text, section, key, bufferSize))
            return std::move(*found);
    }
    return std::string(defaultValue.substr(0, bufferSize > 0 ? bufferSize - 1 : 0));
}

bool WriteString(const QString& fileName, std::string_view section, std::string_view key,
                 std::string_view value)
{
    if (!profile_text::IsWritable(section, key, value)) return false;
    const std::optional<QByteArray> target = WriteTarget(QFile::encodeName(fileName));
    if (!target) return false;

    struct stat info {};
    const bool exists = ::stat(target->constData(), &info) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !MayReplace(*target, info)) return false;

    const Loaded file = Load(*target);
    if (file.status != (exists ? LoadStatus::Loaded : LoadStatus::Missing)) return false;

    const std::string_view text = file.text;
    const std::optional<profile_text::Edit> edit = profile_text::SetValue(text, section, key, value);
    if (!edit) return false;
    return Replace(*target, exists ? &info : nullptr, text.substr(0, edit->begin), edit->replacement,
                   text.substr(edit->end));
}

} // namespace profile_file
