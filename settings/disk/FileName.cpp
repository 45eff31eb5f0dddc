/*
 * Converts file names between bytes and UTF-16, one code point at a time. FromBytes and ToBytes
 * share EscapeBase, so what one escapes the other restores; Displayed gives up that way back for
 * readable text.
 */
#include "FileName.h"

#include "Utf8.h"

namespace file_name {
namespace {

constexpr char16_t EscapeBase = 0xDC00; // + byte value, for bytes 0x80 to 0xFF

bool IsEscapedByte(char32_t c) { return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF; }

std::u16string_view UnitsOf(const QString& name)
{
    return {reinterpret_cast<const char16_t*>(name.utf16()), static_cast<std::size_t>(name.size())};
}

} // namespace

QString FromBytes(std::string_view bytes)
{
    std::u16string name;
    name.reserve(bytes.size());
    while (!bytes.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8::Decode(bytes, c);
        // Byte 0xE9 becomes U+DCE9. It cannot pair with a high surrogate before it, since Decode
        // refuses encoded surrogates.
        if (length == 0) c = EscapeBase + static_cast<unsigned char>(bytes[0]);
        utf8::AppendUtf16(name, c);
        // After a bad byte only that byte is skipped, so a valid sequence right behind it still
        // decodes.
        bytes.remove_prefix(length == 0 ? 1 : length);
    }
    return QString::fromStdU16String(name);
}

std::string ToBytes(const QString& name)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(name.size()));
    for (std::u16string_view units = UnitsOf(name); !units.empty();) {
        char32_t c = 0;
        units.remove_prefix(utf8::DecodeUtf16(units, c));
        // Must come before the surrogate test below, which would turn escaped bytes into U+FFFD as
        // well.
        if (IsEscapedByte(c))
            bytes += static_cast<char>(c - EscapeBase);
        else // a lone surrogate no byte string maps to shows as U+FFFD
            utf8::Append(bytes, utf8::IsSurrogate(c) ? utf8::Replacement : c);
    }
    return bytes;
}

QString Displayed(const QString& name)
{
    std::u16string shown;
    shown.reserve(static_cast<std::size_t>(name.size()));
    for (std::u16string_view units = UnitsOf(name); !units.empty();) {
        char32_t c = 0;
        units.remove_prefix(utf8::DecodeUtf16(units, c));
        utf8::AppendUtf16(shown, utf8::IsSurrogate(c) ? utf8::Replacement : c);
    }
    return QString::fromStdU16String(shown);
}

} // namespace file_name
