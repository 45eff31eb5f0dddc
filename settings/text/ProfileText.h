#pragma once

#include "TextUnits.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The profile functions in memory: what a reader finds in the bytes of an
// initialization file, and the edit of those bytes that one write makes, in
// each of the file's encodings, by the rules of docs/settings-file.md (the
// lines: ProfileLines.h). Names and values are UTF-8 text or plain bytes.
namespace profile_text {

// The value of `key` in `section` as a reader with a buffer of `bufferSize`
// characters gets it. Nothing when the section or the key is missing or the
// file cannot be read.
std::optional<std::string> ReadValue(std::string_view file, std::string_view section, std::string_view key,
                                     std::size_t bufferSize);

// Where a write of one key splices into the file's bytes.
using Edit = text_units::Edit<char>;

// The edit that sets `key` in `section` to `value` and changes no other byte
// of the file, except that a last line without a line break gets one; the
// names are trimmed of blanks first. Nothing when the write is refused: names
// or a value that are not writable (IsWritable), or that the file's encoding
// cannot take.
std::optional<Edit> SetValue(std::string_view file, std::string_view section, std::string_view key,
                             std::string_view value);

// True when the names and the value can be written so that they read back
// as written, whatever the file (what cannot: docs/settings-file.md).
bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

} // namespace profile_text
