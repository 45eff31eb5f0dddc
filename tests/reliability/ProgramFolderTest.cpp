// Setup finds its own folder exactly: started by a relative path inside a
// folder whose path is longer than PATH_MAX, or from a folder whose name is
// not UTF-8 beside one that its lossy decoding would name, it reads and
// writes the data/Qm.Ini beside it and no other. When its folder cannot be
// found it reads the defaults and its write fails, touching nothing.

#include "ProcessRun.h"
#include "TestFiles.h"
#include "UniqueFd.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Stored = "[Qm]\r\nVideo=1\r\n";
constexpr std::string_view Saved = "[Qm]\r\nVideo=2\r\n";
constexpr std::string_view Decoy = "[Qm]\r\nVideo=7\r\n";

int MakeFolder(int parent, const std::string& name)
{
    if (::mkdirat(parent, name.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool PutFile(int folder, const std::string& name, std::string_view bytes, mode_t mode)
{
    const UniqueFd file(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    return file.valid()
        && ::write(file.get(), bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size())
        && ::fchmod(file.get(), mode) == 0;
}

std::string GetFile(int folder, const std::string& name)
{
    const UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC));
    std::string bytes;
    char buffer[4096];
    ssize_t got = 0;
    while (file.valid() && (got = ::read(file.get(), buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return file.valid() ? bytes : "<missing>";
}

// A game folder inside `parent`: the probe as "Setup" and data/Qm.Ini.
UniqueFd MakeGame(int parent, const std::string& name, std::string_view settings)
{
    UniqueFd game(MakeFolder(parent, name));
    UniqueFd data(MakeFolder(game.get(), "data"));
    EXPECT_TRUE(game.valid() && data.valid());
    EXPECT_TRUE(PutFile(game.get(), "Setup", ReadBytes(QM_SETTINGS_PROBE), 0755));
    EXPECT_TRUE(PutFile(data.get(), "Qm.Ini", settings, 0644));
    return game;
}

class ProgramFolder : public ::testing::Test
{
protected:
    ~ProgramFolder() override
    {
        // Too deep for std::filesystem; rm walks any depth.
        (void)RunProgram({"/bin/rm", "-rf", "--", dir_.Path().string()}, {});
    }

    ScratchDir dir_{"games"};
    UniqueFd root_{::open(dir_.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
};

TEST_F(ProgramFolder, APathLongerThanPathMaxFindsTheFileBesideTheProgram)
{
    // The decoy lies where a path relative to the working directory leads.
    std::string path = dir_.Path().string();
    UniqueFd current(::open(dir_.Path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    const std::string name(200, 'q');
    while (path.size() <= PATH_MAX + 200) {
        current = UniqueFd(MakeFolder(current.get(), name));
        ASSERT_TRUE(current.valid());
        path += "/" + name;
    }
    UniqueFd data(MakeFolder(current.get(), "data"));
    ASSERT_TRUE(PutFile(data.get(), "Qm.Ini", Decoy, 0644));
    UniqueFd game = MakeGame(current.get(), "game", Stored);

    const ProcessResult run = RunProgram({"./game/Setup", "here"}, {}, current.get());

    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 300);
    EXPECT_NE(run.output.find("folder: " + path + "/game/\nvideo: 1\n"), std::string::npos)
        << run.output.substr(0, 300);
    EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), Saved);
    EXPECT_EQ(GetFile(data.get(), "Qm.Ini"), Decoy);
}

TEST_F(ProgramFolder, AFolderNameThatIsNotUtf8IsKeptByteForByte)
{
    const std::string invalid = "game\xFF";
    const std::string lossy = "game\xEF\xBF\xBD"; // what a lossy decoding would give
    UniqueFd game = MakeGame(root_.get(), invalid, Stored);
    UniqueFd decoy = MakeGame(root_.get(), lossy, Decoy);
    const std::string folder = dir_.Path().string() + "/" + invalid + "/";

    for (const std::string& startedAs : {"./" + invalid + "/Setup", folder + "Setup"}) {
        SCOPED_TRACE(startedAs);
        ASSERT_TRUE(PutFile(game.get(), "data/Qm.Ini", Stored, 0644));
        const ProcessResult run = RunProgram({startedAs, "here"}, {}, root_.get());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "folder: " + folder + "\nvideo: 1\n");
        EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), Saved);
        EXPECT_EQ(GetFile(decoy.get(), "data/Qm.Ini"), Decoy);
    }

    // Without its data folder the message names the folder, the byte that is
    // not UTF-8 shown as U+FFFD.
    ASSERT_EQ(::unlinkat(game.get(), "data/Qm.Ini", 0), 0);
    ASSERT_EQ(::unlinkat(game.get(), "data", AT_REMOVEDIR), 0);
    const ProcessResult run = RunProgram({"./" + invalid + "/Setup", "here"}, {}, root_.get());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(
        run.output.find("error: Unable to write to " + dir_.Path().string() + "/game\uFFFD/data/Qm.Ini\n"),
        std::string::npos)
        << run.output;
    EXPECT_EQ(GetFile(decoy.get(), "data/Qm.Ini"), Decoy);
}

TEST_F(ProgramFolder, AProgramWhoseFolderCannotBeFoundUsesNoOtherFile)
{
    // The program removes itself before it looks for its folder; the
    // working directory holds a data/Qm.Ini that must not be taken for its own.
    UniqueFd game = MakeGame(root_.get(), "game", Stored);

    const ProcessResult run = RunProgram({"./Setup", "here", "--remove-self"}, {}, game.get());

    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("folder: \nvideo: 3\nerror: Unable to write to data/Qm.Ini\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), Stored);
}

} // namespace
