#pragma once

#include <cstdio>
#include <string>
#include <string_view>

// Bytes as a fuzzer's failure message shows them: printable ASCII as it is,
// every other byte (and the backslash) as \xHH.
inline std::string Show(std::string_view bytes)
{
    std::string shown;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            shown += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
        }
    }
    return shown;
}
