/*
 * Writes single keys through profile_file::Session and compares the whole file with the bytes
 * expected. A table covers where a line is changed or added, and separate tests cover repeated
 * writes, a symbolic link and permission bits. Each Session here is a temporary that ends with its
 * statement, so every write starts from what the one before left on disk. Most checks also list
 * the folder, which shows that no helper file stays behind.
 */
#include "ProfileFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// One write to section Qm, with the complete file before and after it. The views point into string
// literals; text with a zero byte needs the sv suffix, because a view made from a plain char
// pointer ends at the first zero.
struct WriteCase
{
    std::string_view name;
    std::optional<std::string_view> before; // nothing: no file yet
    std::string_view key;
    std::string_view value;
    std::string_view after;
};

// Every other byte of the file, odd ones included, must survive the write.
const WriteCase WriteCases[] = {
    {"existing key, in place and with its own spelling",
     "; settings of the game\n"
     "[Other]\n"
     "video=1\n"
     "\n"
     "  [ qm ]  \n"
     "\tMute = 1\n"
     "  video = 1  \n"
     "; Video=2\n"
     "Name=Gr\xC3\xBC\xC3\x9F \xFF\xFE\n"
     "\n"
     "[Tail]\n"
     "Odd  =  spacing\t\n"
     "X=\x80\x00y\n"sv,
     "Video", "4",
     "; settings of the game\n"
     "[Other]\n"
     "video=1\n"
     "\n"
     "  [ qm ]  \n"
     "\tMute = 1\n"
     "video=4\n"
     "; Video=2\n"
     "Name=Gr\xC3\xBC\xC3\x9F \xFF\xFE\n"
     "\n"
     "[Tail]\n"
     "Odd  =  spacing\t\n"
     "X=\x80\x00y\n"sv},
    {"existing key, CRLF", "[Qm]\r\nVideo=1\r\nMute=0\r\n\r\n[Other]\r\nVideo=1\r\n", "video", "4",
     "[Qm]\r\nVideo=4\r\nMute=0\r\n\r\n[Other]\r\nVideo=1\r\n"},
    {"existing key, quoted value", "[Qm]\nVideo=\"1\"\n", "Video", "-1", "[Qm]\nVideo=-1\n"},
    {"existing key on the last line, no final newline: the line gets one", "[Qm]\r\nMute=0\r\nVideo=1",
     "Video", "4", "[Qm]\r\nMute=0\r\nVideo=4\r\n"},
    {"missing key after the last key, before trailing comments and blank lines",
     "[Qm]\nVideo=1\n; between\nMute=0\n; about Other\n\n[Other]\nA=1\n", "MouseSpeed", "5",
     "[Qm]\nVideo=1\n; between\nMute=0\nMouseSpeed=5\n; about Other\n\n[Other]\nA=1\n"},
    {"missing key, CRLF", "[Qm]\r\nVideo=1\r\n\r\n[Other]\r\nA=1\r\n", "Mute", "0",
     "[Qm]\r\nVideo=1\r\nMute=0\r\n\r\n[Other]\r\nA=1\r\n"},
    {"missing key in a section without keys", "[Qm]\n; nothing yet\n\n[Other]\nA=1\n", "Video", "3",
     "[Qm]\nVideo=3\n; nothing yet\n\n[Other]\nA=1\n"},
    {"missing key after the last line, no final newline", "[Qm]\nVideo=1", "Mute", "0",
     "[Qm]\nVideo=1\nMute=0\n"},
    {"missing key after the last line, no final newline, CRLF", "[Qm]\r\nVideo=1", "Mute", "0",
     "[Qm]\r\nVideo=1\r\nMute=0\r\n"},
    {"missing key, section header is the last line", "A=1\n[Qm]", "Video", "3", "A=1\n[Qm]\nVideo=3\n"},
    {"missing key goes to the first section of the name", "[Qm]\nA=1\n[Other]\nB=2\n[QM]\nVideo=1\n", "Video",
     "4", "[Qm]\nA=1\nVideo=4\n[Other]\nB=2\n[QM]\nVideo=1\n"},
    {"missing section at the end", "; top\n[Other]\nA=1\n\n", "Video", "3",
     "; top\n[Other]\nA=1\n\n[Qm]\nVideo=3\n"},
    {"missing section at the end, CRLF", "[Other]\r\nA=1\r\n", "Video", "3",
     "[Other]\r\nA=1\r\n[Qm]\r\nVideo=3\r\n"},
    {"missing section, no final newline", "[Other]\nA=1", "Video", "3", "[Other]\nA=1\n[Qm]\nVideo=3\n"},
    {"missing section, a commented header does not count", "; [Qm]\n;Video=1\n", "Video", "3",
     "; [Qm]\n;Video=1\n[Qm]\nVideo=3\n"},
    {"UTF-8 byte order mark: part of the first line, so [Qm] right after it is no header",
     "\xEF\xBB\xBF[Qm]\nVideo=1\n", "Video", "4", "\xEF\xBB\xBF[Qm]\nVideo=1\n[Qm]\nVideo=4\n"},
    {"UTF-8 byte order mark, missing key", "\xEF\xBB\xBF[Qm]\r\nVideo=1\r\n", "Mute", "1",
     "\xEF\xBB\xBF[Qm]\r\nVideo=1\r\n[Qm]\r\nMute=1\r\n"},
    {"UTF-8 byte order mark before a comment line", "\xEF\xBB\xBF; settings\r\n[Qm]\r\nVideo=1\r\n", "Video",
     "4", "\xEF\xBB\xBF; settings\r\n[Qm]\r\nVideo=4\r\n"},
    {"empty file", "", "Video", "3", "[Qm]\r\nVideo=3\r\n"},
    {"new file", std::nullopt, "Video", "3", "[Qm]\r\nVideo=3\r\n"},
};

class ProfileWrite : public ::testing::Test
{
protected:
    QString FileName() const { return ToQString(file_); }

    ProgramIn program_{"/"};
    ScratchDir dir_;
    fs::path file_ = dir_ / "Qm.Ini";
};

TEST_F(ProfileWrite, ChangesOnlyTheLineOfTheKey)
{
    for (const WriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        // The file of the previous case must go, or the case without a starting file would find
        // one.
        fs::remove(file_);
        if (c.before) WriteBytes(file_, *c.before);

        ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Qm", c.key, c.value));

        EXPECT_EQ(ReadBytes(file_), c.after);
        // Reading must pick the same line as writing did. With two sections [Qm] and [QM], the
        // value 4 goes into the first, and a reader that used the second would return 1. No case
        // writes "<default>", so a key that is not found cannot pass.
        EXPECT_EQ(profile_file::ReadString(FileName(), "Qm", c.key, "<default>"), c.value);
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

TEST_F(ProfileWrite, SuccessiveWritesBuildTheFile)
{
    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Qm", "Video", "3"));
    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Qm", "Mute", "0"));
    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Net", "Port", "$10"));
    // Section and key match whatever their case, so this changes the existing line from 3 to 1 and
    // keeps the spelling Video instead of adding a second key.
    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("qm", "VIDEO", "1"));

    // A file that did not exist starts with CRLF, and later lines follow it. $10 is stored as the
    // text given, not turned into a number.
    EXPECT_EQ(ReadBytes(file_), "[Qm]\r\nVideo=1\r\nMute=0\r\n[Net]\r\nPort=$10\r\n");
}

TEST_F(ProfileWrite, WritesThroughASymbolicLink)
{
    fs::create_directory(dir_ / "real");
    const fs::path target = dir_ / "real" / "Settings.ini";
    WriteBytes(target, "[Qm]\nVideo=1\n");
    // The target is relative, so it is resolved from the folder that holds the link, not from the
    // working directory.
    fs::create_symlink("real/Settings.ini", file_);

    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Qm", "Video", "4"));

    // Renaming a new file over the link's own name would turn the link into a regular file and
    // leave the target with Video=1.
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(fs::read_symlink(file_), "real/Settings.ini");
    EXPECT_EQ(ReadBytes(target), "[Qm]\nVideo=4\n");
    EXPECT_EQ(Entries(dir_ / "real"), std::set<std::string>{"Settings.ini"});
}

TEST_F(ProfileWrite, KeepsThePermissionsOfTheFile)
{
    // The owner may write in every mode listed. 0644, which a new file commonly gets under umask
    // 022, is left out, so a replacement that forgot to copy the mode would be noticed.
    for (const mode_t mode : {0640, 0600, 0604, 0664, 0755}) {
        SCOPED_TRACE(::testing::Message() << "mode 0" << std::oct << mode);
        WriteBytes(file_, "[Qm]\nVideo=1\n");
        // Set explicitly, because the umask limits the mode a file is created with, and an
        // existing file keeps the mode of the previous round.
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);

        ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Qm", "Video", "4"));

        struct stat info = {};
        ASSERT_EQ(::stat(file_.c_str(), &info), 0);
        // The mask drops the file type from st_mode and keeps the permission, setuid, setgid and
        // sticky bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(ReadBytes(file_), "[Qm]\nVideo=4\n");
    }
}

} // namespace
