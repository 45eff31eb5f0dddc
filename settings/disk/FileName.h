#pragma once

#include <QString>

#include <string>
#include <string_view>

// File names are bytes; the program carries them in QStrings. The mapping
// between the two keeps every byte: valid UTF-8 becomes its characters, and
// each byte that is not part of valid UTF-8 becomes one lone low surrogate
// (U+DC80 to U+DCFF), which no valid UTF-8 can produce. Turning such a
// string back into bytes gives exactly the bytes it came from.
namespace file_name {

QString FromBytes(std::string_view bytes);
std::string ToBytes(const QString& name);

// The name as a person reads it: each byte that is not UTF-8 shows as the
// replacement character U+FFFD.
QString Displayed(const QString& name);

} // namespace file_name
