// Setup finds its own folder exactly: started by a relative path inside a
// folder whose path is longer than PATH_MAX (also under a folder the player
// may pass through but not list, where no full path can be formed), through
// the dynamic loader, or from a folder whose name is not UTF-8 beside one
// that its lossy decoding would name, it reads and writes the data/Qm.Ini
// beside it and no other. The folder is kept open: renamed while Setup runs,
// it is still the one saved into. When its own file cannot be identified it
// reads the defaults and its write fails naming the full path it was started
// by, touching nothing.

#include "ProgramFolder.h"
#include "FileName.h"
#include "IniFile.h"
#include "ProcessRun.h"
#include "SettingsFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"
#include "UniqueFd.h"
#include "Users.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <link.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using settings_texts::ShortSaved;
using settings_texts::ShortStored;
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

// The dynamic loader this test program was started by (its PT_INTERP).
std::string Loader()
{
    std::string loader;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_INTERP)
                    *static_cast<std::string*>(found) =
                        reinterpret_cast<const char*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr);
            }
            return 1; // the first object is the program itself
        },
        &loader);
    return loader;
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
    UniqueFd game = MakeGame(current.get(), "game", ShortStored);

    const ProcessResult run = RunProgram({"./game/Setup", "here"}, {}, current.get());

    EXPECT_EQ(run.exitCode, 0) << run.output.substr(0, 300);
    EXPECT_NE(run.output.find("folder: " + path + "/game/\nvideo: 1\n"), std::string::npos)
        << run.output.substr(0, 300);
    EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);
    EXPECT_EQ(GetFile(data.get(), "Qm.Ini"), Decoy);
}

TEST_F(ProgramFolder, AFolderNameThatIsNotUtf8IsKeptByteForByte)
{
    const std::string invalid = "game\xFF";
    const std::string lossy = "game\xEF\xBF\xBD"; // what a lossy decoding would give
    UniqueFd game = MakeGame(root_.get(), invalid, ShortStored);
    UniqueFd decoy = MakeGame(root_.get(), lossy, Decoy);
    const std::string folder = dir_.Path().string() + "/" + invalid + "/";

    for (const std::string& startedAs : {"./" + invalid + "/Setup", folder + "Setup"}) {
        SCOPED_TRACE(startedAs);
        ASSERT_TRUE(PutFile(game.get(), "data/Qm.Ini", ShortStored, 0644));
        const ProcessResult run = RunProgram({startedAs, "here"}, {}, root_.get());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "folder: " + folder + "\nvideo: 1\n");
        EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);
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

TEST_F(ProgramFolder, StartedThroughTheLoaderItSavesBesideItselfNotBesideTheLoader)
{
    // /proc/self/exe then names the loader; the program is found by the file
    // mapped at its program headers.
    const std::string loader = Loader();
    ASSERT_FALSE(loader.empty());
    UniqueFd game = MakeGame(root_.get(), "game", ShortStored);
    const std::string folder = dir_.Path().string() + "/game/";
    for (const std::string& startedAs : {std::string("./game/Setup"), folder + "Setup"}) {
        SCOPED_TRACE(startedAs);
        ASSERT_TRUE(PutFile(game.get(), "data/Qm.Ini", ShortStored, 0644));
        const ProcessResult run = RunProgram({loader, startedAs, "here"}, {}, root_.get());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output, "folder: " + folder + "\nvideo: 1\n");
        EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);
    }
}

TEST_F(ProgramFolder, ARenamedFolderIsStillTheOneSavedIntoAndANewOneAtTheOldNameGetsNothing)
{
    const struct
    {
        const char* name;
        bool recreated; // a new folder with a data/Qm.Ini made at the old name
    } cases[] = {{"the old name gone", false}, {"a new folder at the old name", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)RunProgram({"/bin/rm", "-rf", "--", (dir_ / "game").string(), (dir_ / "renamed").string()}, {});
        UniqueFd game = MakeGame(root_.get(), "game", ShortStored);
        const std::string folder = dir_.Path().string() + "/game/";
        const ProgramIn program(folder);
        const QString fileName = settings_file::PathIn(file_name::FromBytes(folder));

        ASSERT_EQ(::renameat(root_.get(), "game", root_.get(), "renamed"), 0);
        UniqueFd decoy = c.recreated ? MakeGame(root_.get(), "game", Decoy) : UniqueFd();
        TIniFile ini(fileName);
        const std::int32_t video = ini.ReadInteger(settings_file::Section, settings_file::KeyVideo, 3);
        ini.WriteInteger(settings_file::Section, settings_file::KeyVideo, video + 1);

        EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);
        EXPECT_EQ(GetFile(root_.get(), "renamed/data/Qm.Ini"), ShortSaved);
        EXPECT_EQ(GetFile(root_.get(), "game/data/Qm.Ini"), c.recreated ? std::string(Decoy) : "<missing>");
    }
}

TEST_F(ProgramFolder, WithoutAFullPathItNamesTheFolderByThePathItWasStartedBy)
{
    // Longer than PATH_MAX, under a folder the player may pass through but
    // not list: no full path can be formed, so the folder is named as the
    // program was started ("./game/"), and reads and saves still go to the
    // folder kept open.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
    ASSERT_EQ(::chmod(dir_.Path().parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    UniqueFd current(MakeFolder(root_.get(), "unlisted"));
    ASSERT_EQ(::fchmodat(root_.get(), "unlisted", 0711, 0), 0);
    std::size_t length = dir_.Path().string().size() + 9;
    const std::string name(200, 'q');
    while (length <= PATH_MAX + 200) {
        current = UniqueFd(MakeFolder(current.get(), name));
        ASSERT_TRUE(current.valid());
        length += 1 + name.size();
    }
    UniqueFd data(MakeFolder(current.get(), "data"));
    ASSERT_TRUE(PutFile(data.get(), "Qm.Ini", Decoy, 0644));
    UniqueFd game = MakeGame(current.get(), "game", ShortStored);
    for (const char* node : {"", "data", "data/Qm.Ini", "Setup"})
        ASSERT_EQ(::fchownat(game.get(), node, Nobody().uid, Nobody().gid, AT_EMPTY_PATH), 0) << node;
    const std::vector<std::string> asNobody = {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup",
                                               "--clear-groups",   "./game/Setup",   "here"};

    ProcessResult run = RunProgram(asNobody, {}, current.get());
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // (The sanitizer build warns first that it cannot name the executable.)
    EXPECT_NE(run.output.find("folder: ./game/\nvideo: 1\n"), std::string::npos) << run.output;
    EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);

    ASSERT_EQ(::fchmodat(game.get(), "data/Qm.Ini", 0444, 0), 0);
    run = RunProgram(asNobody, {}, current.get());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(
        run.output.find(
            "folder: ./game/\nvideo: 2\nerror: Unable to write to ./game/data/Qm.Ini\nreason: read-only\n"),
        std::string::npos)
        << run.output;
    EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);
    EXPECT_EQ(GetFile(data.get(), "Qm.Ini"), Decoy);
}

TEST_F(ProgramFolder, AGameInAnotherPlayersFolderIsStillFoundAndUsed)
{
    // The game folder belongs to another player (daemon) and lies in a
    // shared 1777 folder; its data/Qm.Ini may be written by everybody. The
    // player still finds the program's folder and saves there: a folder
    // rule keeps the player out of planted folders beyond the program's own,
    // not out of the game.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
    constexpr uid_t Daemon = 1;
    ASSERT_EQ(::chmod(dir_.Path().parent_path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 01777), 0);
    UniqueFd game = MakeGame(root_.get(), "game", ShortStored);
    for (const char* node : {"", "data", "data/Qm.Ini", "Setup"})
        ASSERT_EQ(::fchownat(game.get(), node, Daemon, Daemon, AT_EMPTY_PATH), 0) << node;
    ASSERT_EQ(::fchmodat(game.get(), "data/Qm.Ini", 0666, 0), 0);
    const std::string folder = dir_.Path().string() + "/game/";

    for (const std::string& startedAs : {std::string("./game/Setup"), folder + "Setup"}) {
        SCOPED_TRACE(startedAs);
        ASSERT_TRUE(PutFile(game.get(), "data/Qm.Ini", ShortStored, 0666));
        const ProcessResult run = RunProgram(
            {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", startedAs, "here"},
            {}, root_.get());
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_NE(run.output.find("folder: " + folder + "\nvideo: 1\n"), std::string::npos) << run.output;
        EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortSaved);
    }
}

TEST_F(ProgramFolder, AProgramWhoseFolderCannotBeFoundUsesNoOtherFile)
{
    // The program removes itself before it looks for its folder; the
    // working directory holds a data/Qm.Ini that must not be taken for its own.
    UniqueFd game = MakeGame(root_.get(), "game", ShortStored);

    const ProcessResult run = RunProgram({"./Setup", "here", "--remove-self"}, {}, game.get());

    // The message names the full path it was started by; nothing there is
    // read or written, as the file there may not be the program's.
    const std::string folder = dir_.Path().string() + "/game/";
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("folder: " + folder + "\nvideo: 3\nerror: Unable to write to " + folder
                              + "data/Qm.Ini\n"),
              std::string::npos)
        << run.output;
    EXPECT_EQ(GetFile(game.get(), "data/Qm.Ini"), ShortStored);
}

} // namespace
