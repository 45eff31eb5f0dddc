/*
 * Looks up users and groups in the system's database, with fixed numbers where an entry is
 * lacking, and runs work under another identity in a forked child, so the test process keeps its
 * own.
 */
#include "Users.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

Ids Nobody()
{
    const passwd* user = ::getpwnam("nobody");
    return user != nullptr ? Ids{user->pw_uid, user->pw_gid} : Ids{65534, 65534};
}

gid_t GamesGid()
{
    const group* games = ::getgrnam("games");
    return games != nullptr ? games->gr_gid : 60;
}

bool InDatabaseGroup(const char* name, gid_t group)
{
    const passwd* user = ::getpwnam(name);
    if (user == nullptr) return false;
    std::vector<gid_t> groups(256);
    int count = static_cast<int>(groups.size());
    EXPECT_GE(::getgrouplist(name, user->pw_gid, groups.data(), &count), 0)
        << name << " is in too many groups";
    // `count` now holds the number of groups found, the primary one included; it is clamped
    // because it can exceed the array when that was too small.
    groups.resize(std::min(static_cast<std::size_t>(std::max(count, 0)), groups.size()));
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

int RunAs(Ids user, std::vector<gid_t> groups, const std::function<int()>& work)
{
    const pid_t child = ::fork();
    if (child == 0) {
        // The user id goes last: without root's rights the groups could no longer be changed.
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0
            || ::setresuid(user.uid, user.uid, user.uid) != 0)
            ::_exit(100);
        ::_exit(work());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

ino_t InodeOf(const std::filesystem::path& file)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0) << file;
    return info.st_ino;
}
