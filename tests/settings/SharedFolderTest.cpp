// Where players really keep the game: folders and files owned by someone
// else, hard links, shared groups. Each save either replaces the file
// atomically or rewrites it in place; the bytes are the same either way, and
// the file keeps its owner, group, mode and links.

#include "NoUnnamedFiles.h"
#include "ProfileFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"
#include "Users.h"

#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <iostream>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using profile_file::WriteError;

using settings_texts::Stored;

int WriteVideo(const fs::path& file, std::string_view value)
{
    return static_cast<int>(profile_file::Session(ToQString(file)).WriteString("Qm", "Video", value).Error());
}

// What a write of the same key does to the same bytes in a plain folder of
// our own: the result every other way of writing must match.
std::string Reference(std::string_view before, std::string_view value)
{
    ScratchDir dir;
    WriteBytes(dir / "Qm.Ini", before);
    EXPECT_TRUE(profile_file::Session(ToQString(dir / "Qm.Ini")).WriteString("Qm", "Video", value));
    return ReadBytes(dir / "Qm.Ini");
}

struct Attributes
{
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
    bool operator==(const Attributes&) const = default;
};

Attributes AttributesOf(const fs::path& file)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
    return {info.st_uid, info.st_gid, info.st_mode, info.st_nlink};
}

void PrintTo(const Attributes& a, std::ostream* out)
{
    *out << "uid " << a.uid << " gid " << a.gid << " mode " << std::oct << a.mode << std::dec << " links "
         << a.links;
}

// What an outsider saw of 300 first saves in the shared group folder `dir`
// (02775 root:games) by a player of the group (daemon) under umask 000: the
// outsider (nobody, outside the group) lists the folder over and over and
// tries to open for writing every Qm.Ini.* it finds, and Qm.Ini itself.
// `unnamedFiles`: false, the player's kernel refuses unnamed files.
struct WatchedSaves
{
    long copiesFound = -1; // names Qm.Ini.* listed
    long refused = -1;     // copies it was refused (EACCES)
    long opened = -1;      // the file or a copy opened for writing
};

WatchedSaves WatchFirstSaves(const fs::path& dir, const fs::path& file, bool unnamedFiles)
{
    constexpr int Saves = 300;
    const gid_t games = GamesGid();
    const Ids player{1, 1}; // daemon
    EXPECT_EQ(::chown(dir.c_str(), 0, games), 0);
    EXPECT_EQ(::chmod(dir.c_str(), 02775), 0);

    int report[2];
    int stop[2];
    EXPECT_EQ(::pipe(report), 0);
    EXPECT_EQ(::pipe2(stop, O_NONBLOCK), 0);
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(report[0]);
        ::close(stop[1]);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(Nobody().gid, Nobody().gid, Nobody().gid) != 0
            || ::setresuid(Nobody().uid, Nobody().uid, Nobody().uid) != 0)
            ::_exit(100);
        long counts[3] = {}; // copies found, refused (EACCES), opened
        char byte = 0;
        while (::read(stop[0], &byte, 1) < 0 && errno == EAGAIN) {
            DIR* const folder = ::opendir(dir.c_str());
            if (folder == nullptr) ::_exit(101);
            while (const dirent* entry = ::readdir(folder)) {
                const std::string_view name = entry->d_name;
                if (name.rfind("Qm.Ini", 0) != 0) continue;
                if (name != "Qm.Ini") ++counts[0];
                const int fd =
                    ::openat(::dirfd(folder), entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    ++counts[2];
                    ::close(fd);
                } else if (errno == EACCES && name != "Qm.Ini") {
                    ++counts[1];
                }
            }
            ::closedir(folder);
        }
        ::_exit(::write(report[1], counts, sizeof counts) == sizeof counts ? 0 : 102);
    }
    ::close(report[1]);
    ::close(stop[0]);

    const auto start = std::chrono::steady_clock::now();
    const int saved = RunAs(player, {games}, [&] {
        if (!unnamedFiles && !RefuseUnnamedFiles()) return 91;
        ::umask(0);
        for (int i = 0; i < Saves; ++i) {
            if (::unlink(file.c_str()) != 0 && errno != ENOENT) return 90;
            if (const int error = WriteVideo(file, std::to_string(i)); error != 0) return error;
        }
        return 0;
    });
    const auto took = std::chrono::steady_clock::now() - start;
    ::close(stop[1]);
    long counts[3] = {-1, -1, -1};
    const bool reported = ::read(report[0], counts, sizeof counts) == sizeof counts;
    ::close(report[0]);
    int status = 0;
    EXPECT_EQ(::waitpid(watcher, &status, 0), watcher);

    EXPECT_EQ(saved, 0);
    EXPECT_TRUE(reported && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "watcher status " << status;
    std::cout << "[ WATCHED  ] " << Saves << " first saves in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms: the outsider found " << counts[0] << " copies, was refused " << counts[1]
              << " times, opened " << counts[2] << "\n";
    return {counts[0], counts[1], counts[2]};
}

class SharedFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
        // The scratch folder's parent is private to root; open it to others.
        fs::permissions(dir_.Path().parent_path(), fs::perms(0755));
    }

    ProgramIn program_{"/"};
    ScratchDir dir_{"data"};
    fs::path file_ = dir_ / "Qm.Ini";
};

struct SharedCase
{
    const char* name;
    mode_t folderMode;
    bool fileOwnedByNobody;
    mode_t fileMode;
    bool atomic; // a new file takes the old one's place
};

TEST_F(SharedFolder, AnotherUserSavesKeepingOwnerModeAndEveryOtherByte)
{
    const SharedCase cases[] = {
        {"root's 0755 folder, root's 0666 file", 0755, false, 0666, false},
        {"root's 1777 folder, root's 0666 file", 01777, false, 0666, false},
        {"root's 0777 folder, root's 0666 file", 0777, false, 0666, false},
        {"root's 1777 folder, the player's own 0644 file", 01777, true, 0644, true},
        {"root's 0777 folder, the player's own 0600 file", 0777, true, 0600, true},
    };
    const std::string expected = Reference(Stored, "12345");
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        WriteBytes(file_, Stored);
        ASSERT_EQ(::chmod(dir_.Path().c_str(), c.folderMode), 0);
        const Ids owner = c.fileOwnedByNobody ? Nobody() : Ids{0, 0};
        ASSERT_EQ(::chown(file_.c_str(), owner.uid, owner.gid), 0);
        ASSERT_EQ(::chmod(file_.c_str(), c.fileMode), 0);
        const Attributes before = AttributesOf(file_);
        const ino_t inode = InodeOf(file_);

        EXPECT_EQ(RunAs(Nobody(), {}, [&] { return WriteVideo(file_, "12345"); }), 0);

        EXPECT_EQ(ReadBytes(file_), expected);
        EXPECT_EQ(AttributesOf(file_), before);
        EXPECT_EQ(InodeOf(file_) != inode, c.atomic);
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

TEST_F(SharedFolder, AUserWhoMayNotWriteTheFileIsRefused)
{
    WriteBytes(file_, Stored);
    ASSERT_EQ(::chmod(file_.c_str(), 0644), 0);
    for (const mode_t folderMode : {0755, 0777, 01777}) {
        SCOPED_TRACE(folderMode);
        ASSERT_EQ(::chmod(dir_.Path().c_str(), folderMode), 0);
        EXPECT_EQ(RunAs(Nobody(), {}, [&] { return WriteVideo(file_, "4"); }),
                  static_cast<int>(WriteError::NoPermission));
        EXPECT_EQ(ReadBytes(file_), Stored);
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

TEST_F(SharedFolder, AHardLinkedFileKeepsItsLinks)
{
    WriteBytes(file_, Stored);
    fs::create_hard_link(file_, dir_ / "Qm.Ini.link");
    const Attributes before = AttributesOf(file_);
    ASSERT_EQ(before.links, 2u);

    ASSERT_TRUE(profile_file::Session(ToQString(file_)).WriteString("Qm", "Video", "12345"));
    ASSERT_TRUE(profile_file::Session(ToQString(file_)).WriteString("Qm", "Mute", "1"));

    EXPECT_EQ(ReadBytes(file_), ReadBytes(dir_ / "Qm.Ini.link"));
    EXPECT_EQ(AttributesOf(file_), before);
    EXPECT_EQ(ReadBytes(file_),
              "; kept as it is\r\n[Qm]\r\nVideo=12345\r\nMute=1\r\n\r\n[Other]\r\nA=\xFF\r\n");
}

TEST_F(SharedFolder, InPlaceAndAtomicWritesGiveTheSameBytes)
{
    // Growing, shrinking and adding keys and sections, through a second link
    // (in place) and without one (atomic).
    const struct
    {
        std::string_view key, value;
    } writes[] = {{"Video", "123456789"}, {"Video", "2"}, {"Mute", "1"}, {"New", "x"}, {"Video", ""}};
    ScratchDir atomic;
    WriteBytes(atomic / "Qm.Ini", Stored);
    WriteBytes(file_, Stored);
    fs::create_hard_link(file_, dir_ / "second name");
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string(w.key) + "=" + std::string(w.value));
        ASSERT_TRUE(profile_file::Session(ToQString(atomic / "Qm.Ini")).WriteString("Qm", w.key, w.value));
        ASSERT_TRUE(profile_file::Session(ToQString(file_)).WriteString("Qm", w.key, w.value));
        EXPECT_EQ(ReadBytes(file_), ReadBytes(atomic / "Qm.Ini"));
        EXPECT_EQ(AttributesOf(file_).links, 2u);
    }
    ASSERT_TRUE(profile_file::Session(ToQString(file_)).WriteString("Extra", "K", "v"));
    EXPECT_EQ(ReadBytes(dir_ / "second name"), ReadBytes(file_));
}

TEST_F(SharedFolder, ANewFileInASetgidGroupFolderIsForTheWholeGroup)
{
    const gid_t games = GamesGid();
    ASSERT_EQ(::chown(dir_.Path().c_str(), 0, games), 0);
    const struct
    {
        const char* name;
        mode_t folderMode;
        mode_t umask;
        mode_t fileMode;
    } cases[] = {
        {"setgid, group-writable, umask 077", 02775, 077, 0664},
        {"setgid, group-writable, umask 022", 02775, 022, 0664},
        {"setgid, group-writable, umask 000", 02775, 0, 0664},
        {"not setgid, umask 077", 0775, 077, 0600},
        {"not setgid, umask 022", 0777, 022, 0644},
        {"not setgid, umask 000", 0777, 0, 0666},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(file_);
        ASSERT_EQ(::chmod(dir_.Path().c_str(), c.folderMode), 0);
        const int result = RunAs(Nobody(), {games}, [&] {
            ::umask(c.umask);
            return WriteVideo(file_, "3");
        });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(AttributesOf(file_).mode & 07777, c.fileMode);
        EXPECT_EQ(AttributesOf(file_).uid, Nobody().uid);
        EXPECT_EQ(AttributesOf(file_).gid, (c.folderMode & S_ISGID) ? games : Nobody().gid);
    }
}

// First saves in a shared group folder, watched by an outsider (see
// WatchFirstSaves). The outsider never opens a copy: where the kernel makes
// unnamed files, the copy has no name until it is the file, so there is
// none to find; where it does not, the named copy is private until its bytes
// are written and synced, and only then gets the file's 0664.
TEST_F(SharedFolder, AnOutsiderNeverOpensTheCopyOfAFirstSave)
{
    for (const bool unnamedFiles : {true, false}) {
        SCOPED_TRACE(unnamedFiles ? "unnamed copies" : "a kernel without unnamed files");
        fs::remove(file_);
        const WatchedSaves watched = WatchFirstSaves(dir_.Path(), file_, unnamedFiles);
        EXPECT_EQ(watched.opened, 0) << "the outsider opened the file or its copy for writing";
        if (unnamedFiles) {
            EXPECT_EQ(watched.copiesFound, 0) << "a copy had a name while it was written";
        } else {
            EXPECT_GT(watched.refused, 0) << "the outsider never met a copy: the test shows nothing";
        }
        EXPECT_EQ(AttributesOf(file_), (Attributes{1, GamesGid(), S_IFREG | 0664, 1}));
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

// A folder shared by the group games (02775 root:games), its file made by
// root for the group (0664). The first player's save replaces root's file
// with a copy of the player's own, of the same group and mode: permission
// bits do not bind root, so root loses nothing. Another player of the group
// then saves into that file in place, and it stays the first player's:
// nobody is not in games by the group database, so the group's rights would
// not give nobody back what it had as the owner. (Players whom the database
// puts in the group take each other's files over: e2e/takeover.sh.)
TEST_F(SharedFolder, PlayersOfAGroupFolderSaveInTurn)
{
    const gid_t games = GamesGid();
    ASSERT_FALSE(InDatabaseGroup("nobody", games)) << "this machine's group database puts nobody in games";
    const Ids daemon{1, 1};
    ASSERT_EQ(::chown(dir_.Path().c_str(), 0, games), 0);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 02775), 0);
    WriteBytes(file_, Stored);
    ASSERT_EQ(::chown(file_.c_str(), 0, games), 0);
    ASSERT_EQ(::chmod(file_.c_str(), 0664), 0);

    const struct
    {
        const char* name;
        Ids player;
        std::string_view value;
        bool atomic;
    } turns[] = {{"nobody, over root's file", Nobody(), "12345", true},
                 {"daemon (uid 1), over nobody's file", daemon, "7", false},
                 {"nobody again, over its own file", Nobody(), "8", true}};
    std::string expected(Stored);
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn.name);
        expected = Reference(expected, turn.value);
        const ino_t inode = InodeOf(file_);

        EXPECT_EQ(RunAs(turn.player, {games}, [&] { return WriteVideo(file_, turn.value); }), 0);

        EXPECT_EQ(ReadBytes(file_), expected);
        EXPECT_EQ(InodeOf(file_) != inode, turn.atomic);
        EXPECT_EQ(AttributesOf(file_), (Attributes{Nobody().uid, games, S_IFREG | 0664, 1}));
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

// Only a file that is the group's may become the saving player's; any other
// keeps its owner and is written in place.
TEST_F(SharedFolder, InAGroupFolderOnlyTheGroupsFilesChangeOwner)
{
    const gid_t games = GamesGid();
    ASSERT_EQ(::chown(dir_.Path().c_str(), 0, games), 0);
    const struct
    {
        const char* name;
        mode_t folderMode;
        gid_t fileGroup;
        mode_t fileMode;
        bool atomic;
    } cases[] = {
        {"the group's 0664 file", 02775, games, 0664, true},
        {"the group's 0666 file", 02775, games, 0666, true},
        {"a 0666 file of another group", 02775, 0, 0666, false},
        {"a folder without setgid", 0775, games, 0664, false},
        {"a folder the group may not write", 02755, games, 0666, false},
        {"an owner with a right the group lacks", 02775, games, 0764, false},
    };
    const std::string expected = Reference(Stored, "12345");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(dir_.Path().c_str(), c.folderMode), 0);
        fs::remove(file_);
        WriteBytes(file_, Stored);
        ASSERT_EQ(::chown(file_.c_str(), 0, c.fileGroup), 0);
        ASSERT_EQ(::chmod(file_.c_str(), c.fileMode), 0);
        const Attributes before = AttributesOf(file_);
        const ino_t inode = InodeOf(file_);

        EXPECT_EQ(RunAs(Nobody(), {games}, [&] { return WriteVideo(file_, "12345"); }), 0);

        EXPECT_EQ(ReadBytes(file_), expected);
        EXPECT_EQ(InodeOf(file_) != inode, c.atomic);
        const Attributes after = AttributesOf(file_);
        EXPECT_EQ(after.uid, c.atomic ? Nobody().uid : before.uid);
        EXPECT_EQ(after.gid, before.gid);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

} // namespace
