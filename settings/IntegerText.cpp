/*
 * Turns setting text into a 32-bit integer by dropping leading spaces, letting a hexadecimal mark
 * or its absence pick the parser, and passing an empty result up so that IniIntegerOr can
 * substitute the fallback.
 */
#include "IntegerText.h"

namespace {

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

std::optional<std::int32_t> ParseHexDigits(std::string_view digits)
{
    if (digits.empty()) return std::nullopt;
    std::uint32_t value = 0;
    int significant = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0) return std::nullopt;
        // Leading zeros are not counted, so "$000000001" is 1, while a ninth significant digit
        // would push bits out of `value`.
        if (value != 0 || digit != 0) ++significant;
        if (significant > 8) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    // The top bit becomes the sign: "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> ParseDecimal(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches a lone sign as well as empty text.
    if (text.empty()) return std::nullopt;
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDecimalDigit(c)) return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        // Checked after each digit, so even a very long number cannot overflow the 64-bit
        // `magnitude`.
        if (magnitude > limit) return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

bool StartsWithZeroX(std::string_view text)
{
    return text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

    if (StartsWithZeroX(text)) return ParseHexDigits(text.substr(2));
    if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X'))
        return ParseHexDigits(text.substr(1));
    // A sign before a hexadecimal mark ends up here and fails: "-$10" stops at the "$".
    return ParseDecimal(text);
}

std::int32_t IniIntegerOr(std::string_view text, std::int32_t fallback)
{
    return ParseIniInteger(text).value_or(fallback);
}
