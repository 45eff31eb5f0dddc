#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The text of an initialization file: "[Section]" lines, each followed by
// "Key=Value" lines. Names match without regard to letter case, blanks
// around names and values do not count, and lines starting with ";" are
// comments. Only the first section of a name is used.
namespace profile_text {

// The raw value of `key` in `section`: blanks around it removed, quotes kept.
std::optional<std::string_view> FindValue(std::string_view text, std::string_view section,
                                          std::string_view key);

// A value as a reader sees it: without a matching pair of enclosing double or
// single quotes, cut to `bufferSize` - 1 characters.
std::string_view Unquoted(std::string_view value, std::size_t bufferSize);

// Where a write of one key splices into the text: the bytes in
// [begin, end) are replaced by `replacement`.
struct Edit
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string replacement;
};

// The edit that sets `key` in `section` to `value` and changes nothing else:
// an existing key line is rewritten in place, a new key follows the last key
// of its section, a new section goes to the end of the text. New lines follow
// the text's own line endings (CRLF for a text that has none yet).
Edit SetValue(std::string_view text, std::string_view section, std::string_view key,
              std::string_view value);

// True when a name or value can be written without changing the structure
// of the file (no line breaks, no NULs, no "]" in a section, no "=" in a key).
bool IsWritable(std::string_view section, std::string_view key, std::string_view value);

} // namespace profile_text
