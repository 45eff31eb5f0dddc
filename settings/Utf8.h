#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one UTF-8 codec of the settings code: file names (FileName.h) and the
// text of UTF-16 initialization files (Utf16Text.h) both go through it, so they
// agree on what well-formed UTF-8 is.
namespace utf8 {

// The length of the well-formed UTF-8 sequence at the start of `text` and
// its code point, or 0 when there is none there: overlong forms, encoded
// surrogates, values past U+10FFFF and sequences cut short are not
// well-formed.
std::size_t Decode(std::string_view text, char32_t& codePoint);

// Appends the UTF-8 of `codePoint`, a Unicode scalar value.
void Append(std::string& out, char32_t codePoint);

} // namespace utf8
