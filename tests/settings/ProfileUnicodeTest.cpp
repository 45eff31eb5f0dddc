// UTF-16 settings files through the file engine: a UTF-16LE file is read and
// written as UTF-16LE; a UTF-16BE file, which the game cannot read, gives the
// defaults and is never written to.

#include "IniFile.h"
#include "ProfileFile.h"
#include "SettingsFile.h"
#include "SettingsValues.h"
#include "TestFiles.h"
#include "Utf16Bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace settings_values;

// Puts whole UTF-16 files through TIniFile and profile_file and compares what is left on disk byte
// for byte. Each test writes its starting bytes to Qm.Ini in a scratch folder, reads or saves,
// then loads the raw bytes again. Save goes through TIniFile and writes a full set of values,
// while a Session call writes a single key. The members are built in the order they are declared,
// so dir_ has to stay above file_, whose path comes from it.
class ProfileUnicode : public ::testing::Test
{
protected:
    QString FileName() const { return ToQString(file_); }

    // Saves as the dialog does.
    void Save(std::int32_t video, bool mute, std::int32_t mouseSpeed)
    {
        TIniFile ini(FileName());
        Values values = Defaults(mouseSpeed);
        At(values, KeyVideo) = video;
        At(values, KeyMute) = mute ? 1 : 0;
        // The other values start from Defaults, so this one is read from the file first; otherwise
        // a save would put the default over the player's own number.
        At(values, KeyTypeMixing) = ini.ReadInteger(Section, KeyTypeMixing, DefaultTypeMixing);
        WriteAll(ini, values);
    }

    ProgramIn program_{"/"};
    ScratchDir dir_;
    std::filesystem::path file_ = dir_ / "Qm.Ini";
};

TEST_F(ProfileUnicode, Utf16LeFileIsReadAndWrittenInUtf16Le)
{
    WriteBytes(file_,
               Utf16LeFile(u"; M\u00fcller's settings\r\n[Qm]\r\nVideo=1\r\nTypeMixing=$20\r\n"
                           u"\r\n[Game]\r\nName=\u00c9l\u00e8ve \U0001F600\r\n"));
    const TIniFile ini(FileName());
    EXPECT_EQ(ini.ReadInteger(Section, KeyVideo, 3), 1);
    // The $ marks a hexadecimal number: $20 is 32, which differs from the fallback 16.
    EXPECT_EQ(ini.ReadInteger(Section, KeyTypeMixing, 16), 32);
    EXPECT_EQ(profile_file::ReadString(FileName(), "Game", "Name", ""),
              "\xC3\x89l\xC3\xA8ve \xF0\x9F\x98\x80");

    Save(2, true, 7);

    // Video and TypeMixing change where they stand, the latter now in decimal. The three missing
    // keys follow the last key of [Qm], before the blank line.
    EXPECT_EQ(ReadBytes(file_),
              Utf16LeFile(u"; M\u00fcller's settings\r\n[Qm]\r\nVideo=2\r\nTypeMixing=32\r\nQuality=0\r\n"
                          u"Mute=1\r\nMouseSpeed=7\r\n\r\n[Game]\r\nName=\u00c9l\u00e8ve \U0001F600\r\n"));
    EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
}

TEST_F(ProfileUnicode, Utf16LeFileGainsASectionInItsOwnStyle)
{
    WriteBytes(file_, Utf16LeFile(u"[Game]\nLevel=7"));

    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Qm", "Video", "5"));
    ASSERT_TRUE(profile_file::Session(FileName()).WriteString("Game", "Title", "\xE2\x82\xAC 1"));

    // Bare LF is kept, and Level=7 gets the line end it lacked before [Qm] is added.
    EXPECT_EQ(ReadBytes(file_), Utf16LeFile(u"[Game]\nLevel=7\nTitle=\u20ac 1\n[Qm]\nVideo=5\n"));
}

TEST_F(ProfileUnicode, Utf16BeFileGivesTheDefaultsAndFailsTheSave)
{
    const std::string before = Utf16BeFile(u"[Qm]\r\nVideo=1\r\nMute=1\r\nMouseSpeed=9\r\n");
    WriteBytes(file_, before);
    const TIniFile ini(FileName());
    // Each fallback differs from the value in the file, so a successful read would show.
    EXPECT_EQ(ini.ReadInteger(Section, KeyVideo, 3), 3);
    EXPECT_FALSE(ini.ReadBool(Section, KeyMute, false));
    EXPECT_EQ(ini.ReadInteger(Section, KeyMouseSpeed, 5), 5);

    try {
        Save(1, true, 9);
        ADD_FAILURE() << "saving into a UTF-16BE file did not fail";
    } catch (const EIniFileException& e) {
        EXPECT_EQ(e.Message(), "Unable to write to " + FileName());
    }

    EXPECT_EQ(ReadBytes(file_), before);
    EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
}

} // namespace
