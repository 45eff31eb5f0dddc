#include "NoUnnamedFiles.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

bool RefuseUnnamedFiles()
{
    // open() and openat() whose flags hold O_TMPFILE's own bit (O_TMPFILE
    // is that bit and O_DIRECTORY) fail; every other call goes through. The
    // flags are the second argument of open() and the third of openat().
    constexpr unsigned TmpFileBit = O_TMPFILE & ~O_DIRECTORY;
    constexpr auto FlagsOf = [](int argument) {
        return static_cast<unsigned>(offsetof(seccomp_data, args) + argument * sizeof(__u64));
    };
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, FlagsOf(2)),
        BPF_JUMP(BPF_JMP | BPF_JA, 2, 0, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, FlagsOf(1)),
        BPF_STMT(BPF_ALU | BPF_AND | BPF_K, TmpFileBit),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EOPNOTSUPP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
        && ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}
