// Every signal that would end or stop the program waits while a SignalShield
// lives, however it is sent, and does what it would have done once the
// shield ends; the handling of every signal is then what it was. SIGCONT
// cancels a held stop. A fault of the program's own ends it at once.

#include "SignalShield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Beyond any program's reach: SIGKILL, SIGSTOP, and the two signals below
// SIGRTMIN that the C library keeps for itself (threads' cancellation and
// set*id calls across threads).
bool CannotBeHeld(int signal)
{
    return signal == SIGKILL || signal == SIGSTOP || signal == __SIGRTMIN || signal == __SIGRTMIN + 1;
}

// How another program sends the signal: to the process (kill), with a value
// (sigqueue), or to one thread of it that does not hold the shield (tgkill).
enum class Sending { Kill, Queue, ThreadKill };

// "TERM", or the number of a signal without a name of its own (the real-time
// ones).
std::string Name(int signal)
{
    const char* name = sigabbrev_np(signal);
    return name != nullptr ? name : std::to_string(signal);
}

const char* NameOf(Sending sending)
{
    switch (sending) {
    case Sending::Kill: return "kill";
    case Sending::Queue: return "sigqueue";
    case Sending::ThreadKill: return "tgkill";
    }
    return "?";
}

// What a signal did to a child.
struct Effect
{
    enum Kind { None, Ended, Stopped, ExitedWithFailure } kind = None;
    int signal = 0;

    bool operator==(const Effect&) const = default;
};

std::string Describe(const Effect& effect)
{
    switch (effect.kind) {
    case Effect::None: return "nothing";
    case Effect::Ended: return "ended by " + Name(effect.signal);
    case Effect::Stopped: return "stopped by " + Name(effect.signal);
    case Effect::ExitedWithFailure: return "exited with status " + std::to_string(effect.signal);
    }
    return "?";
}

std::optional<Effect> EffectOf(int status)
{
    if (WIFSIGNALED(status)) return Effect{Effect::Ended, WTERMSIG(status)};
    if (WIFSTOPPED(status)) return Effect{Effect::Stopped, WSTOPSIG(status)};
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        return Effect{Effect::ExitedWithFailure, WEXITSTATUS(status)};
    return std::nullopt; // exited with 0
}

// The signal mask in `field` ("ShdPnd:", "SigPnd:") of a status file.
std::uint64_t PendingIn(const std::string& statusFile, const std::string& field)
{
    std::ifstream status(statusFile);
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
    }
    return 0;
}

// Whether `signal` is still waiting to be taken by the process or by one of
// its two threads.
bool Pending(pid_t pid, pid_t otherThread, int signal)
{
    const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
    const std::string process = "/proc/" + std::to_string(pid);
    return ((PendingIn(process + "/status", "ShdPnd:") | PendingIn(process + "/status", "SigPnd:")
             | PendingIn(process + "/task/" + std::to_string(otherThread) + "/status", "SigPnd:"))
            & bit)
        != 0;
}

// Whether a byte waits in `fd` (not only its writer's end).
bool Readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

// A child that leaves `signal` to its default handling, shields (or not),
// says it is ready, and waits to be told to go on; then it writes "i" while
// still shielded, ends the shield and exits with 0. Its second thread only
// sleeps and writes "h" each time a handler interrupted its sleep. In its own
// process group, one whose parent is in another group of the session, so
// that stop signals are not discarded.
class Child
{
public:
    Child(int signal, bool shielded)
    {
        int ready[2], go[2], inside[2], handled[2];
        EXPECT_EQ(::pipe(ready), 0);
        // A socket, so that telling a child that has ended raises no SIGPIPE.
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, go), 0);
        EXPECT_EQ(::pipe(inside), 0);
        EXPECT_EQ(::pipe(handled), 0);
        pid_ = ::fork();
        if (pid_ == 0) Run(signal, shielded, ready[1], go[0], inside[1], handled[1]);
        for (const int fd : {ready[1], go[0], inside[1], handled[1]}) ::close(fd);
        go_ = go[1], inside_ = inside[0], handled_ = handled[0];
        ready_ = ::read(ready[0], &otherThread_, sizeof otherThread_) == sizeof otherThread_;
        ::close(ready[0]);
    }

    ~Child()
    {
        if (!reaped_) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        for (const int fd : {go_, inside_, handled_}) ::close(fd);
    }

    bool Ready() const { return ready_; }

    void Send(Sending sending, int signal) const
    {
        switch (sending) {
        case Sending::Kill: ::kill(pid_, signal); break;
        case Sending::Queue: ::sigqueue(pid_, signal, sigval{7}); break;
        case Sending::ThreadKill: ::syscall(SYS_tgkill, pid_, otherThread_, signal); break;
        }
    }

    // What the signal did until it was taken: an end or a stop, or
    // nothing. `handlerExpected`: a handler is to run in the other thread
    // (which cannot be seen in the pending masks alone).
    std::optional<Effect> UntilTaken(int signal, bool handlerExpected)
    {
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
            // A handler that ran comes first: the child may end right after.
            if (Readable(handled_)) return Effect{};
            if (const auto effect = Changed()) return effect;
            if (!handlerExpected && !Pending(pid_, otherThread_, signal)) return Changed().value_or(Effect{});
        }
        ADD_FAILURE() << "the signal was neither taken nor did anything within 10 s";
        return std::nullopt;
    }

    // Lets the child go on; what happened before it wrote "i" inside the
    // shield, or nothing.
    std::optional<Effect> GoOn()
    {
        Release();
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
            // "i" first: the child ends its shield right after writing it.
            if (Readable(inside_)) return Effect{};
            if (const auto effect = Changed()) return effect;
        }
        ADD_FAILURE() << "the child neither went on nor ended within 10 s";
        return std::nullopt;
    }

    // What happened once the shield had ended: an end, a stop (the child
    // is then continued and has to exit with 0), or nothing.
    std::optional<Effect> End()
    {
        for (const auto deadline = std::chrono::steady_clock::now() + 10s;
             std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(1ms)) {
            if (const std::optional<Effect> effect = Changed()) {
                if (effect->kind == Effect::Stopped) Continue();
                return effect;
            }
        }
        ADD_FAILURE() << "the child did not end within 10 s";
        return std::nullopt;
    }

    // Continues a stopped child, lets it go on, and sees it exit with 0.
    void Continue()
    {
        ::kill(pid_, SIGCONT);
        Release();
        if (const std::optional<Effect> later = End(); later) {
            EXPECT_EQ(Describe(*later), "nothing") << "after SIGCONT";
        }
    }

private:
    [[noreturn]] static void Run(int signal, bool shielded, int ready, int go, int inside, int handled)
    {
        ::setpgid(0, 0);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(signal, &byDefault, nullptr); // the C library refuses its own
        sigset_t none;
        sigemptyset(&none);
        ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
        std::atomic<pid_t> otherThread{0};
        std::thread([&otherThread, handled] {
            otherThread = ::gettid();
            for (;;) {
                ::pause(); // returns only when a handler ran
                (void)!::write(handled, "h", 1);
            }
        }).detach();
        while (otherThread == 0) std::this_thread::yield();
        {
            std::optional<SignalShield> shield;
            if (shielded) shield.emplace();
            const pid_t tid = otherThread;
            (void)!::write(ready, &tid, sizeof tid);
            char got = 0;
            while (::read(go, &got, 1) < 0 && errno == EINTR) {}
            (void)!::write(inside, "i", 1);
        }
        ::_exit(0);
    }

    // An end or a stop since the last look (an exit with 0 is nothing).
    std::optional<Effect> Changed()
    {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return std::nullopt;
        reaped_ = !WIFSTOPPED(status);
        return EffectOf(status).value_or(Effect{});
    }

    // Tells the child to go on, once.
    void Release()
    {
        if (!released_) (void)!::send(go_, "g", 1, MSG_NOSIGNAL);
        released_ = true;
    }

    pid_t pid_ = -1;
    pid_t otherThread_ = 0;
    bool ready_ = false;
    bool reaped_ = false;
    bool released_ = false;
    int go_ = -1, inside_ = -1, handled_ = -1;
};

// What a signal sent to a child does: while the child waits (`during`), and
// once it has gone on, ended its shield and exited (`after`).
struct Outcome
{
    Effect during;
    Effect after;
};

std::optional<Outcome> Send(int signal, Sending sending, bool shielded, bool handlerExpected)
{
    Child child(signal, shielded);
    if (!child.Ready()) {
        ADD_FAILURE() << "the child did not start";
        return std::nullopt;
    }
    child.Send(sending, signal);
    std::optional<Effect> during = child.UntilTaken(signal, handlerExpected);
    if (during && during->kind == Effect::None) during = child.GoOn();
    if (!during) return std::nullopt;
    if (during->kind == Effect::Stopped) child.Continue();
    if (during->kind != Effect::None) return Outcome{*during, {}};
    const std::optional<Effect> after = child.End();
    if (!after) return std::nullopt;
    return Outcome{*during, *after};
}

// Every signal from 1 to SIGRTMAX, sent in each way by another program
// while the shield lives: what it does without a shield (its default
// action, as the system has it) happens only once the shield has ended, but
// for those no program can hold.
TEST(SignalShield, EverySignalWaitsForTheShieldToEnd)
{
    for (int signal = 1; signal <= SIGRTMAX; ++signal) {
        for (const Sending sending : {Sending::Kill, Sending::Queue, Sending::ThreadKill}) {
            SCOPED_TRACE(Name(signal) + " (" + std::to_string(signal) + ") by " + NameOf(sending));
            const std::optional<Outcome> plain = Send(signal, sending, false, false);
            ASSERT_TRUE(plain);
            const Effect unshielded = plain->during.kind != Effect::None ? plain->during : plain->after;
            const bool held = !CannotBeHeld(signal);
            const std::optional<Outcome> shielded =
                Send(signal, sending, true,
                     held && sending == Sending::ThreadKill && unshielded.kind != Effect::None);
            ASSERT_TRUE(shielded);
            if (held) {
                EXPECT_EQ(Describe(shielded->during), "nothing") << "the signal was not held";
                EXPECT_EQ(Describe(shielded->after), Describe(unshielded));
            } else {
                EXPECT_EQ(Describe(shielded->during), Describe(unshielded)) << "a signal no program can hold";
            }
        }
    }
}

// The fixture sees what signals do: the default actions of a few signals, as
// every Linux system has them.
TEST(SignalShield, TheChildShowsEachKindOfDefaultAction)
{
    const struct
    {
        int signal;
        const char* effect;
    } cases[] = {
        {SIGTERM, "ended by TERM"}, {SIGRTMIN + 3, ""},         {SIGTSTP, "stopped by TSTP"},
        {SIGCHLD, "nothing"},       {SIGKILL, "ended by KILL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.signal));
        const std::string expected = *c.effect != '\0' ? c.effect : "ended by " + Name(c.signal);
        const std::optional<Outcome> plain = Send(c.signal, Sending::Kill, false, false);
        ASSERT_TRUE(plain);
        EXPECT_EQ(Describe(plain->during.kind != Effect::None ? plain->during : plain->after), expected);
    }
}

std::atomic<int> handled{0};
void Count(int) { handled.fetch_add(1); }

// A signal the program handles, or ignores, is the program's own business:
// its handler runs at once, or it stays ignored. And once the shield has
// ended, every signal's handling is exactly what it was.
TEST(SignalShield, LeavesHandledAndIgnoredSignalsAloneAndPutsEveryHandlingBack)
{
    struct sigaction own = {};
    own.sa_handler = Count;
    sigemptyset(&own.sa_mask);
    sigaddset(&own.sa_mask, SIGUSR1);
    own.sa_flags = SA_RESTART | SA_NODEFER;
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction ownBefore = {}, ignoreBefore = {};
    ASSERT_EQ(::sigaction(SIGUSR2, &own, &ownBefore), 0);
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &ignoreBefore), 0);

    struct sigaction before[NSIG] = {};
    for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, nullptr, &before[signal]);
    handled = 0;
    {
        const SignalShield shield;
        std::thread([] {
            ::kill(::getpid(), SIGUSR2);
            ::kill(::getpid(), SIGHUP);
        }).join();
        // A signal sent to the process reaches some thread soon, not at once.
        for (int i = 0; i < 5000 && handled == 0; ++i) std::this_thread::sleep_for(1ms);
        EXPECT_EQ(handled.load(), 1) << "the program's own handler did not run while shielded";
    }
    EXPECT_EQ(handled.load(), 1) << "the handled signal came a second time";
    for (int signal = 1; signal < NSIG; ++signal) {
        SCOPED_TRACE(signal);
        struct sigaction after = {};
        if (::sigaction(signal, nullptr, &after) != 0) continue;
        EXPECT_EQ(after.sa_handler, before[signal].sa_handler);
        // The flags a program sets (the C library adds one of its own).
        constexpr int Flags =
            SA_NOCLDSTOP | SA_NOCLDWAIT | SA_SIGINFO | SA_ONSTACK | SA_RESTART | SA_NODEFER | SA_RESETHAND;
        EXPECT_EQ(after.sa_flags & Flags, before[signal].sa_flags & Flags);
        for (int member = 1; member < NSIG; ++member)
            EXPECT_EQ(sigismember(&after.sa_mask, member), sigismember(&before[signal].sa_mask, member))
                << member;
    }
    ASSERT_EQ(::sigaction(SIGUSR2, &ownBefore, nullptr), 0);
    ASSERT_EQ(::sigaction(SIGHUP, &ignoreBefore, nullptr), 0);
}

// In a child of its own process group: the signals `sent` are sent by the
// child to itself, in order, while the shield lives. `status` gets what
// waitpid() reports first, stopped included; a stopped child is then
// continued and must exit with 0.
struct ShieldedRun
{
    bool wroteInside = false;
    int status = 0;
    int statusAfterContinue = 0;
};

ShieldedRun RunShielded(std::initializer_list<int> sent)
{
    ShieldedRun run;
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        for (const int signal : sent) ::signal(signal, SIG_DFL);
        {
            const SignalShield shield;
            for (const int signal : sent) ::kill(::getpid(), signal);
            (void)!::write(pipeFds[1], "w", 1);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char got = 0;
    run.wroteInside = ::read(pipeFds[0], &got, 1) == 1;
    ::close(pipeFds[0]);
    EXPECT_EQ(::waitpid(child, &run.status, WUNTRACED), child);
    if (WIFSTOPPED(run.status)) {
        ::kill(child, SIGCONT);
        EXPECT_EQ(::waitpid(child, &run.statusAfterContinue, 0), child);
    }
    return run;
}

// Ctrl-Z and then `fg` while the shield lives: the SIGCONT cancels the held
// stop, as it would a pending one, and the program runs on. A stop after the
// SIGCONT still stops it.
TEST(SignalShield, AContinueCancelsAStopBeforeIt)
{
    const struct
    {
        const char* name;
        std::initializer_list<int> sent;
        bool stops;
    } cases[] = {
        {"TSTP, then CONT", {SIGTSTP, SIGCONT}, false},
        {"TTOU, TTIN, then CONT", {SIGTTOU, SIGTTIN, SIGCONT}, false},
        {"CONT, then TSTP", {SIGCONT, SIGTSTP}, true},
        {"TSTP, CONT, then TTIN", {SIGTSTP, SIGCONT, SIGTTIN}, true},
        {"TSTP, CONT, then TSTP again", {SIGTSTP, SIGCONT, SIGTSTP}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShieldedRun run = RunShielded(c.sent);
        EXPECT_TRUE(run.wroteInside);
        EXPECT_EQ(WIFSTOPPED(run.status), c.stops) << "status " << run.status;
        const int end = c.stops ? run.statusAfterContinue : run.status;
        EXPECT_TRUE(WIFEXITED(end) && WEXITSTATUS(end) == 0) << "status " << end;
    }
}

// Faults the program makes itself, on x86-64: the kernel raises the signal
// in the faulting thread.
#if defined(__x86_64__)
void ReadNull() { asm volatile("movl 0, %%eax" ::: "eax", "memory"); }
// A non-canonical address: a general protection fault, whose SIGSEGV the
// kernel raises with the code SI_KERNEL.
void ReadNonCanonical()
{
    asm volatile("movabsq $0x8000000000000000, %%rax\n\tmovl (%%rax), %%eax" ::: "rax", "memory");
}
void DivideByZero()
{
    asm volatile("xorl %%ecx, %%ecx\n\tmovl $1, %%eax\n\tcltd\n\tidivl %%ecx" ::: "eax", "ecx", "edx");
}
void Breakpoint() { asm volatile("int3"); }
void IllegalInstruction() { asm volatile("ud2"); }
#endif

// Beyond the end of a file that is shorter than its mapping.
void ReadPastMappedFile()
{
    const int fd = ::memfd_create("short", 0);
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
    (void)*static_cast<volatile char*>(page);
}

// A system call a seccomp filter forbids with a trap.
void ForbiddenSystemCall()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_getppid, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program);
    ::syscall(SYS_getppid);
}

// A fault inside the shield ends the program at once, by its signal: it
// neither hangs (returning from a handler would run into the fault again)
// nor runs on past a trap.
TEST(SignalShield, AFaultOfTheProgramsOwnEndsItAtOnce)
{
    const struct
    {
        const char* name;
        void (*fault)();
        int signal;
    } cases[] = {
#if defined(__x86_64__)
        {"reading address 0", ReadNull, SIGSEGV},
        {"reading a non-canonical address", ReadNonCanonical, SIGSEGV},
        {"dividing by zero", DivideByZero, SIGFPE},
        {"a breakpoint", Breakpoint, SIGTRAP},
        {"an illegal instruction", IllegalInstruction, SIGILL},
#endif
        {"reading past a mapped file", ReadPastMappedFile, SIGBUS},
        {"a system call seccomp forbids", ForbiddenSystemCall, SIGSYS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // Left to their defaults, as in the program (a sanitizer would
            // otherwise report the fault itself).
            for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS})
                ::signal(signal, SIG_DFL);
            const SignalShield shield;
            c.fault();
            ::_exit(0);
        }
        int status = 0;
        pid_t done = 0;
        for (int i = 0; i < 10000 && (done = ::waitpid(child, &status, WNOHANG)) == 0; ++i)
            std::this_thread::sleep_for(1ms);
        if (done == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << "the program hung after the fault";
            continue;
        }
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    }
}

} // namespace
