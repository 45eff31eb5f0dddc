#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Integers as TIniFile reads and writes them.
//
// Accepted: leading spaces, then either an optional sign and decimal digits
// within the 32-bit range, or a hexadecimal mark ("$", "x", "X", "0x", "0X")
// and at most eight significant hexadecimal digits, read as a 32-bit two's
// complement pattern. Nothing may follow the last digit.
std::optional<std::int32_t> ParseIniInteger(std::string_view text);

// The value of `text`, or `fallback` when it is not a valid integer.
std::int32_t IniIntegerOr(std::string_view text, std::int32_t fallback);
