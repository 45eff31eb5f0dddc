// Several writers on one settings file. Two saves at the same moment never
// mix: the file ends as one complete set or the other. A tool that takes the
// same lock on the folder and adds keys by its own atomic rename while saves
// run loses none of them, also when Qm.Ini is a link into another folder;
// without the lock, how many survive is reported
// (such a writer can also undo a save's keys: the lock is the promise).

#include "IniFile.h"
#include "ProfileFile.h"
#include "SettingsFile.h"
#include "SettingsValues.h"
#include "TestFiles.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace settings_values;

constexpr int Trials = 40;
constexpr int WriterKeys = 150;

using Set = std::array<std::int32_t, 5>;

// One save as the dialog makes it: five keys through one TIniFile.
bool Saved(const QString& fileName, const Set& values)
{
    TIniFile ini(fileName);
    try {
        for (std::size_t k = 0; k < Keys.size(); ++k) ini.WriteInteger(Section, Keys[k], values[k]);
    } catch (const EIniFileException&) {
        return false;
    }
    return true;
}

// The same save through the one session TIniFile holds, to tell why it
// failed (WriteError::None: it did not).
profile_file::WriteError Save(const QString& fileName, const Set& values)
{
    profile_file::Session save(fileName);
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        const profile_file::WriteResult written =
            save.WriteString(Section.toStdString(), Keys[k].toStdString(), std::to_string(values[k]));
        if (!written) return written.Error();
    }
    return profile_file::WriteError::None;
}

Set Stored(const QString& fileName)
{
    const TIniFile ini(fileName);
    Set values{};
    for (std::size_t k = 0; k < Keys.size(); ++k) values[k] = ini.ReadInteger(Section, Keys[k], -99);
    return values;
}

// Starts `work` in a child process that waits until `Release` is called.
class Gate
{
public:
    Gate() { EXPECT_EQ(::pipe(pipe_), 0); }
    ~Gate()
    {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    template <class Work>
    pid_t Start(Work work)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            char go = 0;
            ::close(pipe_[1]);
            if (::read(pipe_[0], &go, 1) != 1) ::_exit(3);
            ::_exit(work());
        }
        return child;
    }
    void Release(int children)
    {
        const std::string go(static_cast<std::size_t>(children), 'g');
        EXPECT_EQ(::write(pipe_[1], go.data(), go.size()), static_cast<ssize_t>(go.size()));
    }

private:
    int pipe_[2] = {-1, -1};
};

int ExitCode(pid_t child)
{
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(ConcurrentSaves, TwoSavesAtOnceLeaveOneCompleteSet)
{
    const ProgramIn program("/"); // its files lie anywhere
    ScratchDir dir("data");
    const QString fileName = ToQString(dir / "Qm.Ini");
    const Set first{1, 1, 1, 101, 1};
    const Set second{4, 0, 0, 202, 9};
    for (int trial = 0; trial < Trials; ++trial) {
        SCOPED_TRACE(trial);
        WriteBytes(dir / "Qm.Ini", "[Qm]\r\nVideo=3\r\n[Other]\r\nKept=1\r\n");
        Gate gate;
        const pid_t a = gate.Start([&] { return Saved(fileName, first) ? 0 : 1; });
        const pid_t b = gate.Start([&] { return Saved(fileName, second) ? 0 : 1; });
        gate.Release(2);
        EXPECT_EQ(ExitCode(a), 0);
        EXPECT_EQ(ExitCode(b), 0);
        const Set stored = Stored(fileName);
        EXPECT_TRUE(stored == first || stored == second)
            << stored[0] << " " << stored[1] << " " << stored[2] << " " << stored[3] << " " << stored[4];
        EXPECT_EQ(profile_file::ReadString(fileName, "Other", "Kept", ""), "1");
    }
}

// Another program's way to add a key: read, append, write a copy, rename it
// over the file in `folder`; under the lock of `lockFolder` (data/, where
// the file's name is) when `locking`.
bool AddKey(const fs::path& lockFolder, const fs::path& folder, int number, bool locking)
{
    const UniqueFd lockFd(::open(lockFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!lockFd.valid() || (locking && ::flock(lockFd.get(), LOCK_EX) != 0)) return false;
    std::string text = ReadBytes(folder / "Qm.Ini");
    text += "Extra" + std::to_string(number) + "=" + std::to_string(number) + "\r\n";
    const fs::path temp = folder / ("writer." + std::to_string(number));
    WriteBytes(temp, text);
    return ::rename(temp.c_str(), (folder / "Qm.Ini").c_str()) == 0;
}

struct WriterRun
{
    int survivors = 0;   // the writer's keys still there with their values
    int wrongValues = 0; // the writer's keys there with another value
    int saves = 0;
    int failedSaves = 0;   // gave up: the file kept changing
    int otherFailures = 0; // failed for any other reason
    bool lastSaveWhole = false;
};

// With `linked`, data/Qm.Ini is a link to a file in another folder, which
// is where the writer's copies are renamed; it still locks data/ only.
WriterRun RunWriterBesideSaves(bool locking, bool linked = false)
{
    const ProgramIn program("/"); // its files lie anywhere
    ScratchDir dir("data");
    ScratchDir elsewhere("elsewhere");
    const fs::path& fileFolder = linked ? elsewhere.Path() : dir.Path();
    const QString fileName = ToQString(dir / "Qm.Ini");
    WriteBytes(fileFolder / "Qm.Ini", "[Qm]\r\nVideo=3\r\n[Writer]\r\n");
    if (linked) fs::create_symlink(fileFolder / "Qm.Ini", dir / "Qm.Ini");
    Gate gate;
    const pid_t writer = gate.Start([&] {
        for (int i = 0; i < WriterKeys; ++i) {
            if (!AddKey(dir.Path(), fileFolder, i, locking)) return 1;
            ::usleep(1000);
        }
        return 0;
    });
    gate.Release(1);
    WriterRun run;
    int status = 0;
    while (::waitpid(writer, &status, WNOHANG) == 0) {
        const auto v = static_cast<std::int32_t>(run.saves % 7);
        const profile_file::WriteError error = Save(fileName, {v, v, v, v, v});
        run.failedSaves += error == profile_file::WriteError::ChangedByAnotherWriter;
        run.otherFailures += error != profile_file::WriteError::None
            && error != profile_file::WriteError::ChangedByAnotherWriter;
        ++run.saves;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
    for (int i = 0; i < WriterKeys; ++i) {
        const std::string key = "Extra" + std::to_string(i);
        const std::string value = profile_file::ReadString(fileName, "Writer", key, "");
        run.survivors += value == std::to_string(i);
        run.wrongValues += !value.empty() && value != std::to_string(i);
    }
    const Set stored = Stored(fileName);
    run.lastSaveWhole =
        std::all_of(stored.begin(), stored.end(), [&](std::int32_t v) { return v == stored[0]; });
    return run;
}

// The lock is on data/, where the file's name is: a tool that locks it
// excludes saves also when Qm.Ini is a link into another folder.
TEST(ConcurrentSaves, AWriterThatTakesTheLockLosesNothing)
{
    const struct
    {
        const char* name;
        bool linked;
    } rows[] = {{"Qm.Ini in data/", false}, {"Qm.Ini a link from data/ into another folder", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const WriterRun run = RunWriterBesideSaves(true, row.linked);
        EXPECT_EQ(run.survivors, WriterKeys);
        EXPECT_EQ(run.failedSaves + run.otherFailures, 0);
        EXPECT_TRUE(run.lastSaveWhole);
        EXPECT_GT(run.saves, 1);
    }
}

TEST(ConcurrentSaves, AWriterWithoutTheLockMayLoseKeysButNothingElse)
{
    const WriterRun run = RunWriterBesideSaves(false);
    // A writer without the lock can undo a save's keys, a save can undo the
    // writer's, and a save can give up when the file keeps changing; but
    // every key that is there holds what was written to it, and no save
    // fails for any other reason.
    EXPECT_GT(run.saves, 1);
    EXPECT_EQ(run.otherFailures, 0);
    EXPECT_EQ(run.wrongValues, 0);
}

} // namespace
