/*
 * Follows the path from the running program to its settings file: ExecutableFileName gives the
 * program's path, ExtractFilePath cuts it to a directory, and settings_file::PathIn adds
 * data/Qm.Ini. ProgramFileOverride replaces the reported path for as long as it lives. The last
 * test checks that a save made under an override follows the folder itself, not its name.
 */
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(ProgramFile, SettingsLiveInTheDataDirectoryOfTheProgram)
{
    EXPECT_EQ(settings_file::PathIn(ExtractFilePath("/games/qm/Setup")), "/games/qm/data/Qm.Ini");
}

TEST(ProgramFile, ExtractFilePathKeepsTheDirectoryAndItsSlash)
{
    // The cut comes after the last slash and nothing else counts: a trailing slash leaves the path
    // whole, a dot in a directory name changes nothing, and a path without a slash gives an empty
    // string.
    const struct
    {
        const char* path;
        const char* directory;
    } cases[] = {
        {"/a/b/c", "/a/b/"}, {"/a/b/", "/a/b/"}, {"/c", "/"},           {"/", "/"},
        {"c", ""},           {"", ""},           {"/a.b/c.d", "/a.b/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.directory));
    }
}

// The build knows where it put this program; the kernel's view of it must agree.
TEST(ProgramFile, ExecutableFileNameIsThisTestProgram)
{
    const QString reported = ExecutableFileName();

    // canonical() resolves symbolic links, as the kernel does for /proc/self/exe; without it, a
    // build path through a link would differ as text.
    EXPECT_EQ(reported, ToQString(fs::canonical(QM_THIS_PROGRAM)));
    EXPECT_TRUE(fs::path(reported.toStdString()).is_absolute()) << reported.toStdString();
    EXPECT_EQ(fs::path(reported.toStdString()).filename(), "settings_tests");
    EXPECT_TRUE(fs::equivalent(reported.toStdString(), "/proc/self/exe"));
}

TEST(ProgramFile, AnOverrideMovesTheProgramWhileItLives)
{
    const QString running = ExecutableFileName();
    ASSERT_FALSE(running.isEmpty());
    {
        const ProgramFileOverride game(QStringLiteral("/games/qm/Setup"));
        EXPECT_EQ(ExecutableFileName(), "/games/qm/Setup");
        EXPECT_EQ(ExtractFilePath(ExecutableFileName()), "/games/qm/");
        {
            // Overrides nest: when the inner one ends, the outer one's path must return, not the
            // running program's.
            const ProgramFileOverride inner(QStringLiteral("/other/game/Setup"));
            EXPECT_EQ(ExecutableFileName(), "/other/game/Setup");
        }
        EXPECT_EQ(ExecutableFileName(), "/games/qm/Setup");
    }
    EXPECT_EQ(ExecutableFileName(), running);
}

// The override keeps its folder open as the program's, like the running
// program's: the settings path still names the old folder, the save lands in
// the folder it was renamed to.
TEST(ProgramFile, AnOverrideKeepsItsFolderOpen)
{
    ScratchDir games("games");
    fs::create_directories(games / "game" / "data");
    WriteBytes(games / "game" / "data" / "Qm.Ini", "[Qm]\r\nVideo=1\r\n");
    const ProgramFileOverride game(ToQString(games / "game" / "Setup"));
    const QString fileName = settings_file::PathIn(ExtractFilePath(ExecutableFileName()));

    fs::rename(games / "game", games / "renamed");
    // An empty folder takes over the old name, so a save that went by the path alone would end up
    // here and be seen by the Entries check.
    fs::create_directories(games / "game" / "data");
    TIniFile(fileName).WriteInteger(settings_file::Section, settings_file::KeyVideo, 2);

    EXPECT_EQ(ReadBytes(games / "renamed" / "data" / "Qm.Ini"), "[Qm]\r\nVideo=2\r\n");
    EXPECT_EQ(Entries(games / "game" / "data"), std::set<std::string>{});
}

} // namespace
