/*
 * Writes small settings files into a scratch folder and compares what profile_file::ReadString
 * finds for a section and key with the expected text. The fixture holds one file path; a test puts
 * bytes there and then reads them back through the file layer. A lookup that finds nothing returns
 * the marker Default, so a key that is missing can be told from one whose value is empty.
 */
#include "ProfileFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_view_literals;

constexpr std::string_view Default = "<default>";

struct ReadCase
{
    std::string_view section;
    std::string_view key;
    std::string_view expected;
};

class ProfileRead : public ::testing::Test
{
protected:
    // Takes whatever stands at file_ at that moment, so a test writes the file first unless it
    // wants the answer for a missing one.
    std::string Read(std::string_view section, std::string_view key) const
    {
        return profile_file::ReadString(ToQString(file_), section, key, Default);
    }

    void CheckAll(std::string_view text, std::initializer_list<ReadCase> cases)
    {
        WriteBytes(file_, text);
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << "[" << c.section << "] " << c.key);
            EXPECT_EQ(Read(c.section, c.key), c.expected);
        }
    }

    ProgramIn program_{"/"};
    ScratchDir dir_;
    // Built from dir_, so it has to stay declared below it.
    std::filesystem::path file_ = dir_ / "Qm.Ini";
};

// Nothing and Empty expect an empty text, not Default: the key is there. Sound stands only in
// [Other], so [Qm] must not find it.
TEST_F(ProfileRead, FindsKeysWithoutRegardToCaseBlanksAndQuotes)
{
    CheckAll("; Video=9\n"
             "[Other]\n"
             "Video=1\n"
             "Sound=2\n"
             "\n"
             " \t[ \tqM\t ]  \n"
             "\t VIDEO \t=\t 4 \t\n"
             "Padded=\"  inside  \"\n"
             "Single='abc'\n"
             "Mixed=\"abc'\n"
             "Open=\"abc\n"
             "Lone=\"\n"
             "Nothing=\"\"\n"
             "Empty=\n"
             "Equation=a = b\n"
             ";Quality=3\n"
             "  ; Mute=1\n"
             "[Qm]\n"
             "Video=8\n"
             "MouseSpeed=9\n",
             {
                 {"Qm", "Video", "4"},
                 {"QM", "video", "4"},
                 {"qm", "vIdEo", "4"},
                 {"Other", "video", "1"},
                 {"Qm", "Padded", "  inside  "},
                 {"Qm", "Single", "abc"},
                 {"Qm", "Mixed", "\"abc'"},
                 {"Qm", "Open", "\"abc"},
                 {"Qm", "Lone", "\""},
                 {"Qm", "Nothing", ""},
                 {"Qm", "Empty", ""},
                 {"Qm", "Equation", "a = b"},
                 // Keys of other sections, comments and later sections of the
                 // same name do not count.
                 {"Qm", "Sound", Default},
                 {"Qm", "Quality", Default},
                 {"Qm", "Mute", Default},
                 {"Qm", "MouseSpeed", Default},
                 {"Qm", "Missing", Default},
                 {"Missing", "Video", Default},
                 {"Q", "Video", Default},
                 {"Qm", "Vid", Default},
             });
}

// The quoted Mute in the CRLF files shows that the CR goes before the quotes are matched; with the
// CR still at the end, '1' would not be an outer pair.
TEST_F(ProfileRead, HandlesLineEndingsAndByteOrderMark)
{
    const struct
    {
        std::string_view name;
        std::string_view text;
    } files[] = {
        {"CRLF", "[Other]\r\nA=1\r\n[Qm]\r\nVideo=4\r\nMute='1'\r\n"},
        {"no final newline", "[Qm]\nMute='1'\nVideo=4"},
        {"byte order mark, then a comment", "\xEF\xBB\xBF; top\n[Qm]\nVideo=4\nMute='1'\n"},
        {"byte order mark, CRLF", "\xEF\xBB\xBF\r\n[Qm]\r\nVideo=4\r\nMute='1'\r\n"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        WriteBytes(file_, f.text);
        EXPECT_EQ(Read("Qm", "Video"), "4");
        EXPECT_EQ(Read("Qm", "Mute"), "1");
    }

    // A UTF-8 byte order mark is part of the first line: a header right
    // after it is no header.
    WriteBytes(file_, "\xEF\xBB\xBF[Qm]\nVideo=4\nMute='1'\n");
    EXPECT_EQ(Read("Qm", "Video"), Default);
    EXPECT_EQ(Read("Qm", "Mute"), Default);
}

TEST_F(ProfileRead, CutsLongValuesToTheBuffer)
{
    // One place of the buffer holds no text: a value of room characters comes back whole, and one
    // of room + 1 loses its last.
    const std::size_t room = profile_file::DefaultBufferSize - 1;
    const struct
    {
        std::string value;
        std::string expected;
    } cases[] = {
        {std::string(room, 'a'), std::string(room, 'a')},
        {std::string(room + 1, 'b'), std::string(room, 'b')},
        {std::string(3000, 'c') + "d", std::string(room, 'c')},
        {'"' + std::string(room + 5, 'e') + '"', std::string(room, 'e')},
    };
    // In the quoted case the quotes go before the cut. Cutting first would leave the opening quote
    // and room - 1 letters. After shows that the rest of a long line is not taken for a line of
    // its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value of " << c.value.size() << " characters");
        WriteBytes(file_, "[Qm]\nLong=" + c.value + "\nAfter=1\n");
        EXPECT_EQ(Read("Qm", "Long"), c.expected);
        EXPECT_EQ(Read("Qm", "After"), "1");
    }
}

TEST_F(ProfileRead, GivesTheDefaultWhenThereIsNoFile)
{
    EXPECT_EQ(Read("Qm", "Video"), Default);

    // From here on a folder stands at file_, so the read without any file has to come first.
    std::filesystem::create_directory(file_);
    EXPECT_EQ(Read("Qm", "Video"), Default);

    const std::filesystem::path inMissingDir = dir_ / "missing" / "Qm.Ini";
    EXPECT_EQ(profile_file::ReadString(ToQString(inMissingDir), "Qm", "Video", "3"), "3");
}

// The bytes FF FE stand inside a value here, not at the start of the file, and come back
// unchanged.
TEST_F(ProfileRead, KeepsBytesThatAreNotAscii)
{
    CheckAll("[Qm]\nName=Gr\xC3\xBC\xC3\x9F \xFF\xFE end\nAfter=\x80\n"sv,
             {{"Qm", "Name", "Gr\xC3\xBC\xC3\x9F \xFF\xFE end"}, {"Qm", "After", "\x80"}});
}

} // namespace
