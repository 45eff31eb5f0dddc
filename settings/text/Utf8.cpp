/*
 * Turns single code points to and from UTF-8 and UTF-16. The decoders read one from the front of
 * the text and return how many units it took, so a caller removes that many and calls again.
 * Decode returns 0 for malformed input, while DecodeUtf16 passes a lone surrogate on and the
 * append functions encode what they are given unchecked.
 */
#include "Utf8.h"

namespace utf8 {
namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

// After a return of 0, `codePoint` may hold a partial value and must not be used.
std::size_t Decode(std::string_view text, char32_t& codePoint)
{
    if (text.empty()) return 0;
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    char32_t min = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        min = 0x80;
        codePoint = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        min = 0x800;
        codePoint = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        min = 0x10000;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // Must precede the loop, which reads up to `length` bytes.
    if (text.size() < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if (!IsContinuation(at(i))) return 0;
        codePoint = (codePoint << 6) | (at(i) & 0x3F);
    }
    // `min` refuses overlong forms: 0xC0 0x80 decodes to 0, below the 0x80 at which two bytes are
    // needed.
    if (codePoint < min || codePoint > 0x10FFFF || IsSurrogate(codePoint)) return 0;
    return length;
}

void Append(std::string& out, char32_t codePoint)
{
    const char32_t c = codePoint;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
        return;
    }
    // U+1F600 leaves 0xF600: its upper ten bits give 0xD83D, its lower ten 0xDE00.
    const char32_t offset = codePoint - 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
}

std::size_t DecodeUtf16(std::u16string_view units, char32_t& codePoint)
{
    // `units` must not be empty: the first unit is read without a check.
    const char16_t first = units[0];
    if (IsLeadSurrogate(first) && units.size() > 1 && IsTrailSurrogate(units[1])) {
        codePoint = 0x10000 + ((char32_t(first) - 0xD800) << 10) + (char32_t(units[1]) - 0xDC00);
        return 2;
    }
    codePoint = first;
    return 1;
}

} // namespace utf8
