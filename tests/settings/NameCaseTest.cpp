// The game reads data\Qm.Ini through a platform whose file names ignore
// letter case, and game folders copied from its discs or from a Windows drive
// hold DATA/QM.INI or Data/qm.ini. Setup finds the same file: a name that
// does not exist as spelled stands for the name in its folder that equals it
// ignoring ASCII case (the first in byte order when several do), reads and
// saves that file under its own name, creates no second file, and names the
// file it used in its message. A match goes through the link rule like any
// name.

#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ostream>
#include <vector>

namespace {

namespace fs = std::filesystem;

using settings_texts::ShortSaved;
using settings_texts::ShortStored;
constexpr std::string_view Other = "[Qm]\r\nVideo=4\r\n"; // any other spelling's file
constexpr uid_t Daemon = 1;                               // another player

// What the game folder holds: folders (ending in "/") and settings files,
// the file Setup should use holding ShortStored, every other one Other.
struct Case
{
    const char* name;
    std::vector<std::string> entries;
    const char* used;    // the file read and saved, relative to the game folder
    int read = 1;        // the Video read: 1 from ShortStored, 3 the default
    bool saves = true;   // false: the save fails, naming `used`
    bool asRoot = false; // needs root to plant another player's link
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class NameCase : public ::testing::TestWithParam<Case>
{};

void Make(const fs::path& game, const Case& c)
{
    for (const std::string& entry : c.entries) {
        if (entry.ends_with('/'))
            fs::create_directory(game / entry);
        else
            WriteBytes(game / entry, entry == c.used ? ShortStored : Other);
    }
}

TEST_P(NameCase, TheFileFoundIgnoringCaseIsReadAndSavedUnderItsOwnName)
{
    const Case& c = GetParam();
    if (c.asRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another player";
    ScratchDir games("games");
    const fs::path game = games / "game";
    fs::create_directory(game);
    Make(game, c);
    if (c.asRoot) {
        // A shared data folder, and a link in it that another player made.
        ASSERT_EQ(::chmod((game / "DATA").c_str(), 02777), 0);
        fs::create_symlink(game / "theirs.ini", game / "DATA" / "QM.INI");
        ASSERT_EQ(::lchown((game / "DATA" / "QM.INI").c_str(), Daemon, static_cast<gid_t>(-1)), 0);
    }
    const auto before = Snapshot(game);
    const ProgramIn program(game);
    const QString fileName = settings_file::PathIn(ExtractFilePath(ExecutableFileName()));
    TIniFile ini(fileName);

    EXPECT_EQ(ini.ReadInteger(settings_file::Section, settings_file::KeyVideo, 3), c.read);
    QString message;
    try {
        ini.WriteInteger(settings_file::Section, settings_file::KeyVideo, 2);
    } catch (const EIniFileException& error) {
        message = error.Message();
    }

    auto expected = before;
    if (c.saves) {
        EXPECT_EQ(message, QString());
        expected[c.used] = DescribeNode(game / c.used);
        EXPECT_EQ(ReadBytes(game / c.used), ShortSaved);
    } else {
        EXPECT_EQ(message, "Unable to write to " + ToQString(game / c.used));
    }
    // Nothing else is written, and no second file appears.
    EXPECT_EQ(Snapshot(game), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Spellings, NameCase,
    ::testing::Values(
        Case{"exact only", {"data/", "data/Qm.Ini"}, "data/Qm.Ini"},
        Case{"all capitals only", {"DATA/", "DATA/QM.INI"}, "DATA/QM.INI"},
        Case{"all small only", {"Data/", "Data/qm.ini"}, "Data/qm.ini"},
        Case{"the exact name beside other spellings",
             {"DATA/", "DATA/Qm.Ini", "data/", "data/QM.INI", "data/qm.ini", "data/Qm.Ini"},
             "data/Qm.Ini"},
        Case{"two inexact matches: the first in byte order",
             {"Data/", "Data/QM.INI", "DATA/", "DATA/qm.ini", "DATA/QM.INI"},
             "DATA/QM.INI"},
        Case{"no file: made under its exact name in the folder found", {"DATA/"}, "DATA/Qm.Ini", 3},
        Case{"no data folder under any spelling", {"datas/"}, "data/Qm.Ini", 3, false},
        Case{"a match that is a folder where a file is wanted",
             {"data/", "data/QM.INI/"},
             "data/QM.INI",
             3,
             false},
        Case{
            "a match that is another player's link", {"DATA/", "theirs.ini"}, "DATA/QM.INI", 3, false, true}),
    [](const ::testing::TestParamInfo<Case>& row) {
        std::string name = row.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

} // namespace
