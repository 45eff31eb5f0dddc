#include "IniFile.h"
#include "ProfileFile.h"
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

constexpr std::string_view Content = "; kept as it is\r\n[Qm]\r\nVideo=1\r\nMute=0\r\n\r\n[Other]\r\nA=\xFF\r\n";

// Type, permission bits and contents of everything below a directory.
std::map<std::string, std::string> Snapshot(const fs::path& dir)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0) throw std::runtime_error("lstat failed");
        std::string description = std::to_string(info.st_mode);
        if (S_ISREG(info.st_mode)) description += ':' + ReadBytes(entry.path());
        entries[fs::relative(entry.path(), dir).string()] = description;
    }
    return entries;
}

std::string ExpectedMessage(const fs::path& file) { return "Unable to write to " + file.string(); }

// The name of the directory holds format markers; messages must show them as they are.
class WriteFailure : public ::testing::Test
{
protected:
    ScratchDir dir_{"run %s %1 %% here"};
    fs::path file_ = dir_ / "Qm.Ini";
};

struct FailureCase
{
    std::string_view name;
    std::string_view file;
    void (*prepare)(const fs::path& file);
};

const FailureCase FailureCases[] = {
    {"missing directory", "missing/Qm.Ini", [](const fs::path&) {}},
    {"directory in place of the file", "Qm.Ini",
     [](const fs::path& file) {
         fs::create_directory(file);
         WriteBytes(file / "inside", "x");
     }},
    {"read-only file", "Qm.Ini",
     [](const fs::path& file) {
         WriteBytes(file, Content);
         fs::permissions(file, fs::perms(0444));
     }},
    {"file without the owner's write bit", "Qm.Ini",
     [](const fs::path& file) {
         WriteBytes(file, Content);
         fs::permissions(file, fs::perms(0466));
     }},
};

TEST_F(WriteFailure, LeavesEverythingAsItWasAndReportsThePath)
{
    for (const FailureCase& c : FailureCases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("%s and %1");
        const fs::path file = dir / std::string(c.file);
        c.prepare(file);
        const auto before = Snapshot(dir.Path());
        const QString fileName = ToQString(file);

        EXPECT_FALSE(profile_file::WriteString(fileName, "Qm", "Video", "4"));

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

TEST_F(WriteFailure, ReadOnlyFileStaysReadOnly)
{
    WriteBytes(file_, Content);
    fs::permissions(file_, fs::perms(0444));

    EXPECT_THROW(TIniFile(ToQString(file_)).WriteInteger("Qm", "Video", 4), EIniFileException);

    EXPECT_EQ(fs::status(file_).permissions(), fs::perms(0444));
    EXPECT_EQ(ReadBytes(file_), Content);
}

// Exit codes of the writing child process.
enum ChildResult { WriteRefused = 0, WriteSucceeded = 10, NoException, WrongMessage, OtherException };

TEST_F(WriteFailure, FullDiskLeavesTheFileAndNoTemporaryFile)
{
    WriteBytes(file_, Content);
    const auto before = Snapshot(dir_.Path());
    const QString fileName = ToQString(file_);
    const std::string expected = ExpectedMessage(file_);
    // Longer than the limit, so the new content cannot be written in full.
    const std::string value(200, '7');

    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const rlimit limit{16, 16};
        std::signal(SIGXFSZ, SIG_IGN);
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(OtherException);
        if (profile_file::WriteString(fileName, "Qm", "Video", value)) ::_exit(WriteSucceeded);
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
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), WriteRefused);
    EXPECT_EQ(Snapshot(dir_.Path()), before);
}

} // namespace
