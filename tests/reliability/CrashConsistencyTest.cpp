// Saves killed at random moments: a child process saves the five settings
// over and over, the test kills it with SIGKILL at random moments, and after
// every kill data/Qm.Ini has to be one complete version of the file. Also
// with the saver a player of the group that shares the folder. And atomic
// saves of a large file killed at moments spread over the save, which leave
// nothing beside the file.

#include "ChildProcess.h"
#include "IniFile.h"
#include "SettingsFile.h"
#include "SettingsValues.h"
#include "TestFiles.h"
#include "Users.h"

#include <gtest/gtest.h>

#include <array>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr int MaxKills = 300;
constexpr auto MaxTime = std::chrono::seconds(30);

using settings_values::Keys;

// The value the saver gives key `k` in its round `round`: short and long
// numbers by turns, so that the file changes length.
std::int32_t SavedValue(std::size_t k, std::uint32_t round)
{
    if (Keys[k] == settings_file::KeyMute) return static_cast<std::int32_t>(round & 1);
    const auto step = static_cast<std::int32_t>((round / 2) % 10);
    const auto base = static_cast<std::int32_t>(10 * k);
    return round % 2 == 0 ? base + step : -(1000000000 + base + step);
}

// The settings file: the five keys in [Qm] among other sections and keys,
// one of them a "Video" of another section; "mousespeed" keeps its spelling.
struct Template
{
    std::vector<std::string> lines; // with their line endings
    std::array<std::size_t, 5> keyLine{};
    std::array<std::int32_t, 5> initial{};
    std::array<std::string, 5> spelling{};
};

Template MakeTemplate()
{
    Template t;
    auto add = [&t](std::string line) { t.lines.push_back(std::move(line)); };
    add("; Quellmoor\r\n");
    add("[Display]\r\n");
    add("Video=99\r\n");
    add("Width = 800 \r\n");
    add("\r\n");
    add("[Qm]\r\n");
    const std::array<std::int32_t, 5> initial = {3, 0, 0, 16, 5};
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        t.keyLine[k] = t.lines.size();
        t.initial[k] = initial[k];
        t.spelling[k] = (k + 1 == Keys.size() ? Keys[k].toLower() : Keys[k]).toStdString();
        add(t.spelling[k] + "=" + std::to_string(initial[k]) + "\r\n");
        if (k == 1) add("Extra = kept \"as\" it is\r\n");
    }
    add("; end of the game's settings\r\n");
    add("\r\n");
    add("[Sound]\r\n");
    add("Volume=7\r\n");
    add("Name=Qu\xC3\xA9llmoor\r\n");
    // Enough text that a save takes more than a few system calls.
    add("[Notes]\r\n");
    for (int i = 0; i < 150; ++i)
        add("Note" + std::to_string(i) + "=kept line " + std::to_string(i) + "\r\n");
    add("Last=no line ending");
    return t;
}

std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const auto& line : lines) text += line;
    return text;
}

std::vector<std::string> SplitKeepingEndings(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t next = newline == std::string::npos ? text.size() : newline + 1;
        lines.push_back(text.substr(pos, next - pos));
        pos = next;
    }
    return lines;
}

bool Allowed(std::size_t k, std::int32_t value, std::int32_t initial)
{
    if (value == initial) return true;
    for (std::uint32_t round = 0; round < 20; ++round)
        if (SavedValue(k, round) == value) return true;
    return false;
}

// Empty when `text` is the template with each key holding a value the saver
// could have written; otherwise what is wrong. `values` gets the values.
std::string CheckVersion(const Template& t, const std::string& text, std::array<std::int32_t, 5>& values)
{
    const std::vector<std::string> lines = SplitKeepingEndings(text);
    if (lines.size() != t.lines.size())
        return std::to_string(lines.size()) + " lines instead of " + std::to_string(t.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::optional<std::size_t> key;
        for (std::size_t k = 0; k < Keys.size(); ++k)
            if (t.keyLine[k] == i) key = k;
        if (!key) {
            if (lines[i] != t.lines[i]) return "line " + std::to_string(i + 1) + " changed: " + lines[i];
            continue;
        }
        const std::string prefix = t.spelling[*key] + "=";
        const std::string& line = lines[i];
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 3
            || line.compare(line.size() - 2, 2, "\r\n") != 0)
            return "key line " + std::to_string(i + 1) + " is damaged: " + line;
        const std::string number = line.substr(prefix.size(), line.size() - prefix.size() - 2);
        std::size_t used = 0;
        long long value = 0;
        try {
            value = std::stoll(number, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != number.size() || !Allowed(*key, static_cast<std::int32_t>(value), t.initial[*key]))
            return "key line " + std::to_string(i + 1) + " holds a value never saved: " + line;
        values[*key] = static_cast<std::int32_t>(value);
    }
    return {};
}

// The saver: saves the five settings like the dialog does, round after round,
// until it is killed, starting at round `firstRound` so that each saver
// writes other values. Tells the parent once it is about to start.
[[noreturn]] void Saver(const fs::path& file, int ready, std::uint32_t firstRound)
{
    const QString path = QString::fromStdString(file.string());
    (void)!::write(ready, "s", 1);
    for (std::uint32_t round = firstRound;; ++round) {
        try {
            TIniFile ini(path);
            settings_values::Values values{};
            for (std::size_t k = 0; k < Keys.size(); ++k) values[k] = SavedValue(k, round);
            settings_values::WriteAll(ini, values);
        } catch (const std::exception&) {
            ::_exit(3);
        }
    }
}

// Who the saver is: this process's own user, or a player of a shared group.
struct Saving
{
    std::function<bool()> becomePlayer; // in the child, before it saves; false: it could not
    std::optional<gid_t> group;         // the file's group and mode after every kill (nothing: not checked)
    mode_t mode = 0;
};

// Kills the saver over and over at random moments; after each kill the file
// is one complete version, and at most one temporary file more lies beside it.
void KillSaverOverAndOver(const fs::path& data, const Saving& saving)
{
    const Template t = MakeTemplate();
    const fs::path file = data / "Qm.Ini";

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(0, 20000);
    std::set<std::string> leftovers;
    std::array<std::int32_t, 5> previous = t.initial;
    int kills = 0;
    int changes = 0;
    const auto start = std::chrono::steady_clock::now();

    while (kills < MaxKills && std::chrono::steady_clock::now() - start < MaxTime) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            if (saving.becomePlayer && !saving.becomePlayer()) ::_exit(4);
            Saver(file, ready[1], static_cast<std::uint32_t>(kills) * 7);
        }
        ::close(ready[1]);
        char started = 0;
        const bool began = ::read(ready[0], &started, 1) == 1;
        ::close(ready[0]);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(began) << "the saver did not start";
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saver stopped by itself (a save failed), status " << status;
        ++kills;

        // The settings file is one complete version.
        struct stat info = {};
        ASSERT_EQ(::lstat(file.c_str(), &info), 0) << "after kill " << kills << " the file is gone";
        ASSERT_TRUE(S_ISREG(info.st_mode));
        if (saving.group) {
            ASSERT_EQ(info.st_gid, *saving.group) << "after kill " << kills;
            ASSERT_EQ(info.st_mode & 07777, saving.mode) << "after kill " << kills;
        }
        std::array<std::int32_t, 5> values{};
        const std::string problem = CheckVersion(t, ReadBytes(file), values);
        ASSERT_EQ(problem, "") << "after kill " << kills;
        if (values != previous) ++changes;
        previous = values;

        // A kill may leave the one temporary file of the save it interrupted;
        // nothing else appears and nothing takes the place of the file.
        std::set<std::string> now;
        for (const auto& entry : fs::directory_iterator(data)) now.insert(entry.path().filename().string());
        ASSERT_EQ(now.count("Qm.Ini"), 1u);
        now.erase("Qm.Ini");
        int added = 0;
        for (const auto& name : now) {
            if (leftovers.count(name) != 0) continue;
            ++added;
            ASSERT_EQ(name.rfind("Qm.Ini", 0), 0u) << "unexpected file " << name;
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(data / name))) << name;
        }
        ASSERT_LE(added, 1) << "after kill " << kills;
        ASSERT_EQ(now.size(), leftovers.size() + static_cast<std::size_t>(added))
            << "a temporary file disappeared, so something else manages this folder";
        leftovers = now;
    }

    std::cout << "[ KILLS     ] " << kills << " kills survived, " << changes
              << " of them after the file had changed, " << leftovers.size()
              << " temporary file(s) left by kills";
    for (const auto& name : leftovers) std::cout << " " << name;
    std::cout << "\n";
    ::testing::Test::RecordProperty("kills", kills);
    ::testing::Test::RecordProperty("leftovers", static_cast<int>(leftovers.size()));
    EXPECT_GT(changes, 0) << "the saver never got to save, so the kills proved nothing";
}

TEST(CrashConsistency, EveryKillLeavesOneCompleteVersion)
{
    const ProgramIn program("/"); // its files lie anywhere
    ScratchDir folder;
    const fs::path data = folder / "data";
    fs::create_directory(data);
    WriteBytes(data / "Qm.Ini", Join(MakeTemplate().lines));
    KillSaverOverAndOver(data, {});
}

// The same in a folder shared by the group games (02775 root:games) whose
// file root made for the group (0664), the saver a player of the group
// (nobody): its saves replace the file atomically too, as the player's own
// file of the same group and mode.
TEST(CrashConsistency, EveryKillOfAGroupPlayerLeavesOneCompleteVersion)
{
    const ProgramIn program("/"); // its files lie anywhere
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    const gid_t games = GamesGid();
    const Ids player = Nobody();
    ScratchDir folder;
    fs::permissions(folder.Path().parent_path(), fs::perms(0755));
    fs::permissions(folder.Path(), fs::perms(0755));
    const fs::path data = folder / "data";
    fs::create_directory(data);
    ASSERT_EQ(::chown(data.c_str(), 0, games), 0);
    ASSERT_EQ(::chmod(data.c_str(), 02775), 0);
    WriteBytes(data / "Qm.Ini", Join(MakeTemplate().lines));
    ASSERT_EQ(::chown((data / "Qm.Ini").c_str(), 0, games), 0);
    ASSERT_EQ(::chmod((data / "Qm.Ini").c_str(), 0664), 0);
    struct stat before = {};
    ASSERT_EQ(::lstat((data / "Qm.Ini").c_str(), &before), 0);

    const auto becomePlayer = [&] {
        return ::setgroups(1, &games) == 0 && ::setresgid(player.gid, player.gid, player.gid) == 0
            && ::setresuid(player.uid, player.uid, player.uid) == 0;
    };
    KillSaverOverAndOver(data, {becomePlayer, games, 0664});

    struct stat info = {};
    ASSERT_EQ(::lstat((data / "Qm.Ini").c_str(), &info), 0);
    EXPECT_NE(info.st_ino, before.st_ino) << "the player's saves went in place";
    EXPECT_EQ(info.st_uid, player.uid);
}

// The file of AKilledAtomicSaveOfALargeFileLeavesOnlyTheFile before the save
// and after each of its five keys: [Qm] first, then 8 MiB of other lines.
std::array<std::string, 6> LargeVersions()
{
    const std::array<const char*, 5> stored = {"0x1", "0x1", "0x1", "0x10", "0x7"};
    const std::array<const char*, 5> saved = {"1", "1", "1", "16", "7"};
    std::string notes = "[Notes]\r\n";
    for (int i = 0; notes.size() < 8 * 1024 * 1024; ++i)
        notes += "Note" + std::to_string(i) + "=kept as it is\r\n";
    std::array<std::string, 6> versions;
    for (std::size_t after = 0; after < versions.size(); ++after) {
        std::string& text = versions[after];
        text = "[Qm]\r\n";
        for (std::size_t k = 0; k < Keys.size(); ++k)
            text += Keys[k].toStdString() + "=" + (k < after ? saved[k] : stored[k]) + "\r\n";
        text += notes;
    }
    return versions;
}

// Which of `versions` `text` is, or nothing.
std::optional<std::size_t> VersionOf(const std::array<std::string, 6>& versions, const std::string& text)
{
    for (std::size_t v = 0; v < versions.size(); ++v)
        if (versions[v] == text) return v;
    return std::nullopt;
}

// Starts a child that saves the five settings of LargeVersions() once, as the
// dialog does, and ends; the parent learns the moment it begins.
pid_t StartLargeSave(const fs::path& file, std::chrono::steady_clock::time_point& began)
{
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        const settings_values::Values values = {1, 1, 1, 16, 7};
        (void)!::write(ready[1], "s", 1);
        try {
            TIniFile ini(QString::fromStdString(file.string()));
            settings_values::WriteAll(ini, values);
        } catch (const std::exception&) {
            ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(ready[1]);
    char started = 0;
    EXPECT_EQ(::read(ready[0], &started, 1), 1);
    began = std::chrono::steady_clock::now();
    ::close(ready[0]);
    return child;
}

// Stops `child` (SIGSTOP) and waits until it has stopped; false when it
// ended first (it can still be waited for).
bool Stop(pid_t child)
{
    ::kill(child, SIGSTOP);
    siginfo_t info = {};
    return ::waitid(P_PID, static_cast<id_t>(child), &info, WSTOPPED | WEXITED | WNOWAIT) == 0
        && info.si_code == CLD_STOPPED;
}

// Atomic saves of an 8 MiB file, each killed with SIGKILL at one of 24
// moments spread evenly over a save: the copy has no name while it is
// written, synced and given its rights, so every kill leaves data/ holding
// Qm.Ini alone, whole, in the version before the save or after one of its
// keys. Only a kill in the instant between naming a copy and renaming it
// over the file could leave the copy. So that the kills show the rest of the
// save, the saver is stopped at each moment, and when it stands in that
// instant (its copy has a name) it goes on for a moment more first: a save
// that named its copy while writing it would stand there at most of them.
TEST(CrashConsistency, AKilledAtomicSaveOfALargeFileLeavesOnlyTheFile)
{
    const ProgramIn program("/"); // its files lie anywhere
    constexpr int Kills = 24;
    const std::array<std::string, 6> versions = LargeVersions();
    ScratchDir folder;
    const fs::path data = folder / "data";
    fs::create_directory(data);
    const fs::path file = data / "Qm.Ini";
    struct statfs fileSystem = {};
    ASSERT_EQ(::statfs(data.c_str(), &fileSystem), 0);

    // How long a whole save takes here.
    WriteBytes(file, versions[0]);
    std::chrono::steady_clock::time_point began;
    const pid_t whole = StartLargeSave(file, began);
    int status = 0;
    ASSERT_EQ(::waitpid(whole, &status, 0), whole);
    const auto saveTime = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    ASSERT_EQ(VersionOf(versions, ReadBytes(file)), 5u);

    std::array<int, 6> seen{};
    int named = 0; // stops at which the copy had a name
    for (int kill = 0; kill < Kills; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill + 1));
        WriteBytes(file, versions[0]);
        const pid_t child = StartLargeSave(file, began);
        std::this_thread::sleep_until(began + saveTime * (2 * kill + 1) / (2 * Kills));
        for (int step = 0; step < 100 && Stop(child) && Entries(data) != std::set<std::string>{"Qm.Ini"};
             ++step) {
            ++named;
            ::kill(child, SIGCONT);
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::kill(child, SIGKILL);
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_EQ(Entries(data), std::set<std::string>{"Qm.Ini"});
        const std::optional<std::size_t> version = VersionOf(versions, ReadBytes(file));
        ASSERT_TRUE(version) << "the file is torn";
        ++seen[*version];
    }
    std::cout << "[ KILLS     ] " << Kills << " kills over a save of "
              << std::chrono::duration_cast<std::chrono::milliseconds>(saveTime).count()
              << " ms on a file system of type 0x" << std::hex << fileSystem.f_type << std::dec
              << "; the file was found before the save, and after each key:";
    for (const int count : seen) std::cout << " " << count;
    std::cout << "; the saver stood where its copy had a name " << named << " time(s)\n";
    EXPECT_LT(seen[0], Kills) << "no kill came after the first key: the test shows nothing";
    EXPECT_LE(named, Kills / 4) << "the copy had a name at many moments of the save";
}

} // namespace
