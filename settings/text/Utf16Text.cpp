/*
 * Converts between little-endian bytes, UTF-16 code units and UTF-8, using shifts so that the
 * machine's own byte order does not matter.
 */
#include "Utf16Text.h"

#include "Utf8.h"

namespace utf16_text {

std::u16string FromLittleEndian(std::string_view bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto low = static_cast<unsigned char>(bytes[2 * i]);
        const auto high = static_cast<unsigned char>(bytes[2 * i + 1]);
        // The low byte comes first: 0x41 0x01 gives 0x0141.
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
    // Enough for any text: UTF-16 never needs more units than UTF-8 needs bytes.
    units.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8::Decode(text, c);
        // One malformed sequence refuses the whole text; going on with a length of 0 would never
        // shorten `text`.
        if (length == 0) return std::nullopt;
        utf8::AppendUtf16(units, c);
        text.remove_prefix(length);
    }
    return units;
}

std::string ToUtf8(std::u16string_view units)
{
    std::string text;
    text.reserve(units.size());
    while (!units.empty()) {
        char32_t c = 0;
        units.remove_prefix(utf8::DecodeUtf16(units, c));
        // DecodeUtf16 hands over a lone surrogate as it is, and Append would encode it as three
        // bytes that Decode refuses.
        utf8::Append(text, utf8::IsSurrogate(c) ? utf8::Replacement : c);
    }
    return text;
}

} // namespace utf16_text
