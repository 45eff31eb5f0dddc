#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// A POSIX ACL as the kernel takes it in the extended attributes
// system.posix_acl_access and system.posix_acl_default, built by the tests
// themselves so that they state the bytes they expect: a header (version 2),
// then one entry {u16 tag, u16 permissions, u32 id} each, little-endian.
// The kernel wants the entries sorted by tag and id: give them that way.
namespace acl_bytes {

enum Tag : std::uint16_t {
    UserObj = 0x01,
    User = 0x02,
    GroupObj = 0x04,
    Group = 0x08,
    Mask = 0x10,
    Other = 0x20
};

// The id of an entry that names no user or group (UserObj, GroupObj, Mask,
// Other).
inline constexpr std::uint32_t NoId = 0xFFFFFFFF;

struct Entry
{
    Tag tag;
    std::uint16_t permissions; // rwx as 4, 2, 1
    std::uint32_t id = NoId;
};

std::string Acl(std::initializer_list<Entry> entries);

} // namespace acl_bytes
