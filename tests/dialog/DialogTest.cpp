/*
 * Drives the setup dialog by real key and mouse events and keeps its settings file in the test's
 * scratch folder. SetUp leaves an empty data directory; a test then writes the settings file if it
 * needs one, and calls Open before anything that touches form_, because the dialog loads the file
 * while it is being constructed. Results are read back from the controls or as the raw bytes of
 * the file. Message boxes are answered from a timer, since the call that opens a modal box returns
 * only once the box is closed.
 */
#include "DialogTest.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include <algorithm>

void PrintTo(const Shown& shown, std::ostream* out)
{
    *out << "{video " << shown.video << ", quality " << shown.quality << ", mute " << shown.mute
         << ", mouse speed " << shown.mouseSpeed << "}";
}

void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"';
    // Line ends are written as escapes, so that CRLF and a bare LF can be told apart in a failure
    // message.
    for (char c : bytes) {
        if (c == '\r')
            *out << "\\r";
        else if (c == '\n')
            *out << "\\n";
        else
            *out << c;
    }
    *out << '"';
}

void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

void PrintTo(const QRect& rect, std::ostream* out)
{
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

void PrintTo(const QSize& size, std::ostream* out) { *out << size.width() << "x" << size.height(); }

QByteArray QmFile(const char* video, const char* quality, const char* mute, const char* typeMixing,
                  const char* mouseSpeed)
{
    return QByteArray("[Qm]\r\n") + "Video=" + video + "\r\n" + "Quality=" + quality + "\r\n" + "Mute=" + mute
        + "\r\n" + "TypeMixing=" + typeMixing + "\r\n" + "MouseSpeed=" + mouseSpeed + "\r\n";
}

QByteArray QmFileFor(const Shown& shown, int typeMixing)
{
    // Quality is stored the other way round from its check box: checked gives 0, unchecked 1,
    // while Mute gives 1 for checked. So {5, true, false, 5} becomes Video=5, Quality=0, Mute=0,
    // TypeMixing=16, MouseSpeed=5.
    return QmFile(QByteArray::number(shown.video).constData(), shown.quality ? "0" : "1",
                  shown.mute ? "1" : "0", QByteArray::number(typeMixing).constData(),
                  QByteArray::number(shown.mouseSpeed).constData());
}

QString ExeDir() { return ExtractFilePath(ExecutableFileName()); }

QString DataDir() { return ExeDir() + QStringLiteral("data"); }

QString IniPath() { return DataDir() + QStringLiteral("/Qm.Ini"); }

MessageBoxAnswerer::MessageBoxAnswerer()
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    // An interval of 0 fires as soon as an event loop runs, which may be the message box's own;
    // after that first call Poll slows the timer to 10 ms.
    timer_.start(0);
}

void MessageBoxAnswerer::Poll()
{
    timer_.setInterval(10);
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;

    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    if (const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        seen.labelFormat = label->textFormat();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.buttonCount = box->buttons().size();
    if (QAbstractButton* ok = box->button(QMessageBox::Ok)) QTest::mouseClick(ok, Qt::LeftButton);
    // Read before the forced close below, so a box that has no OK button, or stays open after the
    // click, is noted as not answered by OK.
    seen.answeredByOk = !box->isVisible();
    if (box->isVisible()) box->done(QMessageBox::Cancel); // never leave the test waiting
    boxes_.push_back(seen);
}

void DialogTest::SetUp()
{
    RemoveDataDir();
    MakeDataDir();
}

void DialogTest::TearDown()
{
    // The dialog goes first, while the folder it works in still exists.
    form_.reset();
    RemoveDataDir();
}

void DialogTest::WriteIni(const QByteArray& text)
{
    QFile file(IniPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
    // The bytes must reach the file before its time is set; a buffered write coming later would
    // move the time to now again.
    ASSERT_TRUE(file.flush());
    const QDateTime longAgo(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    ASSERT_TRUE(file.setFileTime(longAgo, QFileDevice::FileModificationTime));
}

std::optional<QByteArray> DialogTest::ReadIni()
{
    QFile file(IniPath());
    // A missing file gives nullopt, which a test can tell from an empty file.
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

QDateTime DialogTest::IniModified() { return QFileInfo(IniPath()).lastModified(); }

void DialogTest::MakeIniReadOnly()
{
    ASSERT_TRUE(QFile::setPermissions(
        IniPath(), QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

void DialogTest::MakeDataDir() { ASSERT_TRUE(QDir().mkpath(DataDir())); }

void DialogTest::RemoveDataDir()
{
    QDir data(DataDir());
    if (data.exists()) {
        ASSERT_TRUE(data.removeRecursively());
    }
}

TFormSetup& DialogTest::Open()
{
    // On a second call the new dialog loads the file before the old one is destroyed.
    form_ = std::make_unique<TFormSetup>();
    form_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    return *form_;
}

QRadioButton& DialogTest::VideoItem(int index) const
{
    QRadioButton* item = Video().Button(index);
    if (item == nullptr) throw std::runtime_error("No video item " + std::to_string(index));
    return *item;
}

Shown DialogTest::ShownNow() const
{
    return {Video().ItemIndex(), Quality().Checked(), Mute().Checked(), MouseSpeed().Position()};
}

void DialogTest::Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // The key goes straight to the focused control, or to the form itself when no control has the
    // focus.
    QWidget* target = form_->focusWidget() != nullptr ? form_->focusWidget() : form_.get();
    QTest::keyClick(target, key, modifiers);
}

void DialogTest::FocusOn(const char* name)
{
    // The keyboard focus belongs to the radio buttons inside the group. With none selected
    // ItemIndex is -1, which max turns into item 0.
    if (QString::fromLatin1(name) == QLatin1String("RadioGroupVideo"))
        VideoItem(std::max(0, Video().ItemIndex())).setFocus();
    else
        Get<QWidget>(name).setFocus();
}

void DialogTest::Click(QWidget& control)
{
    QPoint at = control.rect().center();
    if (qobject_cast<QPushButton*>(&control) == nullptr) {
        // A check box or radio button answers on its box and caption only.
        const int box = control.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control);
        // Aims just right of the indicator's middle: a 13 pixel box gives x = 13 / 2 + 1 = 7. A
        // control only 10 pixels wide is clicked at its middle, x = 5, so the point stays inside
        // it.
        at.setX(std::min(box / 2 + 1, control.width() / 2));
    }
    QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, at);
}
