#include "ProgramFolder.h"

#include "FileName.h"
#include "PathWalk.h"
#include "UniqueFd.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace program_folder {
namespace {

// The program in use; the running one is found at the first use. Set and
// read on the one thread that saves.
std::optional<Program> current;

Program MakeProgram(const std::string& fileName, UniqueFd folder)
{
    return {file_name::FromBytes(fileName), std::move(folder)};
}

// The file mapped where the process's program headers are, as
// /proc/self/maps gives it: the device of its file system and its inode. A
// maps line reads "start-end perms offset major:minor inode path", numbers in
// hex but the inode.
std::optional<struct stat> MappedProgram()
{
    const unsigned long headers = ::getauxval(AT_PHDR);
    if (headers == 0) return std::nullopt;
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned long start = 0, end = 0, offset = 0, inode = 0;
        unsigned int major = 0, minor = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s %lx %x:%x %lu", &start, &end, perms, &offset, &major,
                        &minor, &inode)
            != 7)
            return std::nullopt;
        if (headers < start || headers >= end) continue;
        if (inode == 0) return std::nullopt; // not a file's mapping
        struct stat mapped = {};
        mapped.st_dev = ::makedev(major, minor);
        mapped.st_ino = static_cast<ino_t>(inode);
        return mapped;
    }
    return std::nullopt;
}

// The device of the file system that holds the open file `fd`, as
// /proc/self/mountinfo gives it for the file's mount: the same number
// /proc/self/maps gives (stat() gives a btrfs subvolume's own instead). A
// mountinfo line begins "mount-id parent-id major:minor ...".
std::optional<dev_t> FileSystemDevice(int fd)
{
    struct statx info = {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &info) != 0 || (info.stx_mask & STATX_MNT_ID) == 0)
        return std::nullopt;
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    while (std::getline(mounts, line)) {
        unsigned long long id = 0;
        unsigned int parent = 0, major = 0, minor = 0;
        if (std::sscanf(line.c_str(), "%llu %u %u:%u", &id, &parent, &major, &minor) != 4)
            return std::nullopt;
        if (id == info.stx_mnt_id) return ::makedev(major, minor);
    }
    return std::nullopt;
}

// Whether the open file `fd` is the very file the process runs. Each side
// of a comparison comes from one kernel interface: for the usual start, stat()
// of the file against stat() of /proc/self/exe; started through the dynamic
// loader, where /proc/self/exe names the loader, the file mapped at the
// program headers against the file's mount and inode.
bool IsRunning(int fd)
{
    struct stat file = {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) return false;
    struct stat running = {};
    if (::stat("/proc/self/exe", &running) == 0 && path_walk::SameFile(running, file)) return true;
    // The file as its mount names it, to hold against the mapping.
    const std::optional<struct stat> mapped = MappedProgram();
    const std::optional<dev_t> device = FileSystemDevice(fd);
    if (!mapped || !device) return false;
    file.st_dev = *device;
    return path_walk::SameFile(*mapped, file);
}

// `path` as a name whose directory part names the folder that holds it:
// "Setup" is "./Setup".
std::string WithFolder(const std::string& path)
{
    return path.find('/') == std::string::npos ? "./" + path : path;
}

// The program when `path` (taken from the working directory) leads to the
// very file that runs. Its name is the full path when one can be formed;
// otherwise `path` itself, which still names the folder the descriptor
// keeps.
std::optional<Program> Identified(const std::string& path)
{
    // A game kept in another player's folder is still the player's game:
    // any folder on the way is entered (links still under their rule).
    path_walk::Resolved place =
        path_walk::Resolve(AT_FDCWD, path, {path_walk::Spelling::Exact, path_walk::Folders::Any});
    if (place.outcome != path_walk::Outcome::Found) return std::nullopt;
    const UniqueFd file(::openat(place.folder.get(), place.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!file.valid() || !IsRunning(file.get())) return std::nullopt;
    if (auto absolute = path_walk::AbsolutePath(place.folder.get())) {
        if (absolute->back() != '/') absolute->push_back('/');
        return MakeProgram(*absolute + place.name, std::move(place.folder));
    }
    // Too long for the kernel's answer and under a folder this user may not
    // list: the path it was started by.
    return MakeProgram(WithFolder(path), std::move(place.folder));
}

// A program whose file could not be identified: named by the full path it
// was started by, so that a message says where it looked, with no folder.
Program Unidentified(const std::string& path)
{
    if (path.empty() || path.front() == '/') return MakeProgram(path, UniqueFd());
    const UniqueFd here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (const auto absolute = here.valid() ? path_walk::AbsolutePath(here.get()) : std::nullopt) {
        std::string_view relative = path; // "./game/Setup" is "game/Setup" there
        while (relative.starts_with("./")) relative.remove_prefix(2);
        return MakeProgram(*absolute + (absolute->back() == '/' ? "" : "/") + std::string(relative),
                           UniqueFd());
    }
    return MakeProgram(WithFolder(path), UniqueFd());
}

} // namespace

Program Running()
{
    // The name the program was started by works for any length; the
    // kernel's link gives up beyond PATH_MAX, so it only serves when the
    // first fails (a program started from a descriptor, say).
    const auto* startedAs = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
    if (startedAs != nullptr) {
        if (auto program = Identified(startedAs)) return std::move(*program);
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof buffer) {
        if (auto program = Identified(std::string(buffer, static_cast<std::size_t>(length))))
            return std::move(*program);
    }
    return Unidentified(startedAs != nullptr ? startedAs : "");
}

std::optional<Program> Use(std::optional<Program> program)
{
    return std::exchange(current, std::move(program));
}

namespace {

const Program& InUse()
{
    if (!current) current = Running();
    return *current;
}

} // namespace

std::optional<Place> Find(const QString& fileName)
{
    const Program& program = InUse();
    const QString folderName = ExtractFilePath(program.fileName);
    if (folderName.isEmpty() || !fileName.startsWith(folderName)) return std::nullopt;
    qsizetype restAt = folderName.size();
    // "dir//data" names what "dir/data" does; the rest is never absolute.
    while (restAt < fileName.size() && fileName[restAt] == QLatin1Char('/')) ++restAt;
    return Place{program.folder.valid() ? program.folder.get() : -1, fileName.left(restAt),
                 file_name::ToBytes(fileName.mid(restAt))};
}

} // namespace program_folder

QString ExecutableFileName() { return program_folder::InUse().fileName; }

QString ExtractFilePath(const QString& fileName)
{
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}
