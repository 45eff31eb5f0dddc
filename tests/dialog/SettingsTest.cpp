// What the dialog shows of the stored settings file, and what "OK" writes
// back: stored values, the user's changes, and the rest of the file.

#include "DialogTest.h"
#include "SettingsFile.h"
#include "SettingsValues.h"

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

namespace {

// What the dialog shows when nothing is stored.
constexpr Shown Defaults{3, true, false, 5};

// ---------------------------------------------------------------------------
// Stored values

// A file with all five keys stored, one of them as `text` instead of the
// value it has in every case: Video=1, Quality=1, Mute=1, TypeMixing=7,
// MouseSpeed=8.
QByteArray StoredFileWith(const char* key, const char* text)
{
    std::array<const char*, 5> values{"1", "1", "1", "7", "8"};
    for (std::size_t i = 0; i < settings_values::Keys.size(); ++i)
        if (settings_values::Keys[i] == QLatin1String(key)) values[i] = text;
    return QmFile(values[0], values[1], values[2], values[3], values[4]);
}

struct StoredValueCase
{
    const char* name;
    const char* key;
    const char* stored; // the key's text in the file
    Shown shows;
    const char* writes; // the key's text after "OK"
};

const StoredValueCase StoredValueCases[] = {
    {"AllInRange", "Video", "1", {1, false, true, 8}, "1"},
    {"VideoPastLastItem", "Video", "9", {5, false, true, 8}, "5"},
    {"VideoNegative", "Video", "-7", {-1, false, true, 8}, "-1"},
    {"VideoUnreadable", "Video", "wide", {3, false, true, 8}, "3"},
    {"QualityZeroIsHigh", "Quality", "0", {1, true, true, 8}, "0"},
    {"QualityOtherThanZeroIsLow", "Quality", "7", {1, false, true, 8}, "1"},
    {"QualityUnreadableIsHigh", "Quality", "abc", {1, true, true, 8}, "0"},
    {"MuteZero", "Mute", "0", {1, false, false, 8}, "0"},
    {"MuteOtherThanOne", "Mute", "2", {1, false, true, 8}, "1"},
    {"MuteUnreadable", "Mute", "yes", {1, false, false, 8}, "0"},
    {"MouseSpeedAboveRange", "MouseSpeed", "25", {1, false, true, 10}, "10"},
    {"MouseSpeedBelowRange", "MouseSpeed", "-3", {1, false, true, 0}, "0"},
    {"MouseSpeedUnreadable", "MouseSpeed", "fast", {1, false, true, 5}, "5"},
    {"TypeMixingHexadecimal", "TypeMixing", "0x20", {1, false, true, 8}, "32"},
    {"TypeMixingUnreadable", "TypeMixing", "loud", {1, false, true, 8}, "16"},
};

class StoredValueTest : public DialogTest, public ::testing::WithParamInterface<StoredValueCase>
{};

TEST_P(StoredValueTest, ShownThenWrittenByOk)
{
    const StoredValueCase& row = GetParam();
    WriteIni(StoredFileWith(row.key, row.stored));
    Open();
    EXPECT_EQ(ShownNow(), row.shows);

    Click(Ok());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), StoredFileWith(row.key, row.writes));
}

INSTANTIATE_TEST_SUITE_P(Dialog, StoredValueTest, ::testing::ValuesIn(StoredValueCases), CaseName());

using NoStoredFileTest = DialogTest;

// SaveSettings writes its five keys one by one, each missing key appended
// to the section: into an empty file they land in the order they were
// written, which has to be the order of the key list the tests, fuzzers and
// benchmarks save by.
TEST_F(NoStoredFileTest, ShowsDefaultsAndOkWritesTheFiveKeysInTheOrderOfTheKeyList)
{
    Open();
    EXPECT_EQ(ShownNow(), Defaults);
    EXPECT_TRUE(VideoItem(3).isChecked());
    EXPECT_EQ(VideoItem(3).text(), QStringLiteral("640x480 "));

    Click(Ok());
    EXPECT_FALSE(IsOpen());
    const std::optional<QByteArray> saved = ReadIni();
    EXPECT_EQ(saved,
              QByteArray("[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n"));
    ASSERT_TRUE(saved.has_value());
    std::vector<QString> written;
    for (const QByteArray& line : saved->split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) written.push_back(QString::fromLatin1(line.left(equals)));
    }
    EXPECT_EQ(written, std::vector<QString>(settings_values::Keys.begin(), settings_values::Keys.end()));
}

// The dialog finds its folder where the test moved the program: "OK" saves
// into the test's own folder, nothing beside the test program itself.
TEST_F(NoStoredFileTest, OkSavesInTheFolderTheProgramWasMovedTo)
{
    namespace fs = std::filesystem;
    Open();
    Click(Ok());
    EXPECT_TRUE(fs::is_regular_file(programFolder_ / "data" / "Qm.Ini"));
    EXPECT_FALSE(fs::exists(fs::read_symlink("/proc/self/exe").parent_path() / "data"));
}

// ---------------------------------------------------------------------------
// The rest of the file

struct OtherContentCase
{
    const char* name;
    const char* stored;
    Shown shows;
    const char* written;
};

const OtherContentCase OtherContentCases[] = {
    {"NoQmSection", "; Quellmoor\r\n[Game]\r\nVideo=0\r\nLevel=4\r\n\r\n[Sound]\r\nVolume=80\r\n", Defaults,
     "; Quellmoor\r\n[Game]\r\nVideo=0\r\nLevel=4\r\n\r\n[Sound]\r\nVolume=80\r\n"
     "[Qm]\r\nVideo=3\r\nQuality=0\r\nMute=0\r\nTypeMixing=16\r\nMouseSpeed=5\r\n"},
    {"QmSectionAmongOthers",
     "; Quellmoor\r\n[Game]\r\nVideo=0\r\nLevel=4\r\n\r\n"
     "[Qm]\r\nName=Player\r\nMouseSpeed=2\r\n; the video mode\r\nVideo=1\r\nExtra=yes\r\n"
     "[Sound]\r\nVolume=80",
     {1, true, false, 2},
     "; Quellmoor\r\n[Game]\r\nVideo=0\r\nLevel=4\r\n\r\n"
     "[Qm]\r\nName=Player\r\nMouseSpeed=2\r\n; the video mode\r\nVideo=1\r\nExtra=yes\r\n"
     "Quality=0\r\nMute=0\r\nTypeMixing=16\r\n"
     "[Sound]\r\nVolume=80"},
};

class OtherContentTest : public DialogTest, public ::testing::WithParamInterface<OtherContentCase>
{};

TEST_P(OtherContentTest, OkKeepsEveryOtherLine)
{
    const OtherContentCase& row = GetParam();
    WriteIni(row.stored);
    Open();
    EXPECT_EQ(ShownNow(), row.shows);

    Click(Ok());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), QByteArray(row.written));
}

INSTANTIATE_TEST_SUITE_P(Dialog, OtherContentTest, ::testing::ValuesIn(OtherContentCases), CaseName());

// ---------------------------------------------------------------------------
// The user's changes

struct ChangeCase
{
    const char* name;
    std::function<void(DialogTest&)> change;
    Shown shows;
};

const ChangeCase ChangeCases[] = {
    {"ClickLastVideoItem", [](DialogTest& t) { DialogTest::Click(t.VideoItem(5)); }, {5, true, false, 5}},
    {"ClickFirstVideoItem", [](DialogTest& t) { DialogTest::Click(t.VideoItem(0)); }, {0, true, false, 5}},
    {"ClickSoundOff", [](DialogTest& t) { DialogTest::Click(t.Mute()); }, {3, true, true, 5}},
    {"ClickSoundOffTwice",
     [](DialogTest& t) {
         DialogTest::Click(t.Mute());
         DialogTest::Click(t.Mute());
     },
     Defaults},
    {"SpaceOnSoundOff",
     [](DialogTest& t) {
         t.FocusOn("CheckBoxMute");
         t.Press(Qt::Key_Space);
     },
     {3, true, true, 5}},
    {"SliderRightTwice",
     [](DialogTest& t) {
         t.FocusOn("TrackBarMouseSpeed");
         t.Press(Qt::Key_Right);
         t.Press(Qt::Key_Right);
     },
     {3, true, false, 7}},
    {"SliderPageDown",
     [](DialogTest& t) {
         t.FocusOn("TrackBarMouseSpeed");
         t.Press(Qt::Key_PageDown);
     },
     {3, true, false, 3}},
    {"EverythingAtOnce",
     [](DialogTest& t) {
         DialogTest::Click(t.VideoItem(1));
         DialogTest::Click(t.Mute());
         t.FocusOn("TrackBarMouseSpeed");
         t.Press(Qt::Key_Left);
     },
     {1, true, true, 4}},
};

class ChangeTest : public DialogTest, public ::testing::WithParamInterface<ChangeCase>
{};

TEST_P(ChangeTest, OkWritesWhatTheUserChose)
{
    const ChangeCase& row = GetParam();
    Open();
    row.change(*this);
    EXPECT_EQ(ShownNow(), row.shows);

    Click(Ok());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), QmFileFor(row.shows));
}

INSTANTIATE_TEST_SUITE_P(Dialog, ChangeTest, ::testing::ValuesIn(ChangeCases), CaseName());

using MouseSpeedKeysTest = DialogTest;

// Right and Up raise the speed by one, Left and Down lower it; Page Up and
// Page Down by two; never past Low (0) or High (10).
TEST_F(MouseSpeedKeysTest, ArrowsStepByOnePagesByTwoWithinRange)
{
    struct Row
    {
        std::vector<Qt::Key> keys;
        int position;
    };
    const Row rows[] = {
        {{Qt::Key_Right}, 6},
        {{Qt::Key_Left}, 4},
        {{Qt::Key_Up}, 6},
        {{Qt::Key_Down}, 4},
        {{Qt::Key_PageUp}, 7},
        {{Qt::Key_PageDown}, 3},
        {std::vector<Qt::Key>(6, Qt::Key_Right), 10},
        {std::vector<Qt::Key>(6, Qt::Key_Left), 0},
        {std::vector<Qt::Key>(3, Qt::Key_PageUp), 10},
        {std::vector<Qt::Key>(3, Qt::Key_PageDown), 0},
    };
    Open();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.keys.size() << " x key " << row.keys.front());
        MouseSpeed().setPosition(5);
        FocusOn("TrackBarMouseSpeed");
        for (Qt::Key key : row.keys) Press(key);
        EXPECT_EQ(MouseSpeed().Position(), row.position);
    }
}

} // namespace
