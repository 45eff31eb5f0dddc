#pragma once

#include "TextUnits.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The profile functions in memory. The text of an initialization file, as
// the bytes of the file: what a reader finds in it, and the edit of those
// bytes that one write makes. The lines follow the rules of ProfileLines.h.
// Names and values are UTF-8 text or plain bytes; the file may be
//   - bytes, with or without a UTF-8 byte-order mark (which is part of the
//     first line, as the game reads it);
//   - UTF-16LE with its byte-order mark: read and written as UTF-16LE, names
//     and values crossing in UTF-8, the buffer counting UTF-16 code units;
//   - UTF-16BE with its byte-order mark: the game cannot read it, so nothing
//     is found in it and nothing is written to it.
namespace profile_text {

// The value of `key` in `section` as a reader with a buffer of `bufferSize`
// characters gets it: blanks around it and a matching pair of enclosing
// quotes removed, cut to `bufferSize` - 1 characters. Nothing when the
// section or the key is missing or the file cannot be read.
std::optional<std::string> ReadValue(std::string_view file, std::string_view section, std::string_view key,
                                     std::size_t bufferSize);

// Where a write of one key splices into the file's bytes.
using Edit = text_units::Edit<char>;

// The edit that sets `key` in `section` to `value` and changes no other byte
// of the file, except that a last line without a line break gets one. The
// names are trimmed of blanks first; the value is written as given. Nothing,
// when the write is refused: names or a value that are not writable (see
// IsWritable), a UTF-16BE file, names or a value that are not UTF-8 for a
// UTF-16LE file, or new text that would have to follow the odd last byte of
// a UTF-16LE file.
std::optional<Edit> SetValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value);

// True when the names and the value can be written so that they read back
// as written, whatever the file: no line break or NUL anywhere, no empty
// name, no "]" in the section, no "=" in the key, and no key starting with
// ";" or "[".
bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

} // namespace profile_text
