/*
 * Converts UTF-16LE bytes to code units and back, and code units to UTF-8 and back through the
 * utf8 codec. Going to UTF-8, a lone surrogate is replaced; coming from it, one malformed sequence
 * rejects the whole text.
 */
#include "Utf16Text.h"

#include "Utf8.h"

#include <cstdint>

namespace utf16_text {
namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

constexpr char32_t Replacement = 0xFFFD;

void AppendUtf16(std::u16string& out, char32_t c)
{
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
        return;
    }
    // Above U+FFFF, the 20 bits left after the subtraction are split ten and ten: U+1F600 leaves
    // 0xF600, giving 0xD83D and 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
}

} // namespace

std::u16string FromLittleEndian(std::string_view bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Without the unsigned casts, a byte from 0x80 up could sign-extend and spoil the other
        // half of the unit.
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(low | (high << 8));
    }
    return units;
}

std::string ToLittleEndian(std::u16string_view units)
{
    std::string bytes(units.size() * 2, '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return bytes;
}

std::optional<std::u16string> FromUtf8(std::string_view text)
{
    std::u16string units;
    // Enough room for any input, since no sequence yields more units than it has bytes.
    units.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8::Decode(text, c);
        if (length == 0) return std::nullopt;
        AppendUtf16(units, c);
        text.remove_prefix(length);
    }
    return units;
}

std::string ToUtf8(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The bound is tested before the next unit is read; a high surrogate at the end falls to
        // the replacement branch.
        if (IsHighSurrogate(unit) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            utf8::Append(text, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            utf8::Append(text, Replacement);
        } else {
            utf8::Append(text, unit);
        }
    }
    return text;
}

} // namespace utf16_text
