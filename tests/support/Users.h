#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <vector>

// The users and groups tests act as, and a file's inode, for tests that run
// as root and play several players.

struct Ids
{
    uid_t uid;
    gid_t gid;
};

// The user nobody with its own group: a player.
Ids Nobody();

// The group games, Debian's group for games (60).
gid_t GamesGid();

// Whether the group database puts the user `name` in the group `group`.
bool InDatabaseGroup(const char* name, gid_t group);

// Runs `work` in a child process as `user`, with no supplementary groups but
// `groups`; its result is the child's exit code (100 when the child could not
// become the user, -1 when it did not exit).
int RunAs(Ids user, std::vector<gid_t> groups, const std::function<int()>& work);

// The inode of `file` itself (a link is not followed).
ino_t InodeOf(const std::filesystem::path& file);
