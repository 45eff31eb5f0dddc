// The setup dialog's window and controls built with plain Qt Widgets, with
// no class library, no form definition and no settings file: the same size,
// font, icons, captions and positions, and a QDialog as the program's form is. The start-up benchmark shows
// it beside the setup program to tell what the dialog's content costs (fonts, text, controls, icons) from
// what the program adds to it. Esc closes it.

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

namespace {

class PlainDialog : public QDialog
{
public:
    PlainDialog()
    {
        setWindowTitle(QStringLiteral("Plain Dialog"));
        setWindowIcon(QIcon(QStringLiteral(":/bench/FormSetup.png")));
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
        QFont text(QStringLiteral("Arial"));
        text.setPixelSize(13);
        setFont(text);
        setFixedSize(364, 251);

        auto* top = new QFrame(this);
        top->setFrameStyle(QFrame::Panel | QFrame::Raised);
        top->setGeometry(0, 0, 364, 202);

        auto* video = new QGroupBox(QStringLiteral(" Video mode "), top);
        video->setGeometry(9, 5, 344, 72);
        auto* grid = new QGridLayout(video);
        grid->setSpacing(0);
        const char* modes[] = {"320x200 ", "320x240 ", "640x400", "640x480 ", "800x600 ", "1024x768"};
        for (int i = 0; i < 6; ++i) {
            auto* mode = new QRadioButton(QString::fromLatin1(modes[i]), video);
            grid->addWidget(mode, i % 2, i / 2);
            if (i == 3) mode->setChecked(true);
        }

        auto* quality = new QCheckBox(QStringLiteral("High quality"), top);
        quality->setGeometry(16, 172, 137, 17);
        quality->setEnabled(false);
        quality->setVisible(false);
        auto* mute = new QCheckBox(QStringLiteral("Sound off"), top);
        mute->setGeometry(240, 172, 113, 17);

        auto* mouse = new QGroupBox(QStringLiteral(" Mouse Speed "), top);
        mouse->setGeometry(9, 84, 344, 72);
        (new QLabel(QStringLiteral("Low"), mouse))->setGeometry(20, 28, 23, 16);
        auto* speed = new QSlider(Qt::Horizontal, mouse);
        speed->setGeometry(48, 24, 233, 37);
        speed->setRange(0, 10);
        speed->setPageStep(2);
        speed->setValue(5);
        speed->setTickPosition(QSlider::TicksBelow);
        speed->setTickInterval(1);
        (new QLabel(QStringLiteral("High"), mouse))->setGeometry(288, 28, 26, 16);

        auto* bottom = new QFrame(this);
        bottom->setFrameStyle(QFrame::Panel | QFrame::Raised);
        bottom->setGeometry(0, 202, 364, 49);
        auto* ok = new QPushButton(QStringLiteral("OK"), bottom);
        ok->setGeometry(192, 14, 75, 23);
        ok->setDefault(true);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), bottom);
        cancel->setGeometry(276, 14, 75, 23);
        connect(ok, &QPushButton::clicked, this, &QWidget::close);
        connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QDialog::keyPressEvent(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    application.setWindowIcon(QIcon(QStringLiteral(":/bench/Setup.png")));
    PlainDialog dialog;
    dialog.show();
    return application.exec();
}
