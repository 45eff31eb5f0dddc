#include "FileName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FileName, EveryByteStringSurvivesTheWayThroughAQString)
{
    const std::string cases[] = {
        "/games/quellmoor/",
        "/home/p\xC3\xA4ivi/\xE2\x82\xAC/\xF0\x9F\x8E\xAE/", // valid UTF-8 of 2, 3 and 4 bytes
        "/games/game\xFF/",                                  // a byte that is never UTF-8
        "/x/\xEF\xBF\xBD/",                                  // U+FFFD itself
        "/x/\xC3/\xC3(/\xE2\x82/\xF0\x9F\x8E",               // cut-off sequences
        "/x/\xC0\xAF/\xE0\x80\xAF/",                         // overlong forms of "/"
        "/x/\xED\xA0\x80/\xF4\x90\x80\x80",                  // a surrogate, beyond U+10FFFF
        std::string("\x80\x81\xFE", 3),
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        EXPECT_EQ(file_name::ToBytes(file_name::FromBytes(bytes)), bytes);
    }
}

TEST(FileName, ValidUtf8ReadsAsItsCharactersAndTheRestShowsAsReplacements)
{
    EXPECT_EQ(file_name::FromBytes("/p\xC3\xA4ivi/"), QStringLiteral("/p\u00E4ivi/"));
    // A byte that is not UTF-8 is one lone low surrogate, U+DC00 + the byte.
    EXPECT_EQ(file_name::FromBytes("a\xFF"
                                   "b"),
              QStringLiteral("a") + QChar(0xDCFF) + QStringLiteral("b"));
    EXPECT_NE(file_name::FromBytes("game\xFF"), file_name::FromBytes("game\xEF\xBF\xBD"));
    EXPECT_EQ(file_name::Displayed(file_name::FromBytes("game\xFF\xC3/x")),
              QStringLiteral("game\uFFFD\uFFFD/x"));
    EXPECT_EQ(file_name::Displayed(file_name::FromBytes("\xF0\x9F\x8E\xAE")), QStringLiteral("\U0001F3AE"));
}

} // namespace
