// A settings file that cannot be written: the error box, and a dialog that
// stays open as it was and still answers "OK" and "Cancel".

#include "DialogTest.h"
#include "TApplication.h"

#include <QFileInfo>

#include <stdexcept>

namespace {

// A folder name with markup is shown as it is, not as rich text.
TEST(ErrorBox, ShowsMarkupInThePathAsPlainText)
{
    // The path holds tags and an entity, so rich text would drop or decode characters that belong
    // to the folder's name.
    const QString message =
        QStringLiteral("Unable to write to /games/My <b>Games<br>Quellmoor &amp; co/data/Qm.Ini");
    MessageBoxAnswerer answerer;
    Application->ShowException(std::runtime_error(message.toStdString()));
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes().front().text, message + QLatin1Char('.'));
    // A label returns its text unchanged whatever its format, so equal text proves little by
    // itself; the format shows that the tags are not interpreted.
    EXPECT_EQ(answerer.Boxes().front().labelFormat, Qt::PlainText);
}

class WriteErrorTest : public DialogTest
{
protected:
    // Presses "OK" and expects the one error box about the settings file.
    void OkFails()
    {
        MessageBoxAnswerer answerer;
        Click(Ok());
        const std::vector<SeenBox>& boxes = answerer.Boxes();
        // ASSERT_EQ leaves only this helper, not the test that called it; it stops here so that
        // front() is not called on an empty list.
        ASSERT_EQ(boxes.size(), 1u);
        const SeenBox& box = boxes.front();
        EXPECT_EQ(box.title, QStringLiteral("Qm Setup"));
        EXPECT_EQ(box.text,
                  QStringLiteral("Unable to write to ") + ExeDir() + QStringLiteral("data/Qm.Ini."));
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        EXPECT_EQ(box.buttonCount, 1);
        EXPECT_TRUE(box.answeredByOk);
    }
};

TEST_F(WriteErrorTest, NoDataDirectoryKeepsTheDialogUntilOkCanSave)
{
    RemoveDataDir();
    Open();
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    ASSERT_EQ(ShownNow(), (Shown{3, true, false, 5}));
    Click(VideoItem(1));
    Click(Mute());
    FocusOn("TrackBarMouseSpeed");
    Press(Qt::Key_Left);
    const Shown chosen = ShownNow();
    ASSERT_EQ(chosen, (Shown{1, true, true, 4}));

    OkFails();
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(ShownNow(), chosen);
    EXPECT_FALSE(QFileInfo::exists(DataDir()));

    MakeDataDir();
    // A new answerer, so the empty list below speaks for this press alone, made in the same dialog
    // without choosing anything again.
    MessageBoxAnswerer answerer;
    Click(Ok());
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), QmFileFor(chosen));
}

TEST_F(WriteErrorTest, ReadOnlyFileStaysUntouchedAndCancelCloses)
{
    // In the order Video, Quality, Mute, TypeMixing, MouseSpeed: Quality 1 shows as false, and the
    // 7 has no place in Shown.
    const QByteArray stored = QmFile("2", "1", "0", "7", "6");
    WriteIni(stored);
    MakeIniReadOnly();
    const QDateTime modified = IniModified();
    Open();
    ASSERT_EQ(ShownNow(), (Shown{2, false, false, 6}));
    Click(VideoItem(4));
    const Shown chosen = ShownNow();
    ASSERT_EQ(chosen.video, 4);

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(::testing::Message() << "OK pressed " << attempt << " time(s)");
        OkFails();
        EXPECT_TRUE(IsOpen());
        EXPECT_EQ(ShownNow(), chosen);
        EXPECT_EQ(ReadIni(), stored);
        // Rewriting the same bytes would pass the check above but move the time, so both are
        // compared.
        EXPECT_EQ(IniModified(), modified);
    }

    Click(Cancel());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), stored);
    EXPECT_EQ(IniModified(), modified);
}

} // namespace
