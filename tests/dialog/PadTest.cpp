// The dialog with a game controller alone: SDL's virtual pads stand in for
// a real one (VirtualPad.h), read through the program's own pad module.
// The table drives every control with every input; the tests after it cover
// what a table cannot: repeat, a pad connected or removed while the dialog
// is open, no pad, no module, the keyboard and mouse afterwards, a lock
// wait, the focus mark, keys that echo the pad and the error box. That
// screen readers hear of the pad's focus changes is shown on the real
// program (tests/accessibility): on Qt's offscreen platform, Qt tells no
// assistive technology anything.

#include "DialogTest.h"
#include "FocusMark.h"
#include "PadDriver.h"
#include "TApplication.h"
#include "VirtualPad.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

// One input on the pad: a button pressed and let go, or the left stick
// pushed and let go.
enum class In {
    Up,
    Down,
    Left,
    Right,
    A,
    B,
    Start,
    LeftShoulder,
    RightShoulder,
    StickRight,
    StickDown,
    StickNudge
};

// Long enough for the pad's poll (a frame) and the dialog's answer.
constexpr int Settle = 80; // ms

class PadTest : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    }

    void TearDown() override
    {
        driver_.reset();
        pad_.reset();
        SDL_Quit();
        DialogTest::TearDown();
    }

    // The player starts Setup with the pad in hand.
    void OpenWithPad()
    {
        pad_ = std::make_unique<VirtualPad>();
        ASSERT_TRUE(pad_->Attached()) << SDL_GetError();
        OpenDialog();
        StartPad();
    }

    void OpenDialog()
    {
        Open();
        form_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    }

    void StartPad()
    {
        driver_ = PadDriver::Start(*form_, QM_PAD_MODULE_FILE);
        ASSERT_NE(driver_, nullptr);
        QTest::qWait(Settle);
    }

    void Hold(SDL_GameControllerButton button, bool down)
    {
        pad_->Set(button, down);
        QTest::qWait(Settle);
    }

    void Give(In input)
    {
        switch (input) {
        case In::StickRight: return Push(SDL_CONTROLLER_AXIS_LEFTX, 30000);
        case In::StickDown: return Push(SDL_CONTROLLER_AXIS_LEFTY, 30000);
        case In::StickNudge: return Push(SDL_CONTROLLER_AXIS_LEFTX, 10000);
        default: break;
        }
        const SDL_GameControllerButton button = ButtonOf(input);
        Hold(button, true);
        if (form_->isVisible())
            Hold(button, false);
        else
            pad_->Set(button, false);
    }

    static SDL_GameControllerButton ButtonOf(In input)
    {
        switch (input) {
        case In::Up: return SDL_CONTROLLER_BUTTON_DPAD_UP;
        case In::Down: return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
        case In::Left: return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
        case In::Right: return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
        case In::A: return SDL_CONTROLLER_BUTTON_A;
        case In::B: return SDL_CONTROLLER_BUTTON_B;
        case In::Start: return SDL_CONTROLLER_BUTTON_START;
        case In::LeftShoulder: return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
        default: return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
        }
    }

    void Push(SDL_GameControllerAxis axis, int value)
    {
        pad_->Stick(axis, value);
        QTest::qWait(Settle);
        pad_->Stick(axis, 0);
        QTest::qWait(Settle);
    }

    // The control a row names: a control's object name, or "video N" for the
    // Nth video mode.
    QWidget* Named(const std::string& name) const
    {
        if (name.rfind("video ", 0) == 0) return &VideoItem(std::stoi(name.substr(6)));
        return &Get<QWidget>(name.c_str());
    }

    QImage Look() const { return form_->grab().toImage(); }

    std::unique_ptr<VirtualPad> pad_;
    std::unique_ptr<PadDriver> driver_;
};

// Where the focus ends, or that the dialog closed (and whether it saved).
enum class End { Open, Saved, Discarded };

struct PadRow
{
    const char* name;
    const char* from; // where the focus starts
    int video;        // the stored video mode, and the one selected at the start
    std::vector<In> inputs;
    End end;
    const char* to; // where the focus ends, for a dialog that stays open
    int videoAfter;
    int speedAfter;
    bool muteAfter;
};

class PadTable : public PadTest, public ::testing::WithParamInterface<PadRow>
{};

constexpr const char* Slider = "TrackBarMouseSpeed";
constexpr const char* SoundOff = "CheckBoxMute";
constexpr const char* Ok = "ButtonSaveExit";
constexpr const char* Cancel = "ButtonCancelExit";

TEST_P(PadTable, DrivesTheDialog)
{
    const PadRow& row = GetParam();
    WriteIni(QmFile(std::to_string(row.video).c_str(), "0", "0", "16", "5"));
    const std::optional<QByteArray> stored = ReadIni();
    OpenWithPad();
    const std::string from = row.from;
    FocusOn(from.rfind("video ", 0) == 0 ? "RadioGroupVideo" : row.from);
    ASSERT_EQ(Focused(), Named(from));

    for (const In input : row.inputs) Give(input);

    const Shown expected{row.videoAfter, true, row.muteAfter, row.speedAfter};
    switch (row.end) {
    case End::Open:
        ASSERT_TRUE(IsOpen());
        EXPECT_EQ(Focused(), Named(row.to));
        EXPECT_EQ(ShownNow(), expected);
        EXPECT_EQ(ReadIni(), stored);
        break;
    case End::Saved:
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(ReadIni(), QmFileFor(expected));
        break;
    case End::Discarded:
        EXPECT_FALSE(IsOpen());
        EXPECT_EQ(ReadIni(), stored);
        break;
    }
    EXPECT_NE(Focused(), &Quality());
}

// The video modes: 0 320x200 above 1 320x240, 2 640x400 above 3 640x480, 4
// 800x600 above 5 1024x768. Below them the slider (design position 5), then
// "Sound off", then "OK" beside "Cancel".
const PadRow PadRows[] = {
    {"UpSelectsTheModeAbove", "video 3", 3, {In::Up}, End::Open, "video 2", 2, 5, false},
    {"DownSelectsTheModeBelow", "video 2", 2, {In::Down}, End::Open, "video 3", 3, 5, false},
    {"LeftSelectsTheModeBeside", "video 3", 3, {In::Left}, End::Open, "video 1", 1, 5, false},
    {"RightSelectsTheModeBeside", "video 3", 3, {In::Right}, End::Open, "video 5", 5, 5, false},
    {"UpFromTheTopRowStays", "video 2", 2, {In::Up}, End::Open, "video 2", 2, 5, false},
    {"LeftFromTheFirstColumnStays", "video 0", 0, {In::Left}, End::Open, "video 0", 0, 5, false},
    {"RightFromTheLastColumnStays", "video 4", 4, {In::Right}, End::Open, "video 4", 4, 5, false},
    {"DownFromTheLowerRowGoesToTheSlider", "video 3", 3, {In::Down}, End::Open, Slider, 3, 5, false},
    {"RightMovesTheSliderBy1", Slider, 3, {In::Right}, End::Open, Slider, 3, 6, false},
    {"LeftMovesTheSliderBy1", Slider, 3, {In::Left}, End::Open, Slider, 3, 4, false},
    {"UpFromTheSliderGoesToTheSelectedMode", Slider, 5, {In::Up}, End::Open, "video 5", 5, 5, false},
    {"DownFromTheSliderGoesToSoundOff", Slider, 3, {In::Down}, End::Open, SoundOff, 3, 5, false},
    {"UpFromSoundOffGoesToTheSlider", SoundOff, 3, {In::Up}, End::Open, Slider, 3, 5, false},
    {"DownFromSoundOffGoesToOk", SoundOff, 3, {In::Down}, End::Open, Ok, 3, 5, false},
    {"LeftFromSoundOffNeverReachesHighQuality", SoundOff, 3, {In::Left}, End::Open, SoundOff, 3, 5, false},
    {"RightFromOkGoesToCancel", Ok, 3, {In::Right}, End::Open, Cancel, 3, 5, false},
    {"LeftFromCancelGoesToOk", Cancel, 3, {In::Left}, End::Open, Ok, 3, 5, false},
    {"UpFromCancelGoesToSoundOff", Cancel, 3, {In::Up}, End::Open, SoundOff, 3, 5, false},
    {"DownFromOkStays", Ok, 3, {In::Down}, End::Open, Ok, 3, 5, false},
    {"DownAllTheWayFromTheModesToOk",
     "video 3",
     3,
     {In::Down, In::Down, In::Down},
     End::Open,
     Ok,
     3,
     5,
     false},
    {"UpAllTheWayFromOkToTheModes", Ok, 1, {In::Up, In::Up, In::Up}, End::Open, "video 1", 1, 5, false},
    {"ATogglesSoundOff", SoundOff, 3, {In::A}, End::Open, SoundOff, 3, 5, true},
    {"ATwiceTogglesItBack", SoundOff, 3, {In::A, In::A}, End::Open, SoundOff, 3, 5, false},
    {"AOnAModeDoesNothing", "video 3", 3, {In::A}, End::Open, "video 3", 3, 5, false},
    {"AOnTheSliderDoesNothing", Slider, 3, {In::A}, End::Open, Slider, 3, 5, false},
    {"TheRightShoulderMovesTheSliderBy2", Slider, 3, {In::RightShoulder}, End::Open, Slider, 3, 7, false},
    {"TheLeftShoulderMovesTheSliderBy2", Slider, 3, {In::LeftShoulder}, End::Open, Slider, 3, 3, false},
    {"AShoulderElsewhereDoesNothing", SoundOff, 3, {In::RightShoulder}, End::Open, SoundOff, 3, 5, false},
    {"TheStickMovesTheSlider", Slider, 3, {In::StickRight}, End::Open, Slider, 3, 6, false},
    {"TheStickMovesTheFocus", Slider, 3, {In::StickDown}, End::Open, SoundOff, 3, 5, false},
    {"TheStickInsideItsDeadZoneDoesNothing", Slider, 3, {In::StickNudge}, End::Open, Slider, 3, 5, false},
    {"AOnOkSavesAndCloses", Ok, 3, {In::A}, End::Saved, "", 3, 5, false},
    {"AOnCancelClosesWithoutSaving", Cancel, 3, {In::A}, End::Discarded, "", 3, 5, false},
    {"BClosesWithoutSavingWhereverTheFocus", Slider, 3, {In::Right, In::B}, End::Discarded, "", 3, 6, false},
    {"StartSavesWhereverTheFocus",
     SoundOff,
     2,
     {In::A, In::Up, In::Right, In::Start},
     End::Saved,
     "",
     2,
     6,
     true},
};
INSTANTIATE_TEST_SUITE_P(Pad, PadTable, ::testing::ValuesIn(PadRows), CaseName());

// A held direction repeats as a held key does, after a pause; letting go
// stops it.
TEST_F(PadTest, AHeldDirectionRepeatsUntilReleased)
{
    OpenWithPad();
    FocusOn(Slider);
    MouseSpeed().setPosition(0);
    pad_->Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    QTest::qWait(200);
    EXPECT_EQ(MouseSpeed().Position(), 1) << "repeated before the pause";
    QTest::qWait(900);
    pad_->Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    QTest::qWait(Settle);
    const int released = MouseSpeed().Position();
    EXPECT_GE(released, 4) << "did not repeat while held";
    QTest::qWait(300);
    EXPECT_EQ(MouseSpeed().Position(), released) << "went on after release";
}

// A pad removed mid-press stops repeating and changes nothing more.
TEST_F(PadTest, APadRemovedMidPressStops)
{
    OpenWithPad();
    FocusOn(Slider);
    pad_->Set(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    QTest::qWait(Settle);
    EXPECT_EQ(MouseSpeed().Position(), 6);
    pad_.reset();
    QTest::qWait(900);
    EXPECT_EQ(MouseSpeed().Position(), 6);
    EXPECT_TRUE(IsOpen());
}

// A pad connected while the dialog is open works at once (the pad module
// looks for new pads twice a second while none is there).
TEST_F(PadTest, APadConnectedWhileTheDialogIsOpenWorks)
{
    OpenDialog();
    StartPad();
    FocusOn(Slider);
    pad_ = std::make_unique<VirtualPad>();
    QTest::qWait(700);
    Give(In::Right);
    EXPECT_EQ(MouseSpeed().Position(), 6);
}

// Without a pad, or without the module, nothing differs and nothing is
// printed.
TEST_F(PadTest, WithoutAPadOrTheModuleNothingDiffers)
{
    OpenDialog();
    const QImage before = Look();
    const Shown shown = ShownNow();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(PadDriver::Start(*form_, "/nonexistent/libqm-pad.so"), nullptr);
    StartPad();
    QTest::qWait(600);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(ShownNow(), shown);
    EXPECT_EQ(Look(), before);
    EXPECT_EQ(form_->findChild<FocusMark*>(), nullptr);
}

// Once the pad is used, a clear mark shows the focus; after the next key,
// the dialog looks exactly as it did.
TEST_F(PadTest, TheFocusMarkShowsUntilTheNextKey)
{
    WriteIni(QmFile("2", "0", "0", "16", "5"));
    OpenWithPad();
    FocusOn("RadioGroupVideo");
    const QImage before = Look();
    Give(In::Up); // nothing lies above 640x400: only the mark changes the look
    EXPECT_NE(form_->findChild<FocusMark*>(), nullptr);
    EXPECT_NE(Look(), before);
    QTest::keyClick(form_.get(), Qt::Key_Shift);
    EXPECT_EQ(form_->findChild<FocusMark*>(), nullptr);
    EXPECT_EQ(Look(), before);
}

// After the pad, keys and the mouse work as before.
TEST_F(PadTest, KeysAndMouseWorkAsBeforeAfterThePad)
{
    OpenWithPad();
    FocusOn(Slider);
    Give(In::Down);
    ASSERT_EQ(Focused(), &Mute());
    QTest::qWait(200); // past the time a key may echo the pad
    Press(Qt::Key_Space);
    EXPECT_TRUE(Mute().Checked());
    Press(Qt::Key_Tab);
    EXPECT_EQ(Focused(), &MouseSpeed());
    Press(Qt::Key_Right);
    EXPECT_EQ(MouseSpeed().Position(), 6);
    Click(Mute());
    EXPECT_FALSE(Mute().Checked());
}

// Where something turns the pad into keys too, one press moves once,
// whichever of the two comes first; a key later on counts again.
TEST_F(PadTest, AKeyThatEchoesThePadActsOnce)
{
    OpenWithPad();
    FocusOn(Slider);
    Hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Press(Qt::Key_Right);
    Hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(MouseSpeed().Position(), 6) << "the pad, then its key";
    QTest::qWait(200);
    Press(Qt::Key_Right);
    Hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true);
    Hold(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false);
    EXPECT_EQ(MouseSpeed().Position(), 7) << "a key, then the pad";
    QTest::qWait(200);
    Press(Qt::Key_Right);
    EXPECT_EQ(MouseSpeed().Position(), 8) << "a key on its own";
}

// While a save waits for another program's lock, the pad is dropped, as the
// keys are.
TEST_F(PadTest, WhileASaveWaitsThePadIsDropped)
{
    OpenWithPad();
    FocusOn(SoundOff);
    const int other = ::open(DataDir().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    bool waited = false;
    QTimer::singleShot(50, [&] {
        waited = Application->Waiting();
        pad_->Set(SDL_CONTROLLER_BUTTON_A, true);
    });
    QTimer::singleShot(200, [&] { pad_->Set(SDL_CONTROLLER_BUTTON_A, false); });
    QTimer::singleShot(350, [&] { ::close(other); });
    const Shown chosen = ShownNow();
    MessageBoxAnswerer answerer;
    Click(Ok());
    EXPECT_TRUE(waited);
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), QmFileFor(chosen)) << "A toggled Sound off during the wait";
}

// When "OK" cannot save, the error box opens; A closes it, and the dialog
// stays open with the player's choices.
TEST_F(PadTest, AClosesTheErrorBox)
{
    WriteIni(QmFile("3", "0", "0", "16", "5"));
    MakeIniReadOnly();
    OpenWithPad();
    FocusOn(Slider);
    Give(In::Right);
    bool boxShown = false;
    QTimer::singleShot(300, [&] {
        boxShown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
        pad_->Set(SDL_CONTROLLER_BUTTON_A, true);
    });
    QTimer::singleShot(450, [&] { pad_->Set(SDL_CONTROLLER_BUTTON_A, false); });
    Give(In::Start);
    QTest::qWait(300);
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(MouseSpeed().Position(), 6);
}

} // namespace
