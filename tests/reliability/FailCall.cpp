// A library preloaded into a program to make one of its system calls on the
// settings file, its temporary files or its folder fail.
//   QM_FAULT_FOLDER   the folder: calls on it and on everything in it count
//   QM_FAULT_FAIL_AT  the number of the counted call to fail (from 1; none: 0)
//   QM_FAULT_LOG      a file that gets one line per counted call:
//                     "<number> <function> <path>"
//   QM_FAULT_ERRNO    the error number the failed call reports (e.g. 16 for
//                     EBUSY); unset or 0: ENOSPC for writes and
//                     reservations, ENOLCK for the lock, EIO for the rest
// A failed call does nothing; close() closes the descriptor, then fails.
// Calls on anything else (the X connection, libraries) pass untouched.

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// Finds the definition of `name` that comes after this library in the search order, normally
// libc's. Calling the function by its plain name would land in the wrapper below again.
template <class Function>
Function Next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Asks the kernel, through the links in /proc, which path a descriptor stands for. An unnamed
// O_TMPFILE file shows up under its folder, like "/t/data/#123 (deleted)", so calls on it count
// too. A descriptor that is not open gives an empty string, which Watched() rejects.
std::string FdPath(int fd)
{
    char link[64];
    char buffer[PATH_MAX];
    if (fd == AT_FDCWD)
        std::snprintf(link, sizeof link, "/proc/self/cwd");
    else
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink() writes no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink(link, buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// Joins the texts without tidying them: "." opened relative to /t/data becomes "/t/data/.", and
// that spelling is what the log shows. An absolute name ignores `dirfd`, as the *at() calls
// themselves do.
std::string AtPath(int dirfd, const char* name)
{
    if (name == nullptr) return {};
    if (name[0] == '/') return name;
    return FdPath(dirfd) + "/" + name;
}

// Compares text, so the folder has to be absolute, spelled as /proc reports it and without a slash
// at the end.
bool Watched(const std::string& path)
{
    const char* folder = std::getenv("QM_FAULT_FOLDER");
    if (folder == nullptr || folder[0] == '\0' || path.empty()) return false;
    const std::size_t length = std::strlen(folder);
    // The character after the prefix has to end the folder's name: with /t/data, both "/t/data"
    // and "/t/data/Qm.Ini" count, but "/t/data2/Qm.Ini" does not.
    return path.compare(0, length, folder) == 0 && (path.size() == length || path[length] == '/');
}

// The number of the latest counted call, from 1, shared by all wrappers. It is both the number in
// the log and the one compared with QM_FAULT_FAIL_AT, so a logged run without a failure tells
// which number to fail next. It starts again at 0 after an exec.
int counted = 0;

// Counts a call on `path`; true when this is the one to fail.
bool Fails(const char* function, const std::string& path)
{
    if (!Watched(path)) return false;
    ++counted;
    if (const char* log = std::getenv("QM_FAULT_LOG")) {
        // The log is opened and written through the real functions; the wrappers would count these
        // calls as well if the log lay in the watched folder.
        static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
        static const auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
        // Opened at the first counted call and then kept open. O_APPEND adds to what an earlier
        // run left, so a fresh log needs the old file removed first.
        static const int logFd = realOpen(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // Written before the call is carried out, so the call that is made to fail has its line
        // too.
        const std::string line = std::to_string(counted) + " " + function + " " + path + "\n";
        if (logFd >= 0) (void)!realWrite(logFd, line.data(), line.size());
    }
    const char* failAt = std::getenv("QM_FAULT_FAIL_AT");
    // `counted` is at least 1 here, so 0 or text that is no number matches nothing. The count
    // moves on after a match, so one call fails and later ones go through.
    return failAt != nullptr && std::atoi(failAt) == counted;
}

// The error a failed call reports: QM_FAULT_ERRNO when set, else the call's
// usual one.
int ChosenError(int usual)
{
    const char* chosen = std::getenv("QM_FAULT_ERRNO");
    const int error = chosen != nullptr ? std::atoi(chosen) : 0;
    return error > 0 ? error : usual;
}

// For calls that report failure as -1 with errno set; `Result` is the wrapper's own return type,
// int or ssize_t.
template <class Result>
Result Fail(int usual)
{
    errno = ChosenError(usual);
    return static_cast<Result>(-1);
}

} // namespace

// Declares `real` in the wrapper, looked up once at its first call. The commas in `type` stand
// inside parentheses, so the macro still gets two arguments.
#define PASS(name, type) static const auto real = Next<type>(name)

extern "C" {

int open(const char* path, int flags, ...)
{
    PASS("open", int (*)(const char*, int, ...));
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    if (Fails("open", AtPath(AT_FDCWD, path))) return Fail<int>(EIO);
    return real(path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...)
{
    PASS("openat", int (*)(int, const char*, int, ...));
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) ? va_arg(args, mode_t) : 0;
    va_end(args);
    if (Fails("openat", AtPath(dirfd, path))) return Fail<int>(EIO);
    return real(dirfd, path, flags, mode);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    PASS("read", ssize_t(*)(int, void*, size_t));
    if (Fails("read", FdPath(fd))) return Fail<ssize_t>(EIO);
    return real(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    PASS("write", ssize_t(*)(int, const void*, size_t));
    if (Fails("write", FdPath(fd))) return Fail<ssize_t>(ENOSPC);
    return real(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    PASS("pwrite", ssize_t(*)(int, const void*, size_t, off_t));
    if (Fails("pwrite", FdPath(fd))) return Fail<ssize_t>(ENOSPC);
    return real(fd, buffer, size, offset);
}
// Programs built for 64-bit offsets may call this name instead. Forwarding to the wrapper counts
// the call once and logs it as "pwrite"; the other names ending in 64 work alike.
ssize_t pwrite64(int fd, const void* buffer, size_t size, off_t offset)
{
    return pwrite(fd, buffer, size, offset);
}

int fsync(int fd)
{
    PASS("fsync", int (*)(int));
    if (Fails("fsync", FdPath(fd))) return Fail<int>(EIO);
    return real(fd);
}

int fdatasync(int fd)
{
    PASS("fdatasync", int (*)(int));
    if (Fails("fdatasync", FdPath(fd))) return Fail<int>(EIO);
    return real(fd);
}

int close(int fd)
{
    PASS("close", int (*)(int));
    // Decided before the real close: afterwards /proc no longer has a path for the descriptor.
    const bool fails = Fails("close", FdPath(fd));
    const int result = real(fd);
    // errno is set after the real close, which could otherwise overwrite it.
    return fails ? Fail<int>(EIO) : result;
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    PASS("renameat", int (*)(int, const char*, int, const char*));
    // The target decides whether the call counts, and the log shows the target, not the copy being
    // renamed.
    if (Fails("renameat", AtPath(toDir, to))) return Fail<int>(EIO);
    return real(fromDir, from, toDir, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    PASS("linkat", int (*)(int, const char*, int, const char*, int));
    // The source may be a /proc/self/fd/<n> path, which lies outside the folder, so the new name
    // is checked.
    if (Fails("linkat", AtPath(toDir, to))) return Fail<int>(EIO);
    return real(fromDir, from, toDir, to, flags);
}

int unlinkat(int dirfd, const char* path, int flags)
{
    PASS("unlinkat", int (*)(int, const char*, int));
    if (Fails("unlinkat", AtPath(dirfd, path))) return Fail<int>(EIO);
    return real(dirfd, path, flags);
}

int ftruncate(int fd, off_t length)
{
    PASS("ftruncate", int (*)(int, off_t));
    if (Fails("ftruncate", FdPath(fd))) return Fail<int>(EIO);
    return real(fd, length);
}
int ftruncate64(int fd, off_t length) { return ftruncate(fd, length); }

int fallocate(int fd, int mode, off_t offset, off_t length)
{
    PASS("fallocate", int (*)(int, int, off_t, off_t));
    if (Fails("fallocate", FdPath(fd))) return Fail<int>(ENOSPC);
    return real(fd, mode, offset, length);
}
int fallocate64(int fd, int mode, off_t offset, off_t length) { return fallocate(fd, mode, offset, length); }

int posix_fallocate(int fd, off_t offset, off_t length)
{
    PASS("posix_fallocate", int (*)(int, off_t, off_t));
    // posix_fallocate() returns the error number itself and not -1 with errno, so Fail() does not
    // fit: with QM_FAULT_ERRNO=16 this returns 16.
    if (Fails("posix_fallocate", FdPath(fd))) return ChosenError(ENOSPC);
    return real(fd, offset, length);
}
int posix_fallocate64(int fd, off_t offset, off_t length) { return posix_fallocate(fd, offset, length); }

int flock(int fd, int operation)
{
    PASS("flock", int (*)(int, int));
    if (Fails("flock", FdPath(fd))) return Fail<int>(ENOLCK);
    return real(fd, operation);
}

int fchmod(int fd, mode_t mode)
{
    PASS("fchmod", int (*)(int, mode_t));
    if (Fails("fchmod", FdPath(fd))) return Fail<int>(EIO);
    return real(fd, mode);
}

int fchown(int fd, uid_t owner, gid_t group)
{
    PASS("fchown", int (*)(int, uid_t, gid_t));
    if (Fails("fchown", FdPath(fd))) return Fail<int>(EIO);
    return real(fd, owner, group);
}

int fstat(int fd, struct stat* info)
{
    PASS("fstat", int (*)(int, struct stat*));
    if (Fails("fstat", FdPath(fd))) return Fail<int>(EIO);
    return real(fd, info);
}
// The cast needs both structs to have the same layout, as on 64-bit Linux.
int fstat64(int fd, struct stat64* info) { return fstat(fd, reinterpret_cast<struct stat*>(info)); }

int fstatat(int dirfd, const char* path, struct stat* info, int flags)
{
    PASS("fstatat", int (*)(int, const char*, struct stat*, int));
    // An empty name with AT_EMPTY_PATH still counts: a descriptor of /t/data/Qm.Ini gives
    // "/t/data/Qm.Ini/", which is inside the folder.
    if (Fails("fstatat", AtPath(dirfd, path))) return Fail<int>(EIO);
    return real(dirfd, path, info, flags);
}
int fstatat64(int dirfd, const char* path, struct stat64* info, int flags)
{
    return fstatat(dirfd, path, reinterpret_cast<struct stat*>(info), flags);
}

ssize_t flistxattr(int fd, char* list, size_t size)
{
    PASS("flistxattr", ssize_t(*)(int, char*, size_t));
    // Asking for the size first and then fetching the list makes two counted calls, each of which
    // can be failed separately.
    if (Fails("flistxattr", FdPath(fd))) return Fail<ssize_t>(EIO);
    return real(fd, list, size);
}

// A path through /proc/self/fd/<n> counts as the path of that descriptor.
ssize_t getxattr(const char* path, const char* name, void* value, size_t size)
{
    PASS("getxattr", ssize_t(*)(const char*, const char*, void*, size_t));
    const std::string_view proc = "/proc/self/fd/";
    // A path shorter than the prefix just compares unequal. For "/proc/self/fd/5", atoi() reads
    // the 5 and the file behind that descriptor is checked. Other paths are taken as given, so a
    // relative one does not match an absolute folder.
    const std::string watched =
        std::string_view(path).substr(0, proc.size()) == proc ? FdPath(std::atoi(path + proc.size())) : path;
    if (Fails("getxattr", watched)) return Fail<ssize_t>(EIO);
    return real(path, name, value, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size)
{
    PASS("fgetxattr", ssize_t(*)(int, const char*, void*, size_t));
    // An attribute that is missing is reported by the real call with its own error; EIO marks the
    // injected failure.
    if (Fails("fgetxattr", FdPath(fd))) return Fail<ssize_t>(EIO);
    return real(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    PASS("fsetxattr", int (*)(int, const char*, const void*, size_t, int));
    if (Fails("fsetxattr", FdPath(fd))) return Fail<int>(EIO);
    return real(fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name)
{
    PASS("fremovexattr", int (*)(int, const char*));
    // The real call is skipped, so the attribute stays on the file.
    if (Fails("fremovexattr", FdPath(fd))) return Fail<int>(EIO);
    return real(fd, name);
}

} // extern "C"
