// A symbolic link on the way to the settings file is followed, and a folder
// on the way entered, only when no other user could have planted it: in a
// folder that others than its owner may write, the link or folder has to
// belong to root, to the user running Setup or to the folder's owner.
// Otherwise a read gives the default and a save fails with the file the
// planted link points at untouched. The rule holds for the data folder's
// name (in any letter case), for Qm.Ini and for a name inside a link's
// target.

#include "ProfileFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"
#include "Users.h"

#include <gtest/gtest.h>

#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using profile_file::WriteError;

constexpr std::string_view Victim = "[Qm]\r\nVideo=7\r\n[Own]\r\nKept=1\r\n";
// The victim's file after a save of Video 2 into it.
constexpr std::string_view VictimSaved = "[Qm]\r\nVideo=2\r\n[Own]\r\nKept=1\r\n";
constexpr uid_t Root = 0;
constexpr uid_t Daemon = 1; // another player

uid_t NobodyUid() { return Nobody().uid; }
gid_t NobodyGid() { return Nobody().gid; }

// What the child saw, in its exit code: the read value's mark and the save's
// error.
constexpr int ReadTheVictim = 64;

// Reads and saves the settings file beside the program `program`, as the
// dialog does.
int ReadThenSave(const fs::path& program)
{
    const ProgramIn override(program.parent_path());
    const QString fileName = settings_file::PathIn(ExtractFilePath(ExecutableFileName()));
    const std::string read = profile_file::ReadString(fileName, "Qm", "Video", "default");
    const WriteError saved = profile_file::Session(fileName).WriteString("Qm", "Video", "2").Error();
    return (read == "7" ? ReadTheVictim : 0) + static_cast<int>(saved);
}

enum class Position { Data, QmIni, InsideTarget };
enum class Folder { GroupShared2775, Sticky1777, Private0755 };
// What the other user puts there: a link to the victim's file or folder, or
// a folder of their own holding a link to the victim's file, named as given
// or in other letters (DATA for data).
enum class Planted { Link, Folder, FolderInOtherLetters };

const char* Name(Position p)
{
    switch (p) {
    case Position::Data: return "data";
    case Position::QmIni: return "data/Qm.Ini";
    case Position::InsideTarget: return "a name inside a link's target";
    }
    return "";
}

const char* Name(Planted p)
{
    switch (p) {
    case Planted::Link: return "a link";
    case Planted::Folder: return "a folder";
    case Planted::FolderInOtherLetters: return "a folder in other letters";
    }
    return "";
}

const char* Name(Folder f)
{
    switch (f) {
    case Folder::GroupShared2775: return "in a 2775 root:games folder";
    case Folder::Sticky1777: return "in a 1777 root folder";
    case Folder::Private0755: return "in a 0755 folder of the link's owner";
    }
    return "";
}

class LinkRule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
        fs::permissions(dir_.Path().parent_path(), fs::perms(0755));
        ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    }

    static void MakeFolder(const fs::path& folder, uid_t uid, gid_t gid, mode_t mode)
    {
        fs::create_directory(folder);
        ASSERT_EQ(::chown(folder.c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    }

    static void MakeLink(const fs::path& link, const fs::path& target, uid_t owner)
    {
        fs::create_symlink(target, link);
        ASSERT_EQ(::lchown(link.c_str(), owner, static_cast<gid_t>(-1)), 0);
    }

    // The folder kind that holds the link under test.
    static void MakeKind(const fs::path& folder, Folder kind, uid_t linkOwner)
    {
        switch (kind) {
        case Folder::GroupShared2775: return MakeFolder(folder, Root, GamesGid(), 02775);
        case Folder::Sticky1777: return MakeFolder(folder, Root, Root, 01777);
        case Folder::Private0755:
            return MakeFolder(folder, linkOwner, linkOwner == Root ? 0 : NobodyGid(), 0755);
        }
    }

    // The game folder with what is planted at `position`, which leads to
    // the victim's folder victim/ (the player's own, with the player's
    // Qm.Ini). Returns the program's path in the game folder.
    fs::path Build(Position position, Planted planted, Folder kind, uid_t linkOwner)
    {
        fs::remove_all(dir_ / "game");
        fs::remove_all(dir_ / "hop");
        fs::remove_all(dir_ / "victim");
        MakeFolder(dir_ / "victim", NobodyUid(), NobodyGid(), 0755);
        WriteBytes(victim_, Victim);
        EXPECT_EQ(::chown(victim_.c_str(), NobodyUid(), NobodyGid()), 0);
        const fs::path game = dir_ / "game";
        switch (position) {
        case Position::Data:
            MakeKind(game, kind, linkOwner);
            if (planted == Planted::Link) {
                MakeLink(game / "data", dir_ / "victim", linkOwner);
            } else {
                const fs::path data = game / (planted == Planted::Folder ? "data" : "DATA");
                MakeFolder(data, linkOwner, linkOwner == Root ? 0 : NobodyGid(), 0755);
                MakeLink(data / "Qm.Ini", victim_, linkOwner);
            }
            break;
        case Position::QmIni:
            MakeFolder(game, Root, Root, 0755);
            MakeKind(game / "data", kind, linkOwner);
            MakeLink(game / "data" / "Qm.Ini", victim_, linkOwner);
            break;
        case Position::InsideTarget:
            // data/Qm.Ini -> hop/inner/Qm.Ini, root's link in root's folder;
            // the link under test is hop/inner -> victim/.
            MakeFolder(game, Root, Root, 0755);
            MakeFolder(game / "data", Root, GamesGid(), 0755);
            MakeLink(game / "data" / "Qm.Ini", dir_ / "hop" / "inner" / "Qm.Ini", Root);
            MakeKind(dir_ / "hop", kind, linkOwner);
            if (planted == Planted::Link) {
                MakeLink(dir_ / "hop" / "inner", dir_ / "victim", linkOwner);
            } else {
                MakeFolder(dir_ / "hop" / "inner", linkOwner, linkOwner == Root ? 0 : NobodyGid(), 0755);
                MakeLink(dir_ / "hop" / "inner" / "Qm.Ini", victim_, linkOwner);
            }
            break;
        }
        return game / "Setup";
    }

    ProgramIn program_{"/"};
    ScratchDir dir_{"links"};
    fs::path victim_ = dir_ / "victim" / "Qm.Ini";
};

TEST_F(LinkRule, ALinkOrFolderIsUsedOnlyWhenNoOtherUserCouldHavePlantedIt)
{
    const uid_t player = NobodyUid();
    const struct
    {
        const char* name;
        uid_t uid;
    } owners[] = {{"root's", Root}, {"the player's", player}, {"another player's", Daemon}};
    // Both run with the supplementary group games.
    const struct
    {
        const char* name;
        Ids user;
    } runners[] = {{"run by the player", Nobody()}, {"run by root", {Root, 0}}};
    const struct
    {
        Position position;
        Planted planted;
    } places[] = {{Position::Data, Planted::Link},           {Position::QmIni, Planted::Link},
                  {Position::InsideTarget, Planted::Link},   {Position::Data, Planted::Folder},
                  {Position::InsideTarget, Planted::Folder}, {Position::Data, Planted::FolderInOtherLetters}};
    int followed = 0;
    int refused = 0;
    for (const auto& runner : runners) {
        for (const auto& owner : owners) {
            for (const auto& place : places) {
                for (const Folder kind : {Folder::GroupShared2775, Folder::Sticky1777, Folder::Private0755}) {
                    SCOPED_TRACE(std::string(runner.name) + ", " + owner.name + " " + Name(place.planted)
                                 + " at " + Name(place.position) + " " + Name(kind));
                    const bool othersMayWrite = kind != Folder::Private0755;
                    const bool trusted = !othersMayWrite || owner.uid == Root || owner.uid == runner.user.uid;
                    const fs::path program = Build(place.position, place.planted, kind, owner.uid);

                    const int seen = RunAs(runner.user, {GamesGid()}, [&] { return ReadThenSave(program); });

                    if (trusted) {
                        ++followed;
                        EXPECT_EQ(seen, ReadTheVictim + static_cast<int>(WriteError::None));
                        EXPECT_EQ(ReadBytes(victim_), VictimSaved);
                    } else {
                        ++refused;
                        EXPECT_EQ(seen, static_cast<int>(WriteError::UntrustedLink));
                        EXPECT_EQ(ReadBytes(victim_), Victim);
                    }
                    EXPECT_EQ(Entries(dir_ / "victim"), std::set<std::string>{"Qm.Ini"});
                }
            }
        }
    }
    // Both verdicts occur for every runner, so the table cannot pass by
    // following, or refusing, everything.
    EXPECT_EQ(followed, 2 * 3 * 6 * 3 - refused);
    // The player refuses another player's links and folders, root the
    // player's too: in the two shared folder kinds, at each of the six places.
    EXPECT_EQ(refused, 1 * 6 * 2 + 2 * 6 * 2);
}

// A file with a second name is used only in a folder that only its owner
// may write. In a folder that others may write, another player could have
// given the victim's file that name (the kernel lets anyone link any file
// where fs.protected_hardlinks is 0; root stands in for that player here):
// a read gives the default, a save fails, and the victim's file keeps its
// bytes. Elsewhere the file is saved in place, under both names. The rule
// holds for data/Qm.Ini and for the name a link of root's leads to.
TEST_F(LinkRule, AFileWithASecondNameIsUsedOnlyWhereNoOtherUserCouldHaveNamedIt)
{
    const struct
    {
        const char* name;
        Ids user;
    } runners[] = {{"run by the player", Nobody()}, {"run by root", {Root, 0}}};
    int refused = 0;
    for (const auto& runner : runners) {
        for (const bool throughLink : {false, true}) {
            for (const Folder kind : {Folder::GroupShared2775, Folder::Sticky1777, Folder::Private0755}) {
                SCOPED_TRACE(std::string(runner.name) + ", the second name "
                             + (throughLink ? "a link of root's leads to " : "data/Qm.Ini ") + Name(kind));
                const fs::path program = Build(Position::QmIni, Planted::Link, Folder::Private0755, Root);
                const fs::path data = program.parent_path() / "data";
                fs::remove(data / "Qm.Ini");
                const fs::path holder = throughLink ? dir_ / "hop" : data;
                if (throughLink) {
                    MakeKind(holder, kind, Root);
                    MakeLink(data / "Qm.Ini", holder / "Qm.Ini", Root);
                } else {
                    fs::remove(data);
                    MakeKind(data, kind, Root);
                }
                fs::create_hard_link(victim_, holder / "Qm.Ini");
                const bool othersMayWrite = kind != Folder::Private0755;

                const int seen = RunAs(runner.user, {GamesGid()}, [&] { return ReadThenSave(program); });

                if (othersMayWrite) {
                    ++refused;
                    EXPECT_EQ(seen, static_cast<int>(WriteError::UntrustedLink));
                    EXPECT_EQ(ReadBytes(victim_), Victim);
                } else {
                    EXPECT_EQ(seen, ReadTheVictim + static_cast<int>(WriteError::None));
                    EXPECT_EQ(ReadBytes(victim_), VictimSaved);
                }
                EXPECT_EQ(InodeOf(holder / "Qm.Ini"), InodeOf(victim_));
                EXPECT_EQ(Entries(dir_ / "victim"), std::set<std::string>{"Qm.Ini"});
                EXPECT_EQ(Entries(holder), std::set<std::string>{"Qm.Ini"});
            }
        }
    }
    EXPECT_EQ(refused, 2 * 2 * 2);
}

// Links in folders only their owner can write are followed as the kernel
// follows them, one name at a time: at most 40 in all, ".." inside a
// target, relative and absolute targets, and the usual answers for names
// that lead to no file.
TEST(LinkWalk, LinksInPrivateFoldersAreFollowedAsTheKernelWould)
{
    const ProgramIn program("/"); // its files lie anywhere
    struct WalkCase
    {
        const char* name;
        // Makes the case in `dir` and returns the path to read and save.
        std::function<fs::path(const fs::path& dir)> make;
        bool readsTheFile;     // "7" from real/Qm.Ini, else the default
        WriteError saved;      // None: real/Qm.Ini, or the new file, holds the save
        const char* createdAt; // a new file's place, relative to dir
    };
    const auto chain = [](int links) {
        return [links](const fs::path& dir) {
            fs::path next = dir / "real" / "Qm.Ini";
            for (int i = 0; i < links; ++i) {
                const fs::path link = dir / ("link" + std::to_string(i));
                fs::create_symlink(next, link);
                next = link;
            }
            return next;
        };
    };
    const WalkCase cases[] = {
        {"40 links, the kernel's limit", chain(40), true, WriteError::None, nullptr},
        {"41 links", chain(41), false, WriteError::NotRegularFile, nullptr},
        {"data a relative link, Qm.Ini a link with .. inside",
         [](const fs::path& dir) {
             fs::create_directories(dir / "game");
             fs::create_symlink("../real", dir / "game" / "data");
             fs::create_symlink("../real/../real/./Qm.Ini", dir / "real" / "Alias.Ini");
             return dir / "game" / "data" / "Alias.Ini";
         },
         true, WriteError::None, nullptr},
        // The folder is locked once: a second lock on it would wait for
        // the first and fail.
        {"a link to another name in its own folder",
         [](const fs::path& dir) {
             fs::create_symlink("Qm.Ini", dir / "real" / "Alias.Ini");
             return dir / "real" / "Alias.Ini";
         },
         true, WriteError::None, nullptr},
        {"a missing name in a folder reached through a link",
         [](const fs::path& dir) {
             fs::create_directories(dir / "game");
             fs::create_symlink(dir / "real", dir / "game" / "data");
             return dir / "game" / "data" / "New.Ini";
         },
         false, WriteError::None, "real/New.Ini"},
        {"a link to a missing name",
         [](const fs::path& dir) {
             fs::create_symlink("New.Ini", dir / "real" / "Gone.Ini");
             return dir / "real" / "Gone.Ini";
         },
         false, WriteError::NotRegularFile, nullptr},
        {"a link loop",
         [](const fs::path& dir) {
             fs::create_symlink("B.Ini", dir / "real" / "A.Ini");
             fs::create_symlink("A.Ini", dir / "real" / "B.Ini");
             return dir / "real" / "A.Ini";
         },
         false, WriteError::NotRegularFile, nullptr},
        {"a dangling link as the folder",
         [](const fs::path& dir) {
             fs::create_symlink("nowhere", dir / "data");
             return dir / "data" / "Qm.Ini";
         },
         false, WriteError::FolderMissing, nullptr},
        {"a path ending in .", [](const fs::path& dir) { return dir / "real" / "."; }, false,
         WriteError::NotRegularFile, nullptr},
        {"a path ending in .. through a link",
         [](const fs::path& dir) {
             fs::create_symlink(dir / "real", dir / "data");
             return dir / "data" / "..";
         },
         false, WriteError::NotRegularFile, nullptr},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("walk");
        fs::create_directory(dir / "real");
        WriteBytes(dir / "real" / "Qm.Ini", Victim);
        const QString fileName = ToQString(c.make(dir.Path()));

        EXPECT_EQ(profile_file::ReadString(fileName, "Qm", "Video", "default"),
                  c.readsTheFile ? "7" : "default");
        EXPECT_EQ(profile_file::Session(fileName).WriteString("Qm", "Video", "2").Error(), c.saved);

        const bool savedIntoTheFile = c.saved == WriteError::None && c.createdAt == nullptr;
        EXPECT_EQ(ReadBytes(dir / "real" / "Qm.Ini"), savedIntoTheFile ? VictimSaved : Victim);
        if (c.createdAt != nullptr) {
            EXPECT_EQ(ReadBytes(dir / c.createdAt), settings_texts::ShortSaved);
        }
    }
}

} // namespace
