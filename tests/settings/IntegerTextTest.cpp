/*
 * Runs a table of spellings through ParseIniInteger, which gives a number or nothing, and through
 * IniIntegerOr, which has to give the same number or the caller's fallback. A separate test checks
 * that parsing stays within the bounds of a string_view that is not zero-terminated.
 */
#include "IntegerText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace {

constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();

struct IntegerCase
{
    std::string_view text;
    std::optional<std::int32_t> value; // nothing: not a valid integer
};

// The limit is on the value and not on the digit count: $000000001 has nine digits and gives 1,
// while $100000000 has nine and is rejected. Hexadecimal digits fill the 32 bits as they stand, so
// $80000000 is Min and $FFFFFFFF is -1, though the same amount in decimal, 4294967295, is out of
// range. A leading zero does not mean octal: 010 is 10.
const IntegerCase IntegerCases[] = {
    // Decimal.
    {"0", 0},
    {"7", 7},
    {"010", 10},
    {"+2", 2},
    {"-2", -2},
    {"-0", 0},
    {"2147483647", Max},
    {"-2147483648", Min},
    {"0002147483647", Max},
    {"2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"4294967295", std::nullopt},
    {"99999999999999999999", std::nullopt},
    // Leading spaces only, and nothing after the last digit.
    {"  2", 2},
    {" -5", -5},
    {"\t2", std::nullopt},
    {"2 ", std::nullopt},
    {"4 ", std::nullopt},
    {"2\t", std::nullopt},
    {"4a", std::nullopt},
    {"4 5", std::nullopt},
    {"1.5", std::nullopt},
    {"1e3", std::nullopt},
    {"- 1", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    // Hexadecimal marks, digits in either case.
    {"$4", 4},
    {"x4", 4},
    {"X4", 4},
    {"0x4", 4},
    {"0X4", 4},
    {"  $10", 16},
    {"$0", 0},
    {"$ff", 255},
    {"0xaBc", 0xABC},
    {"$7FFFFFFF", Max},
    {"$80000000", Min},
    {"$FFFFFFFF", -1},
    {"0xfffffffe", -2},
    {"$000000001", 1},
    {"0x00000000FFFFFFFF", -1},
    {"$100000000", std::nullopt},
    {"$1FFFFFFFF", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"X", std::nullopt},
    {"0x", std::nullopt},
    {"0X", std::nullopt},
    {"$G", std::nullopt},
    {"0x1g", std::nullopt},
    {"$1 ", std::nullopt},
    {"$ 1", std::nullopt},
    {"0x 1", std::nullopt},
    {"$$1", std::nullopt},
    {"00x1", std::nullopt},
    {"0b1", std::nullopt},
    // A sign does not combine with a hexadecimal mark.
    {"-$1", std::nullopt},
    {"+0x1", std::nullopt},
    {"-0x1", std::nullopt},
    {"$-1", std::nullopt},
    {"x+1", std::nullopt},
};

TEST(IntegerText, ReadsOrRejectsEachSpelling)
{
    // No row has the value 4711, so getting it back can only mean that the text was rejected.
    constexpr std::int32_t Fallback = 4711;
    for (const IntegerCase& c : IntegerCases) {
        SCOPED_TRACE(::testing::Message() << "text \"" << c.text << "\"");
        EXPECT_EQ(ParseIniInteger(c.text), c.value);
        EXPECT_EQ(IniIntegerOr(c.text, Fallback), c.value.value_or(Fallback));
    }
}

TEST(IntegerText, StopsAtTheEndOfTheView)
{
    // Digits beyond the view's end are not part of the number.
    constexpr std::string_view Text = "12345";
    EXPECT_EQ(ParseIniInteger(Text.substr(0, 2)), 12);
    // The view holds "$1"; reading on to the F would give 31.
    EXPECT_EQ(ParseIniInteger(std::string_view("$1F", 2)), 1);
}

} // namespace
