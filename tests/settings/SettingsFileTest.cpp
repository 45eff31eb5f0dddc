#include "SettingsFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TEST(SettingsFile, LivesInTheDataDirectoryOfTheProgram)
{
    EXPECT_EQ(settings_file::PathIn("/games/qm/"), "/games/qm/data/Qm.Ini");
    EXPECT_EQ(settings_file::PathIn(ExtractFilePath("/games/qm/Setup")), "/games/qm/data/Qm.Ini");
}

TEST(SettingsFile, ExtractFilePathKeepsTheDirectoryAndItsSlash)
{
    const struct
    {
        const char* path;
        const char* directory;
    } cases[] = {
        {"/a/b/c", "/a/b/"},
        {"/a/b/", "/a/b/"},
        {"/c", "/"},
        {"/", "/"},
        {"c", ""},
        {"", ""},
        {"/a.b/c.d", "/a.b/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExtractFilePath(QString::fromUtf8(c.path)), QString::fromUtf8(c.directory));
    }
}

TEST(SettingsFile, ExecutableFileNameIsThisTestProgram)
{
    const fs::path reported = ExecutableFileName().toStdString();

    EXPECT_TRUE(reported.is_absolute()) << reported;
    EXPECT_EQ(reported.filename(), "settings_tests");
    EXPECT_EQ(reported, fs::read_symlink("/proc/self/exe"));
    EXPECT_TRUE(fs::equivalent(reported, "/proc/self/exe"));
}

} // namespace
