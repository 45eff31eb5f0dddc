/*
 * Checks how integers and booleans travel through TIniFile to the text of a settings file and
 * back. Every test starts with a fresh fixture, whose Qm.Ini does not exist until the test writes
 * it. The write tests compare the stored text or bytes; the read tests put the bytes there
 * themselves and then ask ini_. One ini_ serves a whole test while the file is replaced beneath
 * it, so values remembered from an earlier row would fail the checks.
 */
#include "IniFile.h"
#include "ProfileFile.h"
#include "SettingsFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using namespace settings_file;

class IniFileTest : public ::testing::Test
{
protected:
    std::string RawValue(const QString& key) const
    {
        // Reads past TIniFile, so a wrong number format cannot be hidden by a matching mistake in
        // its reader.
        return profile_file::ReadString(ToQString(file_), "Qm", key.toStdString(), "<missing>");
    }

    // Declaration order matters: file_ is built from dir_, and ini_ from file_.
    ProgramIn program_{"/"};
    ScratchDir dir_;
    fs::path file_ = dir_ / "Qm.Ini";
    TIniFile ini_{ToQString(file_)};
};

TEST_F(IniFileTest, WritesIntegersAndBooleansInDecimal)
{
    const struct
    {
        std::int32_t value;
        std::string_view text;
    } integers[] = {
        {-1, "-1"},
        {16, "16"},
        {0, "0"},
        {std::numeric_limits<std::int32_t>::min(), "-2147483648"},
        {std::numeric_limits<std::int32_t>::max(), "2147483647"},
    };
    for (const auto& c : integers) {
        SCOPED_TRACE(c.text);
        ini_.WriteInteger(Section, KeyTypeMixing, c.value);
        EXPECT_EQ(RawValue(KeyTypeMixing), c.text);
        // 12345 is no row's value, so a read that fell back to the default would show.
        EXPECT_EQ(ini_.ReadInteger(Section, KeyTypeMixing, 12345), c.value);
    }
    for (const bool value : {true, false}) {
        SCOPED_TRACE(value);
        ini_.WriteBool(Section, KeyMute, value);
        EXPECT_EQ(RawValue(KeyMute), value ? "1" : "0");
        EXPECT_EQ(ini_.ReadBool(Section, KeyMute, !value), value);
    }
    // Repeated writes replace a key's value instead of adding lines, so only the last of each loop
    // is left.
    EXPECT_EQ(ReadBytes(file_), "[Qm]\r\nTypeMixing=2147483647\r\nMute=0\r\n");
}

TEST_F(IniFileTest, ReadsBooleansAsNonZeroIntegers)
{
    const struct
    {
        std::string_view text;
        std::optional<bool> value; // nothing: the default
    } cases[] = {
        {"1", true},    {"0", false},  {"2", true}, {"-1", true}, {"$0", false}, {"0x10", true},
        {"  0", false}, {"'1'", true}, {"yes", {}}, {"true", {}}, {"", {}},      {"1 2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "Mute=" << c.text);
        WriteBytes(file_, "[Qm]\nMute=" + std::string(c.text) + "\n");
        // With both defaults tried, unreadable text must follow the default; a fixed false would
        // fail for "yes".
        for (const bool defaultValue : {false, true})
            EXPECT_EQ(ini_.ReadBool(Section, KeyMute, defaultValue), c.value.value_or(defaultValue));
    }
}

TEST_F(IniFileTest, FallsBackToTheDefaults)
{
    // 2147483648 is one above the 32-bit maximum and $100000000 needs 33 bits, so both give the
    // default, while $FFFFFFFF fits and reads as -1. The last row differs from every default, and
    // its MouseSpeed=0 shows that a stored zero is not taken for a missing value.
    const struct
    {
        std::optional<std::string_view> text; // nothing: no file at all
        std::int32_t video, quality, typeMixing, mouseSpeed;
        bool mute;
    } cases[] = {
        {std::nullopt, 3, 0, 16, 5, false},
        {"[Qm]\n", 3, 0, 16, 5, false},
        {"[Other]\nVideo=1\nQuality=2\nMute=1\nTypeMixing=8\nMouseSpeed=7\n", 3, 0, 16, 5, false},
        {"[Qm]\nVideo=x\nQuality=-\nMute=on\nTypeMixing=2147483648\nMouseSpeed=$100000000\n", 3, 0, 16, 5,
         false},
        {"[Qm]\nVideo=1\nQuality=2\nMute=1\nTypeMixing=$FFFFFFFF\nMouseSpeed=0\n", 1, 2, -1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? std::string(*c.text) : std::string("no file"));
        // Clears the previous row's file, which the row without a file depends on.
        fs::remove(file_);
        if (c.text) WriteBytes(file_, *c.text);
        EXPECT_EQ(ini_.ReadInteger(Section, KeyVideo, 3), c.video);
        EXPECT_EQ(ini_.ReadInteger(Section, KeyQuality, 0), c.quality);
        EXPECT_EQ(ini_.ReadBool(Section, KeyMute, false), c.mute);
        EXPECT_EQ(ini_.ReadInteger(Section, KeyTypeMixing, 16), c.typeMixing);
        EXPECT_EQ(ini_.ReadInteger(Section, KeyMouseSpeed, 5), c.mouseSpeed);
    }
}

TEST_F(IniFileTest, HexadecimalPatternIsWrittenBackInDecimal)
{
    WriteBytes(file_, "[Qm]\r\nTypeMixing=$FFFFFFFF\r\n");
    const std::int32_t value = ini_.ReadInteger(Section, KeyTypeMixing, 16);
    ASSERT_EQ(value, -1);

    ini_.WriteInteger(Section, KeyTypeMixing, value);

    EXPECT_EQ(ReadBytes(file_), "[Qm]\r\nTypeMixing=-1\r\n");
}

} // namespace
