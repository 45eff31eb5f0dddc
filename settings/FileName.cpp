/*
 * Converts file names between raw bytes and QString, and makes a form for display. FromBytes hides
 * each undecodable byte in a lone low surrogate and ToBytes turns it back. Displayed overwrites
 * those surrogates with U+FFFD, so its result no longer leads back to the file.
 */
#include "FileName.h"

#include "Utf8.h"

#include <cstdint>

namespace file_name {
namespace {

constexpr char16_t EscapeBase = 0xDC00; // + byte value, for bytes 0x80 to 0xFF
constexpr char16_t Replacement = 0xFFFD;

bool IsEscapedByte(char16_t c) { return c >= EscapeBase + 0x80 && c <= EscapeBase + 0xFF; }

} // namespace

QString FromBytes(std::string_view bytes)
{
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    while (!bytes.empty()) {
        char32_t c = 0;
        const std::size_t length = utf8::Decode(bytes, c);
        if (length == 0) {
            // Byte 0xE9 becomes U+DCE9. Only one byte is consumed, so decoding starts afresh at
            // the next and a valid character there is still found.
            name += QChar(static_cast<char16_t>(EscapeBase + static_cast<unsigned char>(bytes[0])));
            bytes.remove_prefix(1);
            continue;
        }
        if (c >= 0x10000) {
            const char16_t pair[] = {QChar::highSurrogate(c), QChar::lowSurrogate(c)};
            name += QStringView(pair, 2);
        } else {
            name += QChar(static_cast<char16_t>(c));
        }
        bytes.remove_prefix(length);
    }
    return name;
}

std::string ToBytes(const QString& name)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(name.size()));
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // Pairs must be tested before escaped bytes: U+1F480 is D83D DC80, and its second half
        // alone would pass for the escaped byte 0x80.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            utf8::Append(bytes, QChar::surrogateToUcs4(c, name[i + 1].unicode()));
            ++i;
        } else if (IsEscapedByte(c)) {
            bytes += static_cast<char>(c - EscapeBase);
        } else if (QChar::isSurrogate(c)) {
            utf8::Append(bytes, Replacement); // a lone surrogate no byte string maps to
        } else {
            utf8::Append(bytes, c);
        }
    }
    return bytes;
}

QString Displayed(const QString& name)
{
    QString shown = name;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t c = shown[i].unicode();
        // Skips both halves of a real pair, so that only lone surrogates are replaced.
        if (QChar::isHighSurrogate(c) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c))
            shown[i] = QChar(Replacement);
    }
    return shown;
}

} // namespace file_name
