/*
 * Picks the encoding from the first two bytes of the file, trims the names and hands the text to
 * ProfileLines, which finds the line or builds the edit. Plain bytes go in as they are. UTF-16LE
 * is first turned into code units without its byte-order mark, so values must be converted back
 * and edit positions mapped to file bytes. A UTF-16BE file is neither read nor written.
 */
#include "ProfileText.h"

#include "ProfileLines.h"
#include "TextUnits.h"
#include "Utf16Text.h"

#include <utility>

namespace profile_text {
namespace {

enum class Encoding { Bytes, Utf16Le, Utf16Be };

constexpr std::string_view Utf16LeBom = "\xFF\xFE";
constexpr std::string_view Utf16BeBom = "\xFE\xFF";

Encoding EncodingOf(std::string_view file)
{
    // A file shorter than two bytes yields a shorter piece, which equals neither mark, so it
    // counts as bytes.
    if (file.substr(0, 2) == Utf16LeBom) return Encoding::Utf16Le;
    if (file.substr(0, 2) == Utf16BeBom) return Encoding::Utf16Be;
    return Encoding::Bytes;
}

std::string_view Trimmed(std::string_view s) { return text_units::Trimmed(s); }

std::optional<std::string> ReadBytes(std::string_view file, std::string_view section, std::string_view key,
                                     std::size_t bufferSize)
{
    const auto value = ProfileLines<char>(file).Value(section, key);
    if (!value) return std::nullopt;
    // Unquoted returns a view into `file`; the copy lets the result outlive it.
    return std::string(text_units::Unquoted(*value, bufferSize));
}

std::optional<std::string> ReadUtf16Le(std::string_view file, std::string_view section, std::string_view key,
                                       std::size_t bufferSize)
{
    const auto section16 = utf16_text::FromUtf8(section);
    const auto key16 = utf16_text::FromUtf8(key);
    if (!section16 || !key16) return std::nullopt; // no such name in the file
    // `value` below is a view into this string, which must live until the conversion at the end.
    const std::u16string units = utf16_text::FromLittleEndian(file.substr(Utf16LeBom.size()));
    const auto value = ProfileLines<char16_t>(units).Value(*section16, *key16);
    if (!value) return std::nullopt;
    // The buffer is counted in UTF-16 code units, before the conversion: a size of 4 keeps three
    // units, and a surrogate pair cut in half there ends in U+FFFD.
    return utf16_text::ToUtf8(text_units::Unquoted(*value, bufferSize));
}

Edit SetInBytes(std::string_view file, std::string_view section, std::string_view key, std::string_view value)
{
    return ProfileLines<char>(file).SetValue(section, key, value);
}

std::optional<Edit> SetInUtf16Le(std::string_view file, std::string_view section, std::string_view key,
                                 std::string_view value)
{
    const auto section16 = utf16_text::FromUtf8(section);
    const auto key16 = utf16_text::FromUtf8(key);
    const auto value16 = utf16_text::FromUtf8(value);
    if (!section16 || !key16 || !value16) return std::nullopt;

    const std::string_view body = file.substr(Utf16LeBom.size());
    const std::u16string units = utf16_text::FromLittleEndian(body);
    auto edit = ProfileLines<char16_t>(units).SetValue(*section16, *key16, *value16);
    // An odd last byte is the start of a character cut short; new text at the
    // end of the file would follow it and be read out of step.
    if (body.size() % 2 != 0 && edit.end == units.size()) return std::nullopt;
    // In a file that holds nothing but its byte-order mark, the game's
    // platform puts a line break between the mark and the new section.
    if (body.empty()) edit.replacement.insert(0, u"\r\n");
    // A code unit is two bytes, and the mark left out above is two more: units 5 to 8 are bytes 12
    // to 18 of the file.
    return Edit{Utf16LeBom.size() + 2 * edit.begin, Utf16LeBom.size() + 2 * edit.end,
                utf16_text::ToLittleEndian(edit.replacement)};
}

} // namespace

std::optional<std::string> ReadValue(std::string_view file, std::string_view section, std::string_view key,
                                     std::size_t bufferSize)
{
    switch (EncodingOf(file)) {
    case Encoding::Bytes: return ReadBytes(file, Trimmed(section), Trimmed(key), bufferSize);
    case Encoding::Utf16Le: return ReadUtf16Le(file, Trimmed(section), Trimmed(key), bufferSize);
    case Encoding::Utf16Be: break;
    }
    return std::nullopt;
}

std::optional<Edit> SetValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value)
{
    // Comes first because ProfileLines builds its line from the names and the value without
    // checking them.
    if (!IsWritable(section, key, value)) return std::nullopt;
    switch (EncodingOf(file)) {
    case Encoding::Bytes: return SetInBytes(file, Trimmed(section), Trimmed(key), value);
    case Encoding::Utf16Le: return SetInUtf16Le(file, Trimmed(section), Trimmed(key), value);
    case Encoding::Utf16Be: break;
    }
    return std::nullopt;
}

bool IsWritable(std::string_view section, std::string_view key, std::string_view value)
{
    const auto hasBreak = [](std::string_view s) {
        // The length 3 makes the NUL one of the characters searched for; without it the view would
        // stop before the NUL.
        return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    };
    if (hasBreak(section) || hasBreak(key) || hasBreak(value)) return false;
    // A "]" would end the header early: "a]b" would read back as section "a".
    if (Trimmed(section).empty() || section.find(']') != std::string_view::npos) return false;
    const std::string_view name = Trimmed(key);
    // A leading ";" or "[" would make the line a comment or a header. With "=" in the key, "a=b"
    // set to "c" would read back as key "a" with value "b=c".
    return !name.empty() && name.front() != ';' && name.front() != '['
        && key.find('=') == std::string_view::npos;
}

} // namespace profile_text
