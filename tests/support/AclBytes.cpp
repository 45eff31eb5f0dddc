/*
 * Builds the ACL by fixed-width appends, in the order given, without sorting or checking entries.
 */
#include "AclBytes.h"

namespace acl_bytes {

std::string Acl(std::initializer_list<Entry> entries)
{
    constexpr std::uint32_t Version = 2;
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value, int size) {
        // Low byte first on any host: 0x0102 gives 02 01.
        for (int i = 0; i < size; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(Version, 4);
    for (const Entry& e : entries) {
        put(e.tag, 2);
        put(e.permissions, 2);
        put(e.id, 4);
    }
    return bytes;
}

} // namespace acl_bytes
