// The least a Qt Widgets program does to show a window: an empty QWidget of
// the setup dialog's size, closed by Esc. The start-up benchmark compares the
// setup program against it.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace {

class BareWindow : public QWidget
{
protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Bare Window"));
    window.setFixedSize(364, 251);
    window.show();
    return application.exec();
}
