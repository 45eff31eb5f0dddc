#pragma once

#include <optional>
#include <string>
#include <string_view>

// UTF-16 text as a UTF-16LE initialization file holds it, and the UTF-8 in which
// names and values cross the settings interface.
namespace utf16_text {

// The code units of little-endian bytes; an odd last byte is no code unit
// and is left out.
std::u16string FromLittleEndian(std::string_view bytes);

std::string ToLittleEndian(std::u16string_view units);

// Well-formed UTF-8 as UTF-16; nothing for bytes that are not well-formed
// UTF-8 (overlong forms, encoded surrogates and values past U+10FFFF
// included).
std::optional<std::u16string> FromUtf8(std::string_view text);

// UTF-16 as UTF-8; a surrogate without its partner becomes U+FFFD.
std::string ToUtf8(std::u16string_view units);

} // namespace utf16_text
