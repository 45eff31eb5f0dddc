#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Names and values of an initialization file, for text of any code unit:
// bytes (char) or UTF-16 (char16_t). Only ASCII characters have a meaning
// here, so both kinds of text follow the same rules.
namespace text_units {

// Where a write splices into a text: the code units in [begin, end) are
// replaced by `replacement`.
template <typename Unit>
struct Edit
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::basic_string<Unit> replacement;
};

// Space, tab and vertical tab; nothing else (not a no-break space).
template <typename Unit>
constexpr bool IsBlank(Unit c)
{
    return c == Unit(' ') || c == Unit('\t') || c == Unit('\v');
}

template <typename Unit>
std::basic_string_view<Unit> Trimmed(std::basic_string_view<Unit> s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

template <typename Unit>
constexpr Unit LowerAscii(Unit c)
{
    return (c >= Unit('A') && c <= Unit('Z')) ? static_cast<Unit>(c - Unit('A') + Unit('a')) : c;
}

// Names match without regard to ASCII letter case.
template <typename Unit>
bool SameName(std::basic_string_view<Unit> a, std::basic_string_view<Unit> b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// What a reader's buffer of `bufferSize` code units holds of a value: one
// less, for the terminating NUL.
template <typename Unit>
std::basic_string_view<Unit> CutToBuffer(std::basic_string_view<Unit> value, std::size_t bufferSize)
{
    return value.substr(0, bufferSize > 0 ? bufferSize - 1 : 0);
}

// A value as a reader sees it: without one matching pair of enclosing double
// or single quotes, cut to its buffer (CutToBuffer).
template <typename Unit>
std::basic_string_view<Unit> Unquoted(std::basic_string_view<Unit> value, std::size_t bufferSize)
{
    if (value.size() >= 2 && (value.front() == Unit('"') || value.front() == Unit('\''))
        && value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return CutToBuffer(value, bufferSize);
}

} // namespace text_units
