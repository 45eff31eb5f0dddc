#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The one Unicode codec of the settings code, UTF-8 and UTF-16: file names
// (FileName.h) and the text of UTF-16 initialization files (Utf16Text.h) both
// go through it, so they agree on what well-formed UTF-8 is, on surrogate
// pairs, and on the character that stands for one that cannot be shown.
namespace utf8 {

// The replacement character, U+FFFD.
inline constexpr char32_t Replacement = 0xFFFD;

// A UTF-16 surrogate: half of a pair, or, alone, no character. A pair is a
// lead surrogate followed by a trail surrogate.
constexpr bool IsLeadSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsTrailSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t c) { return IsLeadSurrogate(c) || IsTrailSurrogate(c); }

// The length of the well-formed UTF-8 sequence at the start of `text` and
// its code point, or 0 when there is none there: overlong forms, encoded
// surrogates, values past U+10FFFF and sequences cut short are not
// well-formed.
std::size_t Decode(std::string_view text, char32_t& codePoint);

// Appends the UTF-8 of `codePoint`, a Unicode scalar value.
void Append(std::string& out, char32_t codePoint);

// Appends `codePoint` as UTF-16: one code unit, or a surrogate pair beyond
// U+FFFF.
void AppendUtf16(std::u16string& out, char32_t codePoint);

// The code point at the start of `units`, not empty, and how many units it
// takes: a surrogate pair's (2), or the first unit's own value (1), which may
// be a lone surrogate.
std::size_t DecodeUtf16(std::u16string_view units, char32_t& codePoint);

} // namespace utf8
