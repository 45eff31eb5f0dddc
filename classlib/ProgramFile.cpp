#include "ProgramFile.h"

#include "FileName.h"
#include "PathWalk.h"

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The path ExecutableFileName() reports instead of the running file's.
std::optional<QString> Overridden;

// The executable's full path when `path` (taken relative to the folder
// `start`) leads to the very file the kernel runs.
std::optional<std::string> Verified(int start, const char* path, const struct stat& running)
{
    path_walk::Split split = path_walk::SplitLast(path);
    UniqueFd folder = path_walk::OpenFolder(start, split.folder, O_PATH);
    if (!folder.valid()) return std::nullopt;
    auto place = path_walk::FollowLinks({std::move(folder), std::move(split.name)}, O_PATH);
    struct stat found = {};
    if (!place || ::fstatat(place->folder.get(), place->name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0
        || found.st_dev != running.st_dev || found.st_ino != running.st_ino)
        return std::nullopt;
    auto absolute = path_walk::AbsolutePath(place->folder.get());
    if (!absolute) return std::nullopt;
    if (absolute->back() != '/') absolute->push_back('/');
    return *absolute + place->name;
}

QString RunningFileName()
{
    // The kernel's own link to the running file can always be stat()ed, but
    // readlink() gives up beyond PATH_MAX; the name the program was started
    // by works for any length, relative to the folder it was started in.
    struct stat running = {};
    if (::stat("/proc/self/exe", &running) != 0) return {};
    std::optional<std::string> path;
    if (const auto* startedAs = reinterpret_cast<const char*>(::getauxval(AT_EXECFN)))
        path = Verified(AT_FDCWD, startedAs, running);
    if (!path) {
        char buffer[PATH_MAX];
        const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (length > 0) {
            buffer[length] = '\0';
            path = Verified(AT_FDCWD, buffer, running);
        }
    }
    return path ? file_name::FromBytes(*path) : QString();
}

} // namespace

QString ExecutableFileName() { return Overridden ? *Overridden : RunningFileName(); }

QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

ProgramFileOverride::ProgramFileOverride(const QString& fileName) : previous_(std::move(Overridden))
{
    Overridden = fileName;
}

ProgramFileOverride::~ProgramFileOverride() { Overridden = std::move(previous_); }
