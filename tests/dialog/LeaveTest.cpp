// Leaving the dialog without saving, and the keys that press its buttons.

#include "DialogTest.h"

#include <QFileInfo>
#include <QTest>

#include <functional>

namespace {

// ---------------------------------------------------------------------------
// Every way out but "OK" leaves the settings file alone.

struct LeaveCase
{
    // CaseName makes this part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores only.
    const char* name;
    // Receives the running fixture, whose dialog is already open and changed. It must leave the
    // dialog closed.
    std::function<void(DialogTest&)> leave;
};

const LeaveCase LeaveCases[] = {
    {"ClickCancel", [](DialogTest& t) { DialogTest::Click(t.Cancel()); }},
    {"EscapeOnSoundOff",
     [](DialogTest& t) {
         // The focus is away from both buttons, so Esc has to find the cancel button through the
         // form.
         t.FocusOn("CheckBoxMute");
         t.Press(Qt::Key_Escape);
     }},
    {"EscapeOnOk",
     [](DialogTest& t) {
         // Esc must cancel even here, and not press the focused "OK".
         t.FocusOn("ButtonSaveExit");
         t.Press(Qt::Key_Escape);
     }},
    {"CloseBox", [](DialogTest& t) { EXPECT_TRUE(t.form_->close()); }},
    {"ReturnOnCancel",
     [](DialogTest& t) {
         // The focused button takes Return ahead of the default button "OK"; otherwise this case
         // would save.
         t.FocusOn("ButtonCancelExit");
         t.Press(Qt::Key_Return);
     }},
    {"SpaceOnCancel",
     [](DialogTest& t) {
         t.FocusOn("ButtonCancelExit");
         t.Press(Qt::Key_Space);
     }},
};

// Changes every setting the user can, so that any write would show.
void ChangeEverything(DialogTest& t)
{
    // The values differ from what either test loads: video item 3 without a file or 4 from the
    // stored one, and mouse speed 5. Mute is flipped instead of set, because it starts off in one
    // test and on in the other.
    t.Video().setItemIndex(0);
    t.Mute().setChecked(!t.Mute().Checked());
    t.MouseSpeed().setPosition(9);
}

class LeaveTest : public DialogTest, public ::testing::WithParamInterface<LeaveCase>
{};

TEST_P(LeaveTest, MissingFileStaysMissing)
{
    Open();
    ChangeEverything(*this);
    GetParam().leave(*this);

    EXPECT_FALSE(IsOpen());
    // The folder is still there, so the file is missing because nothing was written and not
    // because it had nowhere to go.
    EXPECT_TRUE(QFileInfo(DataDir()).isDir());
    EXPECT_FALSE(QFileInfo::exists(IniPath()));
}

TEST_P(LeaveTest, ExistingFileStaysAsItWas)
{
    // The comment line, the bare LF ends and the absent keys set this text apart from the layout
    // QmFile builds.
    const QByteArray stored("; Quellmoor\n[Qm]\nVideo=4\nMute=1\n");
    WriteIni(stored);
    // WriteIni dates the file in 2001, so even a rewrite with the same bytes would show as a newer
    // time. It is read before Open, so that a write while loading would show too.
    const QDateTime modified = IniModified();
    Open();
    ChangeEverything(*this);
    GetParam().leave(*this);

    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), stored);
    EXPECT_EQ(IniModified(), modified);
}

INSTANTIATE_TEST_SUITE_P(Dialog, LeaveTest, ::testing::ValuesIn(LeaveCases), CaseName());

// ---------------------------------------------------------------------------
// Enter presses the focused button, or "OK" when the focus is elsewhere;
// Space presses the focused button; with Shift, Ctrl or Alt held, Enter and
// Esc do nothing.

enum class Outcome { Saved, Cancelled, StaysOpen };

struct KeyCase
{
    const char* name;
    // A name for FocusOn; "RadioGroupVideo" leads to the selected item, since the group does not
    // take the focus itself.
    const char* focus;
    Qt::Key key;
    // KeypadModifier only tells where Enter was pressed, as a real keypad reports it, and must not
    // count as a held key the way Shift, Ctrl and Alt do.
    Qt::KeyboardModifiers modifiers;
    Outcome outcome;
};

const KeyCase KeyCases[] = {
    {"ReturnOnSoundOff", "CheckBoxMute", Qt::Key_Return, Qt::NoModifier, Outcome::Saved},
    {"KeypadEnterOnSoundOff", "CheckBoxMute", Qt::Key_Enter, Qt::KeypadModifier, Outcome::Saved},
    {"ReturnOnSlider", "TrackBarMouseSpeed", Qt::Key_Return, Qt::NoModifier, Outcome::Saved},
    {"ReturnOnVideoItem", "RadioGroupVideo", Qt::Key_Return, Qt::NoModifier, Outcome::Saved},
    {"ReturnOnOk", "ButtonSaveExit", Qt::Key_Return, Qt::NoModifier, Outcome::Saved},
    {"SpaceOnOk", "ButtonSaveExit", Qt::Key_Space, Qt::NoModifier, Outcome::Saved},
    {"KeypadEnterOnCancel", "ButtonCancelExit", Qt::Key_Enter, Qt::KeypadModifier, Outcome::Cancelled},
    {"ShiftReturn", "CheckBoxMute", Qt::Key_Return, Qt::ShiftModifier, Outcome::StaysOpen},
    {"CtrlReturn", "CheckBoxMute", Qt::Key_Return, Qt::ControlModifier, Outcome::StaysOpen},
    {"AltReturn", "CheckBoxMute", Qt::Key_Return, Qt::AltModifier, Outcome::StaysOpen},
    {"CtrlReturnOnOk", "ButtonSaveExit", Qt::Key_Return, Qt::ControlModifier, Outcome::StaysOpen},
    {"ShiftEscape", "CheckBoxMute", Qt::Key_Escape, Qt::ShiftModifier, Outcome::StaysOpen},
    {"CtrlEscape", "CheckBoxMute", Qt::Key_Escape, Qt::ControlModifier, Outcome::StaysOpen},
    {"AltEscape", "CheckBoxMute", Qt::Key_Escape, Qt::AltModifier, Outcome::StaysOpen},
};

class KeyTest : public DialogTest, public ::testing::WithParamInterface<KeyCase>
{};

TEST_P(KeyTest, PressesTheRightButtonOrNone)
{
    const KeyCase& row = GetParam();
    Open();
    const Shown before = ShownNow();
    FocusOn(row.focus);
    // Without a focused control Press would send the key to the form, and the row could pass
    // without testing the control it names.
    ASSERT_NE(Focused(), nullptr);
    Press(row.key, row.modifiers);

    // Neither moving the focus nor the key may change a setting; Return on a video item, for one,
    // must not select anything. The controls can still be read after closing, because form_ owns
    // the dialog until TearDown.
    EXPECT_EQ(ShownNow(), before);
    switch (row.outcome) {
    case Outcome::Saved:
        EXPECT_FALSE(IsOpen());
        // No file existed before, so the result is exactly the five keys with the values shown at
        // opening.
        EXPECT_EQ(ReadIni(), QmFileFor(before));
        break;
    case Outcome::Cancelled:
        EXPECT_FALSE(IsOpen());
        EXPECT_FALSE(QFileInfo::exists(IniPath()));
        break;
    case Outcome::StaysOpen:
        EXPECT_TRUE(IsOpen());
        // A save that failed to close the dialog would be caught here.
        EXPECT_FALSE(QFileInfo::exists(IniPath()));
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Dialog, KeyTest, ::testing::ValuesIn(KeyCases), CaseName());

// Esc presses a form's cancel button and does nothing else: a form without
// one stays open (a plain dialog would close itself as rejected).
TEST(FormKeys, EscapeWithoutCancelButtonKeepsTheFormOpen)
{
    TForm form;
    // Declared after the form, the button is destroyed first and takes itself off the form's
    // children, so the form does not delete it a second time.
    TButton ok(&form);
    ok.setDefault(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    // Sent to the form itself, so no button handles the key before the form does.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
}

} // namespace
