// Whole-process start-up of the setup program against a bare Qt Widgets
// program that shows an empty window of the same size (qm_bare_window), and,
// to tell the cost of the dialog's content from what the program adds to it,
// against the same window and controls built with plain Qt (qm_plain_dialog).
//
// Each run starts the program as a new process and measures
//   exec -> shown   until the first frame of the window is painted and flushed
//                   (for the setup program, after its settings are loaded,
//                   which happens before the dialog is shown)
//   exec -> exit    until the process has exited after Esc, pressed as soon
//                   as the window was shown
//   peak RSS        the process's maximum resident set (wait4 rusage)
//
// "Shown" is reported by qm_startup_probe, a library loaded with LD_PRELOAD
// into every program alike: it watches Qt's events for the first paint of a
// top-level window, writes the time to a pipe and presses Esc in the window.
// The programs themselves are run unchanged, from copies in a scratch
// directory so that the setup program finds a settings file of its own there
// (data/Qm.Ini, 1 KiB, written by the game). Esc leaves that file untouched.
//
// The setup program runs with its pad module in place, where the installed
// program finds it (QM_PAD_MODULE, relative to its folder), and is measured
// once more to see how long after its first frame the module has started
// SDL's game-controller part (the program waits 100 ms after its first
// frame before it loads the module): the probe then waits for that before
// it presses Esc. The targets are taken without that wait: a player who
// leaves at once pays nothing for the pad.
//
// With --bundle, the setup program as its bundle for a game's folder ships it
// (scripts/bundle.sh, unpacked into DIR) is measured too, against the program
// built for the machine's Qt: the same program, with its own copy of Qt found
// through its run path. Its probe is a copy whose run path names the bundle's
// libraries, so that it takes the same Qt as the program. The bundle carries
// the xcb and Wayland platforms only, so it is measured on those.
//
// Runs go round the programs in every order in turn so that load from
// elsewhere on the machine falls on all alike; the figures are medians.
//
// Usage: qm_startup_bench [--runs N] [--platform NAME]... [--dir DIR] [--bundle DIR]
//   NAME  a Qt platform plugin, passed as QT_QPA_PLATFORM: "offscreen", or
//         "xcb" with DISPLAY set (default: offscreen, and xcb when DISPLAY is set)

#include "GameIni.h"
#include "Median.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Median;

// The setup program's section as a player might have left it.
constexpr std::string_view PlayersSettings =
    "[Qm]\r\nVideo=4\r\nQuality=0\r\nMute=1\r\nTypeMixing=16\r\nMouseSpeed=7\r\n";

constexpr int ProbeFd = 100;
constexpr int TimeoutMs = 30000;
// Setup has to start as fast and as small as the same dialog written in plain
// Qt: the class library, the form file and loading the settings may add
// nothing measurable. The bare window is the floor any window with text is
// measured against; it is reported, not targeted.
constexpr double TimeTarget = 1.0;
constexpr double MemoryTarget = 1.0;
// The bundle's own copy of Qt, found through its run path, may cost at most
// 5 % over the machine's.
constexpr double BundleTarget = 1.05;

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "qm_startup_bench: %s\n", what.c_str());
    std::exit(1);
}

long long NowNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

struct Sample
{
    double shownMs = 0;
    double exitMs = 0;
    double rssMiB = 0;
    double padMs = 0; // from the first frame until the pad was ready
};

struct Program
{
    std::string label;
    fs::path path;
    fs::path log;
    fs::path probe = QM_STARTUP_PROBE;
    bool awaitPad = false; // Esc only once the pad module has started SDL
};

std::string ReadText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Sample RunOnce(const Program& program, const std::string& platform)
{
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) Fail("pipe2 failed");

    // The environment as it is, with the platform and the probe set.
    std::vector<std::string> variables;
    for (char** v = environ; *v != nullptr; ++v) {
        const std::string variable = *v;
        if (variable.starts_with("QT_QPA_PLATFORM=") || variable.starts_with("LD_PRELOAD=")
            || variable.starts_with("QM_STARTUP_PROBE_"))
            continue;
        variables.push_back(variable);
    }
    if (program.awaitPad) variables.push_back("QM_STARTUP_PROBE_AWAIT_PAD=1");
    variables.push_back("QT_QPA_PLATFORM=" + platform);
    variables.push_back("LD_PRELOAD=" + program.probe.string());
    variables.push_back("QM_STARTUP_PROBE_FD=" + std::to_string(ProbeFd));
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string path = program.path.string();
    char* argv[] = {path.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], ProbeFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, program.log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);

    pid_t pid = 0;
    const long long start = NowNs();
    const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) Fail("cannot start " + path + ": " + std::strerror(spawned));

    // Until the probe's pipe closes, which is when the process ends.
    std::string report;
    for (;;) {
        pollfd waiting{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&waiting, 1, TimeoutMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        char buffer[256];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        report.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);

    int status = 0;
    rusage usage{};
    while (::wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) Fail("wait4 failed");
    }
    const long long end = NowNs();

    long long shown = 0;
    long long pad = 0;
    const int reported = std::sscanf(report.c_str(), "shown %lld pad %lld", &shown, &pad);
    if (reported < (program.awaitPad ? 2 : 1) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        Fail(program.label + " on " + platform + " did not show its window"
             + (program.awaitPad ? ", start its pad" : "") + " and exit cleanly (status "
             + std::to_string(status) + "); its messages:\n" + ReadText(program.log));
    }
    return {static_cast<double>(shown - start) / 1e6, static_cast<double>(end - start) / 1e6,
            static_cast<double>(usage.ru_maxrss) / 1024.0,
            program.awaitPad ? static_cast<double>(pad - shown) / 1e6 : 0};
}

struct Summary
{
    double shownMs = 0;
    double exitMs = 0;
    double rssMiB = 0;
    double padMs = 0;
};

Summary Summarize(const std::vector<Sample>& samples)
{
    std::vector<double> shown, exit, rss, pad;
    for (const Sample& s : samples) {
        shown.push_back(s.shownMs);
        exit.push_back(s.exitMs);
        rss.push_back(s.rssMiB);
        pad.push_back(s.padMs);
    }
    return {Median(shown), Median(exit), Median(rss), Median(pad)};
}

void Install(const fs::path& from, const fs::path& to)
{
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    fs::permissions(to,
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                        | fs::perms::others_read | fs::perms::others_exec);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 20;
    std::vector<std::string> platforms;
    fs::path dir;
    fs::path bundle;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--platform" && i + 1 < argc) {
            platforms.emplace_back(argv[++i]);
        } else if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--bundle" && i + 1 < argc) {
            bundle = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--platform NAME]... [--dir DIR] [--bundle DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    const char* display = std::getenv("DISPLAY");
    if (platforms.empty()) {
        platforms.emplace_back("offscreen");
        if (display != nullptr && *display != '\0') platforms.emplace_back("xcb");
    }
    if (dir.empty()) dir = fs::read_symlink("/proc/self/exe").parent_path() / "startup-bench";

    // The setup program in a game folder of its own, laid out as installed
    // (games/quellmoor/, the pad module where the program finds it), the
    // others beside it; the bundle is a game folder of its own.
    const fs::path game = dir / "games" / "quellmoor";
    const fs::path module = (game / QM_PAD_MODULE).lexically_normal();
    fs::create_directories(game / "data");
    fs::create_directories(module.parent_path());
    fs::copy_file(QM_PAD_MODULE_FILE, module, fs::copy_options::overwrite_existing);
    std::vector<Program> programs = {
        {"Setup", game / "Setup", dir / "Setup.log"},
        {"plain dialog", dir / "PlainDialog", dir / "PlainDialog.log"},
        {"bare window", dir / "BareWindow", dir / "BareWindow.log"},
        {"Setup's pad", game / "Setup", dir / "SetupPad.log", QM_STARTUP_PROBE, true},
    };
    Install(QM_SETUP_PROGRAM, programs[0].path);
    Install(QM_PLAIN_PROGRAM, programs[1].path);
    Install(QM_BARE_PROGRAM, programs[2].path);
    std::vector<fs::path> settingsFiles = {game / "data" / "Qm.Ini"};
    if (!bundle.empty()) {
        if (!fs::is_regular_file(bundle / "Setup")) Fail("no Setup in the bundle folder " + bundle.string());
        const fs::path probe = bundle / fs::path(QM_BUNDLED_STARTUP_PROBE).filename();
        Install(QM_BUNDLED_STARTUP_PROBE, probe);
        programs.push_back({"bundled Setup", bundle / "Setup", dir / "BundledSetup.log", probe});
        fs::create_directories(bundle / "data");
        settingsFiles.push_back(bundle / "data" / "Qm.Ini");
    }
    std::vector<std::string> settingsBefore;
    for (const fs::path& settings : settingsFiles) {
        std::ofstream(settings, std::ios::binary | std::ios::trunc)
            << game_ini::Make(1024, game_ini::QmPlace::Middle, PlayersSettings);
        settingsBefore.push_back(ReadText(settings));
    }

    std::printf("Start-up: whole process, from exec until the window is shown (first frame\n"
                "painted; the settings are loaded before) and until the process has exited after\n"
                "Esc; peak RSS. Setup against a bare QWidget window of 364x251, and the same\n"
                "dialog built with plain Qt.%s\nMedians of %d runs each, the order rotating.\n\n",
                bundle.empty() ? "" : " The bundled Setup, with its own copy of Qt, against\nSetup.", runs);
    std::printf("%-10s %-14s %12s %12s %12s\n", "platform", "program", "exec->shown", "exec->exit",
                "peak RSS");
    std::fflush(stdout);

    bool met = true;
    bool bundleMeasured = false;
    bool bundleMet = true;
    for (const std::string& platform : platforms) {
        if (platform == "xcb" && (display == nullptr || *display == '\0'))
            Fail("the xcb platform needs DISPLAY (see scripts/virtual-display.sh)");
        // The bundle brings the platforms a player's desktop has, no others.
        std::vector<std::size_t> order = {0, 1, 2, 3};
        const bool withBundle = programs.size() > 4 && (platform == "xcb" || platform == "wayland");
        if (withBundle) order.push_back(4);
        // One unmeasured run each, to load the libraries into the page cache.
        for (const std::size_t k : order) RunOnce(programs[k], platform);
        std::vector<std::vector<Sample>> samples(programs.size());
        for (int i = 0; i < runs; ++i) {
            for (const std::size_t k : order) samples[k].push_back(RunOnce(programs[k], platform));
            if (!std::next_permutation(order.begin(), order.end())) std::sort(order.begin(), order.end());
        }
        std::vector<Summary> summaries(programs.size());
        for (std::size_t k = 0; k < programs.size(); ++k) {
            if (samples[k].empty()) continue;
            summaries[k] = Summarize(samples[k]);
            if (programs[k].awaitPad) continue;
            const Summary& m = summaries[k];
            std::printf("%-10s %-14s %9.1f ms %9.1f ms %8.1f MiB\n", k == 0 ? platform.c_str() : "",
                        programs[k].label.c_str(), m.shownMs, m.exitMs, m.rssMiB);
        }
        const auto ratios = [&](const char* label, const Summary& a, const Summary& b) {
            std::printf("%-10s %-14s %12.2f %12.2f %12.2f\n", "", label, a.shownMs / b.shownMs,
                        a.exitMs / b.exitMs, a.rssMiB / b.rssMiB);
        };
        const Summary& setup = summaries[0];
        const Summary& plain = summaries[1];
        const Summary& bare = summaries[2];
        ratios("Setup/bare", setup, bare);
        ratios("Setup/plain", setup, plain);
        ratios("plain/bare", plain, bare);
        std::printf("%-10s %-14s %9.1f ms after the first frame: module loaded, SDL started\n", "",
                    "Setup's pad", summaries[3].padMs);
        if (withBundle) {
            const Summary& bundled = summaries[4];
            ratios("bundled/Setup", bundled, setup);
            bundleMeasured = true;
            bundleMet = bundleMet && bundled.shownMs / setup.shownMs <= BundleTarget
                && bundled.exitMs / setup.exitMs <= BundleTarget
                && bundled.rssMiB / setup.rssMiB <= BundleTarget;
        }
        std::printf("\n");
        std::fflush(stdout);
        met = met && setup.shownMs / plain.shownMs <= TimeTarget && setup.exitMs / plain.exitMs <= TimeTarget
            && setup.rssMiB / plain.rssMiB <= MemoryTarget;
    }
    for (std::size_t i = 0; i < settingsFiles.size(); ++i) {
        if (ReadText(settingsFiles[i]) != settingsBefore[i]) Fail("Esc changed " + settingsFiles[i].string());
    }
    std::printf("Targets: Setup/plain <= %.2f for time and <= %.2f for peak RSS: %s\n"
                "(Setup/bare is the floor: what any window that shows text costs over an empty one)\n",
                TimeTarget, MemoryTarget, met ? "met" : "NOT met");
    if (bundleMeasured) {
        std::printf("Bundled Setup/Setup <= %.2f for time and peak RSS: %s\n", BundleTarget,
                    bundleMet ? "met" : "NOT met");
    } else if (!bundle.empty()) {
        std::printf("The bundle was not measured: it carries the xcb and wayland platforms only.\n");
    }
    return 0;
}
