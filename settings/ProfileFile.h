#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Reading and writing single values of an initialization file on disk.
namespace profile_file {

// The buffer a value is read into; longer values are cut to one less.
inline constexpr std::size_t DefaultBufferSize = 2048;

// A settings file larger than this is not read into memory: reads give the
// default and writes fail.
inline constexpr std::int64_t MaxFileSize = 64 * 1024 * 1024;

// The value of `key` in `section` of the file, or `defaultValue` when the
// file, the section or the key is missing, or the file cannot be read (not a
// regular file, unreadable, too large).
std::string ReadString(const QString& fileName, std::string_view section, std::string_view key,
                       std::string_view defaultValue, std::size_t bufferSize = DefaultBufferSize);

// Sets `key` in `section` to `value`, leaving every other byte of the file as
// it was, as one atomic replacement of the file. A missing file is created
// when its directory exists. Returns false, with the file untouched, when the
// file cannot be written: missing directory, not a regular file, read-only,
// unreadable, too large, or the disk is full.
bool WriteString(const QString& fileName, std::string_view section, std::string_view key,
                 std::string_view value);

} // namespace profile_file
