#pragma once

#include "ProgramFolder.h"
#include "Setform.h"
#include "TButton.h"
#include "TCheckBox.h"
#include "TRadioGroup.h"
#include "TTrackBar.h"
#include "TestFiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QMessageBox>
#include <QRadioButton>
#include <QRect>
#include <QSize>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Names every case of a table of cases after the row's `name`.
struct CaseName
{
    template <class TestInfo>
    std::string operator()(const TestInfo& tested) const
    {
        return tested.param.name;
    }
};

// The five settings as the dialog shows them: the selected video item, the
// two check boxes and the slider.
struct Shown
{
    int video = 0;
    bool quality = false;
    bool mute = false;
    int mouseSpeed = 0;

    bool operator==(const Shown&) const = default;
};
void PrintTo(const Shown& shown, std::ostream* out);

// Readable failure messages for the Qt values the tests compare.
QT_BEGIN_NAMESPACE
void PrintTo(const QByteArray& bytes, std::ostream* out);
void PrintTo(const QString& text, std::ostream* out);
void PrintTo(const QRect& rect, std::ostream* out);
void PrintTo(const QSize& size, std::ostream* out);
QT_END_NAMESPACE

// A settings file holding only the [Qm] section with the five keys in the
// order the dialog writes them, CRLF line endings.
QByteArray QmFile(const char* video, const char* quality, const char* mute, const char* typeMixing,
                  const char* mouseSpeed);
// The file "OK" writes, into a missing file, for what the dialog shows.
QByteArray QmFileFor(const Shown& shown, int typeMixing = 16);

// The dialog's program directory, ending in "/": where the program finds
// itself, which each test moves to a scratch folder of its own; the settings
// file is <ExeDir>data/Qm.Ini.
QString ExeDir();
QString DataDir();
QString IniPath();

// One message box as it was shown.
struct SeenBox
{
    QString title;
    QString text;
    Qt::TextFormat labelFormat = Qt::AutoText; // how the label showing the text reads it
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    qsizetype buttonCount = 0;
    bool answeredByOk = false; // closed by a click on its OK button
};

// While it exists, answers every modal message box: notes what the box
// shows and clicks its OK button, so that the call that opened the box
// returns.
class MessageBoxAnswerer
{
public:
    MessageBoxAnswerer();

    const std::vector<SeenBox>& Boxes() const { return boxes_; }

private:
    void Poll();

    QTimer timer_;
    std::vector<SeenBox> boxes_;
};

// Each test gives the program a scratch folder of its own with an empty
// data directory, puts there what it needs, then opens a fresh dialog, which
// loads it. Tests do not share a folder, so they may run side by side.
class DialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    ScratchDir programFolder_{"Quellmoor"};
    ProgramIn program_{programFolder_.Path()};

public: // the rows of a table of cases drive the dialog through these
    // The settings file, written with a fixed modification time long past.
    static void WriteIni(const QByteArray& text);
    static std::optional<QByteArray> ReadIni();
    static QDateTime IniModified();
    static void MakeIniReadOnly();
    static void MakeDataDir();
    static void RemoveDataDir();

    // Creates the dialog, as the program does, and shows it.
    TFormSetup& Open();

    template <class Control>
    Control& Get(const char* name) const
    {
        auto* control = form_->findChild<Control*>(QString::fromLatin1(name));
        if (control == nullptr) throw std::runtime_error(std::string("No control ") + name);
        return *control;
    }
    TRadioGroup& Video() const { return Get<TRadioGroup>("RadioGroupVideo"); }
    TCheckBox& Quality() const { return Get<TCheckBox>("CheckBoxQuality"); }
    TCheckBox& Mute() const { return Get<TCheckBox>("CheckBoxMute"); }
    TTrackBar& MouseSpeed() const { return Get<TTrackBar>("TrackBarMouseSpeed"); }
    TButton& Ok() const { return Get<TButton>("ButtonSaveExit"); }
    TButton& Cancel() const { return Get<TButton>("ButtonCancelExit"); }
    QRadioButton& VideoItem(int index) const;

    Shown ShownNow() const;
    bool IsOpen() const { return form_->isVisible(); }
    // The control of the dialog that has the keyboard focus, or none.
    QWidget* Focused() const { return form_->focusWidget(); }

    // A key pressed and released with the focus where it is.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Gives the keyboard focus to a control; for the video group, to its
    // selected item (the first one when none is selected).
    void FocusOn(const char* name);
    // A left click on a button, or on the box of a check box or radio button.
    static void Click(QWidget& control);

    std::unique_ptr<TFormSetup> form_;
};
