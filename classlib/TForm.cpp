#include "TForm.h"

#include "EventHandler.h"
#include "TApplication.h"
#include "TButton.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

TForm::TForm(QWidget* parent) : QWidget(parent)
{
    // The button-face colour, like every dialog of the platform.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);
}

void TForm::setBorderStyle(TBorderStyle style)
{
    borderStyle_ = style;
    ApplyWindowFlags();
}

void TForm::setFormStyle(TFormStyle style)
{
    formStyle_ = style;
    ApplyWindowFlags();
}

void TForm::ApplyWindowFlags()
{
    Qt::WindowFlags flags = Qt::Window;
    if (borderStyle_ == bsDialog) {
        // Title bar with the system menu and close box, nothing to minimize or maximize.
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
              | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    if (formStyle_ == fsStayOnTop) flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
}

void TForm::setFontName(const QString& family)
{
    QFont text = font();
    text.setFamily(family);
    setFont(text);
}

void TForm::setFontHeight(int height)
{
    QFont text = font();
    text.setPixelSize(height < 0 ? -height : height);
    setFont(text);
}

TButton* TForm::DefaultButton() const
{
    for (TButton* button : findChildren<TButton*>())
        if (button->isDefault()) return button;
    return nullptr;
}

TButton* TForm::CancelButton() const
{
    for (TButton* button : findChildren<TButton*>())
        if (button->Cancel()) return button;
    return nullptr;
}

void TForm::DoCreate()
{
    if (borderStyle_ == bsDialog) setFixedSize(size());
    CallEventHandler(this, onCreate_);
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    TButton* button = nullptr;
    if ((event->modifiers() & held) == 0) {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            button = qobject_cast<TButton*>(focusWidget());
            if (button == nullptr) button = DefaultButton();
            break;
        case Qt::Key_Escape:
            button = CancelButton();
            break;
        default:
            break;
        }
    }
    if (button != nullptr && button->isVisible() && button->isEnabled()) {
        event->accept();
        button->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TForm::showEvent(QShowEvent* event)
{
    if (!placed_ && position_ == poScreenCenter) CenterOnScreen();
    placed_ = true;
    QWidget::showEvent(event);
}

void TForm::CenterOnScreen()
{
    const QScreen* target = screen();
    if (target == nullptr) return;
    const QRect area = target->geometry();
    const QSize outer = frameGeometry().size();
    move(area.x() + (area.width() - outer.width()) / 2, area.y() + (area.height() - outer.height()) / 2);
}

void TForm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
}
