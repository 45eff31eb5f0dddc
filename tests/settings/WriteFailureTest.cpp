/*
 * Drives saves that must fail, through profile_file::Session, which returns an error code, and
 * through TIniFile, which throws EIniFileException, and checks the reason, the message or the
 * state of the disk. The table-driven test prepares a scratch directory, takes a snapshot, tries
 * the writes and compares a second snapshot. The other tests cover relative paths, names that are
 * not UTF-8, the size limit and a write the kernel cuts short. That last one runs in a forked
 * child, so its resource limit cannot reach the other tests.
 */
#include "IniFile.h"
#include "ProfileFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <string_view>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using settings_texts::Stored;

// Takes the path's bytes unchanged, so it fits UTF-8 paths only; the test with invalid bytes
// builds its own text.
std::string ExpectedMessage(const fs::path& file) { return "Unable to write to " + file.string(); }

// The name of the directory holds format markers; messages must show them as they are.
class WriteFailure : public ::testing::Test
{
protected:
    ProgramIn program_{"/"};
    ScratchDir dir_{"run %s %1 %% here"};
    fs::path file_ = dir_ / "Qm.Ini";
};

using profile_file::WriteError;

struct FailureCase
{
    std::string_view name;
    std::string_view file;
    // A plain function pointer, so the lambdas capture nothing and reach the disk through the full
    // path they are given.
    void (*prepare)(const fs::path& file);
    WriteError reason;
};

// The reason depends on what stands at the path: a dangling link counts as NotRegularFile although
// its target's folder is missing too, and a regular file in the folder's place counts as
// FolderMissing.
const FailureCase FailureCases[] = {
    {"missing directory", "missing/Qm.Ini", [](const fs::path&) {}, WriteError::FolderMissing},
    {"directory in place of the file", "Qm.Ini",
     [](const fs::path& file) {
         fs::create_directory(file);
         WriteBytes(file / "inside", "x");
     },
     WriteError::NotRegularFile},
    {"read-only file", "Qm.Ini",
     [](const fs::path& file) {
         WriteBytes(file, Stored);
         fs::permissions(file, fs::perms(0444));
     },
     WriteError::ReadOnly},
    {"file without the owner's write bit", "Qm.Ini",
     [](const fs::path& file) {
         WriteBytes(file, Stored);
         // Group and others may write here, so a check for just any write bit would let this file
         // through.
         fs::permissions(file, fs::perms(0466));
     },
     WriteError::ReadOnly},
    {"dangling symbolic link", "Qm.Ini",
     [](const fs::path& file) { fs::create_symlink("nowhere/Qm.Ini", file); }, WriteError::NotRegularFile},
    {"file where the folder should be", "file/Qm.Ini",
     [](const fs::path& file) { WriteBytes(file.parent_path(), Stored); }, WriteError::FolderMissing},
};

// Every node is as it was after the failed writes: type, mode (a read-only
// file stays read-only) and bytes.
TEST_F(WriteFailure, LeavesEverythingAsItWasAndReportsThePath)
{
    for (const FailureCase& c : FailureCases) {
        SCOPED_TRACE(c.name);
        // A new directory for each case, since several cases put different nodes at the same name.
        ScratchDir dir("%s and %1");
        const fs::path file = dir / std::string(c.file);
        c.prepare(file);
        // Taken after prepare, so that the case's own nodes belong to the expected state.
        const auto before = Snapshot(dir.Path());
        const QString fileName = ToQString(file);

        EXPECT_FALSE(profile_file::Session(fileName).WriteString("Qm", "Video", "4"));
        EXPECT_EQ(profile_file::Session(fileName).WriteString("Qm", "Video", "4").Error(), c.reason);

        TIniFile ini(fileName);
        try {
            ini.WriteInteger("Qm", "Video", 4);
            ADD_FAILURE() << "WriteInteger did not throw";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), ExpectedMessage(file));
            EXPECT_EQ(e.Message(), "Unable to write to " + fileName);
        }
        try {
            ini.WriteBool("Qm", "Mute", true);
            ADD_FAILURE() << "WriteBool did not throw";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(std::string(e.what()), ExpectedMessage(file));
        }

        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
}

TEST_F(WriteFailure, ARelativePathIsNeverWritten)
{
    // Relative to the working directory, which holds a folder of that name.
    const fs::path workingDir = fs::current_path();
    // The working directory belongs to the whole process. The checks below are EXPECT, not ASSERT,
    // so that a failed one still reaches the line that restores it.
    fs::current_path(dir_.Path());
    fs::create_directory("data");
    TIniFile ini(QStringLiteral("data/Qm.Ini"));
    EXPECT_EQ(ini.ReadInteger("Qm", "Video", 3), 3);
    EXPECT_THROW(ini.WriteInteger("Qm", "Video", 4), EIniFileException);
    EXPECT_EQ(profile_file::Session("data/Qm.Ini").WriteString("Qm", "Video", "4").Error(),
              WriteError::FolderMissing);
    EXPECT_TRUE(fs::is_empty(dir_ / "data"));
    fs::current_path(workingDir);
}

TEST_F(WriteFailure, NamesThatAreNotUtf8ShowAsReplacementCharacters)
{
    // Neither byte is valid here: FF never occurs in UTF-8 and C3 lacks its continuation byte.
    // Each becomes one U+FFFD.
    ScratchDir dir("game\xFF\xC3");
    const fs::path file = dir / "data/Qm.Ini";
    try {
        TIniFile(ToQString(file)).WriteInteger("Qm", "Video", 4);
        ADD_FAILURE() << "WriteInteger did not throw";
    } catch (const EIniFileException& e) {
        const std::string shown = dir.Path().parent_path().string() + "/game\uFFFD\uFFFD/data/Qm.Ini";
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + std::string(shown));
    }
}

// The file may grow to the largest size a read accepts, and not beyond.
TEST_F(WriteFailure, TheSizeLimitIsNeverCrossed)
{
    const std::string head = "[Qm]\r\nVideo=1\r\n[Padding]\r\n";
    const std::int64_t room = 5; // what "Video=1" may grow by
    WriteBytes(file_, head);
    // Extends the file with zero bytes. They fall after the [Padding] header, so [Qm] stays intact
    // at the front.
    ASSERT_EQ(::truncate(file_.c_str(), profile_file::MaxFileSize - room), 0);
    const QString fileName = ToQString(file_);

    // Seven digits in place of one add 6 bytes, one more than the room; the six digits below add 5
    // and land exactly on the limit.
    EXPECT_EQ(profile_file::Session(fileName).WriteString("Qm", "Video", "1234567").Error(),
              WriteError::TooLarge);
    EXPECT_EQ(fs::file_size(file_), profile_file::MaxFileSize - room);
    EXPECT_EQ(ReadBytes(file_).substr(0, head.size()), head);

    ASSERT_TRUE(profile_file::Session(fileName).WriteString("Qm", "Video", "123456"));
    EXPECT_EQ(fs::file_size(file_), profile_file::MaxFileSize);
    EXPECT_EQ(profile_file::ReadString(fileName, "Qm", "Video", "default"), "123456");

    // The file is now full, so even a short new key has no room.
    EXPECT_EQ(profile_file::Session(fileName).WriteString("Qm", "Mute", "0").Error(), WriteError::TooLarge);
    EXPECT_EQ(profile_file::ReadString(fileName, "Qm", "Video", "default"), "123456");
    EXPECT_EQ(fs::file_size(file_), profile_file::MaxFileSize);
}

// Exit codes of the writing child process.
enum ChildResult { WriteRefused = 0, WriteSucceeded = 10, NoException, WrongMessage, OtherException };

TEST_F(WriteFailure, FullDiskLeavesTheFileAndNoTemporaryFile)
{
    WriteBytes(file_, Stored);
    const auto before = Snapshot(dir_.Path());
    const QString fileName = ToQString(file_);
    const std::string expected = ExpectedMessage(file_);
    // Longer than the limit, so the new content cannot be written in full.
    const std::string value(200, '7');

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Even the first line of Stored, 17 bytes with its line end, exceeds these 16 bytes.
        const rlimit limit{16, 16};
        // By default this signal kills the process; ignored, it lets the write fail with an error
        // the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // The child leaves through _exit, which runs no destructors and flushes no inherited stdio
        // buffers, so the parent's fixture and output stay its own.
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(OtherException);
        if (profile_file::Session(fileName).WriteString("Qm", "Video", value)) ::_exit(WriteSucceeded);
        try {
            TIniFile(fileName).WriteInteger("Qm", "TypeMixing", -2147483647);
        } catch (const EIniFileException& e) {
            ::_exit(e.what() == expected ? WriteRefused : WrongMessage);
        } catch (...) {
            ::_exit(OtherException);
        }
        ::_exit(NoException);
    }

    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only after a normal exit, so this check comes first.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), WriteRefused);
    EXPECT_EQ(Snapshot(dir_.Path()), before);
}

} // namespace
