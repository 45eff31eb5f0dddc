/*
 * Checks how the program's own file name leads to the settings path, and how program_folder swaps
 * one program for another. ExtractFilePath cuts the name down to its folder, and
 * settings_file::PathIn adds data/Qm.Ini to that. The program in use is shared by the whole
 * process, so the last test has to put the running one back.
 */
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(ProgramFile, SettingsLiveInTheDataDirectoryOfTheProgram)
{
    EXPECT_EQ(settings_file::PathIn(ExtractFilePath("/games/qm/Setup")), "/games/qm/data/Qm.Ini");
}

TEST(ProgramFile, ExtractFilePathKeepsTheDirectoryAndItsSlash)
{
    // The cut comes after the last slash: "/a/b/" stays whole, "c" has no folder and gives an
    // empty string, and dots play no part.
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

    // canonical() resolves symbolic links in the build's path, as the kernel's name for the
    // program has none left.
    EXPECT_EQ(reported, ToQString(fs::canonical(QM_THIS_PROGRAM)));
    EXPECT_TRUE(fs::path(reported.toStdString()).is_absolute()) << reported.toStdString();
    EXPECT_EQ(fs::path(reported.toStdString()).filename(), "settings_tests");
    EXPECT_TRUE(fs::equivalent(reported.toStdString(), "/proc/self/exe"));
}

// Another program replaces the one in use and gives it back; nothing stands
// for the running program, found again. Only names under the program's
// folder name files.
TEST(ProgramFile, AProgramInUseReplacesTheOneBeforeAndGivesItBack)
{
    const QString runningName = ExecutableFileName();
    ASSERT_FALSE(runningName.isEmpty());
    ScratchDir games("games");
    // The name and the open folder are given separately and need not agree: the name says
    // /games/qm, the descriptor is the scratch folder.
    const std::optional<program_folder::Program> running = program_folder::Use(program_folder::Program{
        QStringLiteral("/games/qm/Setup"), UniqueFd(::open(games.Path().c_str(), O_PATH | O_DIRECTORY))});
    ASSERT_TRUE(running);
    EXPECT_EQ(running->fileName, runningName);
    EXPECT_EQ(ExecutableFileName(), "/games/qm/Setup");
    EXPECT_EQ(ExtractFilePath(ExecutableFileName()), "/games/qm/");
    const auto place = program_folder::Find(QStringLiteral("/games/qm//data/Qm.Ini"));
    ASSERT_TRUE(place);
    // The doubled slash stays in the head as written, so head and rest together give back the name
    // asked for.
    EXPECT_EQ(place->head, "/games/qm//");
    EXPECT_EQ(place->rest, "data/Qm.Ini");
    EXPECT_GE(place->folder, 0);
    EXPECT_FALSE(program_folder::Find(QStringLiteral("/games/other/data/Qm.Ini")));
    {
        const ProgramIn inner(games.Path());
        EXPECT_EQ(ExecutableFileName(), ToQString(games / "Setup"));
    }
    EXPECT_EQ(ExecutableFileName(), "/games/qm/Setup");

    // Passing nothing returns the program set above and makes ExecutableFileName report the
    // running one again.
    const std::optional<program_folder::Program> given = program_folder::Use(std::nullopt);
    ASSERT_TRUE(given);
    EXPECT_EQ(given->fileName, "/games/qm/Setup");
    EXPECT_EQ(ExecutableFileName(), runningName);
}

} // namespace
