#include "IntegerText.h"

#include <charconv>

namespace {

// `digits`, all of it, as a number of type T in `base`: std::from_chars
// takes no blanks, no "+" and no base prefix, and only an unsigned type
// refuses a "-".
template <typename T>
std::optional<T> Digits(std::string_view digits, int base)
{
    T value{};
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value, base);
    if (digits.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

} // namespace

std::optional<std::int32_t> ParseIniInteger(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);

    // At most eight significant hexadecimal digits: what fits 32 bits.
    std::optional<std::uint32_t> pattern;
    if (text.starts_with("0x") || text.starts_with("0X"))
        pattern = Digits<std::uint32_t>(text.substr(2), 16);
    else if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X'))
        pattern = Digits<std::uint32_t>(text.substr(1), 16);
    else if (text.starts_with('+') && !text.substr(1).starts_with('-'))
        return Digits<std::int32_t>(text.substr(1), 10);
    else
        return Digits<std::int32_t>(text, 10);
    if (!pattern) return std::nullopt;
    return static_cast<std::int32_t>(*pattern);
}

std::int32_t IniIntegerOr(std::string_view text, std::int32_t fallback)
{
    return ParseIniInteger(text).value_or(fallback);
}
