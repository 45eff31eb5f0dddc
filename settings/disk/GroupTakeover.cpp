#include "GroupTakeover.h"

#include <acl/libacl.h>
#include <sys/acl.h>

#include <algorithm>
#include <cerrno>
#include <grp.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace group_takeover {
namespace {

// Rights as an ACL entry holds them: ACL_READ, ACL_WRITE, ACL_EXECUTE.
using Rights = acl_perm_t;
constexpr Rights AllRights = ACL_READ | ACL_WRITE | ACL_EXECUTE;

struct Named
{
    acl_tag_t tag; // ACL_USER or ACL_GROUP
    id_t id;
    Rights rights;
};

// A file's access ACL: one the system builds from the mode where the file
// has none of its own.
struct Acl
{
    Rights owner = 0;         // user::
    Rights owningGroup = 0;   // group::
    Rights others = 0;        // other::
    Rights mask = AllRights;  // mask::, where there is one
    std::vector<Named> named; // user:NAME: and group:NAME:
};

// The rights an entry holds; nothing when they cannot be read.
std::optional<Rights> RightsOf(acl_entry_t entry)
{
    acl_permset_t permissions = nullptr;
    if (::acl_get_permset(entry, &permissions) != 0) return std::nullopt;
    Rights rights = 0;
    for (const Rights right : {ACL_READ, ACL_WRITE, ACL_EXECUTE}) {
        const int has = ::acl_get_perm(permissions, right);
        if (has < 0) return std::nullopt;
        if (has == 1) rights |= right;
    }
    return rights;
}

// The user or group a named entry names; nothing when it cannot be read.
std::optional<id_t> IdOf(acl_entry_t entry)
{
    void* const qualifier = ::acl_get_qualifier(entry);
    if (qualifier == nullptr) return std::nullopt;
    const id_t id = *static_cast<const id_t*>(qualifier);
    ::acl_free(qualifier);
    return id;
}

// Adds one entry to `acl`; false when it cannot be read.
bool Add(acl_entry_t entry, Acl& acl)
{
    acl_tag_t tag = ACL_UNDEFINED_TAG;
    const std::optional<Rights> rights = RightsOf(entry);
    if (::acl_get_tag_type(entry, &tag) != 0 || !rights) return false;
    switch (tag) {
    case ACL_USER_OBJ: acl.owner = *rights; return true;
    case ACL_GROUP_OBJ: acl.owningGroup = *rights; return true;
    case ACL_OTHER: acl.others = *rights; return true;
    case ACL_MASK: acl.mask = *rights; return true;
    case ACL_USER:
    case ACL_GROUP:
        if (const std::optional<id_t> id = IdOf(entry)) {
            acl.named.push_back({tag, *id, *rights});
            return true;
        }
        return false;
    default: return false;
    }
}

// The access ACL of the open file `fd`, through libacl; nothing when it
// cannot be read (a file system without POSIX ACLs among them: what it
// carries instead is not known here).
std::optional<Acl> AccessAclOf(int fd)
{
    const acl_t read = ::acl_get_fd(fd);
    if (read == nullptr) return std::nullopt;
    std::optional<Acl> acl(std::in_place);
    acl_entry_t entry = nullptr;
    for (int got = ::acl_get_entry(read, ACL_FIRST_ENTRY, &entry); got != 0;
         got = ::acl_get_entry(read, ACL_NEXT_ENTRY, &entry)) {
        if (got < 0 || !Add(entry, *acl)) {
            acl.reset();
            break;
        }
    }
    ::acl_free(read);
    return acl;
}

bool Holds(Rights rights, Rights wanted) { return (rights & wanted) == wanted; }

bool In(const std::vector<gid_t>& groups, gid_t group)
{
    return std::find(groups.begin(), groups.end(), group) != groups.end();
}

// Whether `acl`, of a file of the group `fileGroup`, gives `user`, who does
// not own the file, of the groups `groups`, all of `wanted` at once, as the
// kernel decides: by the user's named entry when there is one; otherwise by
// any one entry of the user's groups, if the user is in any; otherwise by the
// others' entry.
bool Grants(const Acl& acl, gid_t fileGroup, uid_t user, const std::vector<gid_t>& groups, Rights wanted)
{
    for (const Named& entry : acl.named) {
        if (entry.tag == ACL_USER && entry.id == user) return Holds(entry.rights & acl.mask, wanted);
    }
    bool member = In(groups, fileGroup);
    if (member && Holds(acl.owningGroup & acl.mask, wanted)) return true;
    for (const Named& entry : acl.named) {
        if (entry.tag != ACL_GROUP || !In(groups, entry.id)) continue;
        if (Holds(entry.rights & acl.mask, wanted)) return true;
        member = true;
    }
    return !member && Holds(acl.others, wanted);
}

// This process's groups, as the kernel checks them.
std::optional<std::vector<gid_t>> OwnGroups()
{
    const int count = ::getgroups(0, nullptr);
    if (count < 0) return std::nullopt;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    if (got < 0) return std::nullopt;
    groups.resize(static_cast<std::size_t>(got));
    groups.push_back(::getegid());
    return groups;
}

// The groups the group database gives the user `uid` (its own group among
// them), as a login gives them; nothing when the user cannot be looked up.
std::optional<std::vector<gid_t>> DatabaseGroupsOf(uid_t uid)
{
    std::vector<char> buffer(1024);
    passwd entry = {};
    passwd* found = nullptr;
    int error = 0;
    while ((error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found)) == ERANGE
           && buffer.size() < 1024 * 1024)
        buffer.resize(buffer.size() * 2);
    if (error != 0 || found == nullptr) return std::nullopt;
    std::vector<gid_t> groups(16);
    for (;;) {
        int count = static_cast<int>(groups.size());
        if (::getgrouplist(entry.pw_name, entry.pw_gid, groups.data(), &count) >= 0) {
            groups.resize(static_cast<std::size_t>(count));
            return groups;
        }
        if (count <= static_cast<int>(groups.size())) return std::nullopt;
        groups.resize(static_cast<std::size_t>(count));
    }
}

} // namespace

bool IsGroupFolder(const struct stat& folder)
{
    return (folder.st_mode & S_ISGID) != 0 && (folder.st_mode & S_IWGRP) != 0;
}

bool MayTakeOver(int folder, int fd, const struct stat& file)
{
    struct stat holder = {};
    if (::fstat(folder, &holder) != 0) return false;
    // A set-user-ID file would change whose rights it gives.
    if (!IsGroupFolder(holder) || holder.st_gid != file.st_gid || (file.st_mode & S_ISUID) != 0) return false;
    const std::optional<Acl> acl = AccessAclOf(fd);
    if (!acl || !Holds(acl->owningGroup & acl->mask, ACL_WRITE)) return false;
    // As the owner, this player would have the owner's rights.
    const std::optional<std::vector<gid_t>> own = OwnGroups();
    if (!own || !Grants(*acl, file.st_gid, ::geteuid(), *own, acl->owner)) return false;
    // Permission bits do not bind root.
    if (file.st_uid == 0) return true;
    const std::optional<std::vector<gid_t>> oldOwners = DatabaseGroupsOf(file.st_uid);
    return oldOwners && Grants(*acl, file.st_gid, file.st_uid, *oldOwners, acl->owner);
}

} // namespace group_takeover
