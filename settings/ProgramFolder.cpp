#include "ProgramFolder.h"

#include "FileName.h"
#include "PathWalk.h"
#include "UniqueFd.h"

#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <string>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>

namespace program_folder {

struct Program
{
    QString fileName;
    std::string folderName; // the bytes of fileName up to its last "/"; empty: no folder
    UniqueFd folder;        // O_PATH; invalid when the folder could not be opened
};

namespace {

// The program in use: an override's or the running one. Guarded by Mutex;
// readers take a reference, so a folder stays open while it is used.
std::mutex Mutex;
std::shared_ptr<const Program> Current;
bool RunningFound = false;

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
};

std::string FolderPart(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::shared_ptr<Program> MakeProgram(std::string fileName, UniqueFd folder)
{
    auto program = std::make_shared<Program>();
    program->folderName = FolderPart(fileName);
    program->fileName = file_name::FromBytes(fileName);
    program->folder = std::move(folder);
    return program;
}

// The file the process runs, as mapped where its program headers are. That
// is the program even when the dynamic loader was started with the program
// as its argument, when /proc/self/exe names the loader instead. A maps line
// reads "start-end perms offset major:minor inode path", numbers in hex but
// the inode.
std::optional<Identity> RunningIdentity()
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
        return Identity{::makedev(major, minor), static_cast<ino_t>(inode)};
    }
    return std::nullopt;
}

// The program when `path` (taken from the working directory) leads to the
// very file that runs. Its name is the full path when one can be formed;
// otherwise `path` itself, which still names the folder the descriptor
// keeps.
std::shared_ptr<const Program> Verified(const std::string& path, const Identity& running)
{
    path_walk::Resolved place = path_walk::Resolve(AT_FDCWD, path);
    struct stat found = {};
    if (place.outcome != path_walk::Outcome::Found
        || ::fstatat(place.folder.get(), place.name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0
        || !S_ISREG(found.st_mode) || found.st_dev != running.device || found.st_ino != running.inode)
        return nullptr;
    if (auto absolute = path_walk::AbsolutePath(place.folder.get())) {
        if (absolute->back() != '/') absolute->push_back('/');
        return MakeProgram(*absolute + place.name, std::move(place.folder));
    }
    // Too long for the kernel's answer and under a folder this user may not
    // list: the path it was started by, which has to name a folder.
    return MakeProgram(path.find('/') == std::string::npos ? "./" + path : path, std::move(place.folder));
}

std::shared_ptr<const Program> FindRunning()
{
    const std::optional<Identity> running = RunningIdentity();
    if (!running) return nullptr;
    // The name the program was started by works for any length; the
    // kernel's link gives up beyond PATH_MAX (and names the loader when the
    // loader was started), so it only serves when the first fails.
    if (const auto* startedAs = reinterpret_cast<const char*>(::getauxval(AT_EXECFN))) {
        if (auto program = Verified(startedAs, *running)) return program;
    }
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return nullptr;
    return Verified(std::string(buffer, static_cast<std::size_t>(length)), *running);
}

} // namespace

QString ExecutableFile()
{
    const std::lock_guard lock(Mutex);
    if (Current == nullptr && !RunningFound) {
        RunningFound = true;
        Current = FindRunning();
    }
    return Current != nullptr ? Current->fileName : QString();
}

Override::Override(const QString& fileName)
{
    const std::string bytes = file_name::ToBytes(fileName);
    auto program = MakeProgram(bytes, UniqueFd());
    if (!program->folderName.empty()) program->folder = path_walk::OpenFolder(AT_FDCWD, program->folderName);
    const std::lock_guard lock(Mutex);
    previous_ = std::exchange(Current, std::move(program));
}

Override::~Override()
{
    const std::lock_guard lock(Mutex);
    Current = std::move(previous_);
}

std::optional<Anchored> Anchor(std::string_view path)
{
    std::shared_ptr<const Program> program;
    {
        const std::lock_guard lock(Mutex);
        program = Current;
    }
    if (program == nullptr || !program->folder.valid() || program->folderName.empty()
        || !path.starts_with(program->folderName))
        return std::nullopt;
    std::string_view rest = path.substr(program->folderName.size());
    // "dir//data" names what "dir/data" does; the rest is never absolute.
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    const int folder = program->folder.get();
    return Anchored{std::move(program), folder, rest};
}

} // namespace program_folder
