#include "TForm.h"

#include "EventHandler.h"
#include "TApplication.h"
#include "TButton.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

TForm::TForm(QWidget* parent) : QDialog(parent)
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
        flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint;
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

void TForm::DoCreate(const char* formFile)
{
    if (const QStringList missing = Unpublished(*this); !missing.isEmpty()) {
        for (const QString& handler : missing)
            std::fprintf(stderr, "`%s` named in `%s` is not published\n", qUtf8Printable(handler), formFile);
        std::fflush(stderr);
        // The form cannot work as its file describes it; nothing of it has
        // been shown or stored yet.
        std::_Exit(1);
    }
    if (borderStyle_ == bsDialog) setFixedSize(size());
    CallEventHandler(this, onCreate_);
}

// QDialog presses the default button on Enter from a control that is not a
// button, and that part is left to it. The rest is ours, as QDialog differs:
// on Esc it calls reject(), closing the form without pressing the cancel
// button; and on Enter it presses the default button even when another
// button has the focus (our buttons are not auto-default, so that the
// default button stays the one the form definition names).
void TForm::keyPressEvent(QKeyEvent* event)
{
    // With Shift, Ctrl or Alt held neither Enter nor Esc presses a button.
    const Qt::KeyboardModifiers held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;
    if ((event->modifiers() & held) != 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A focused button is pressed itself; from any other control the
        // dialog presses its default button.
        if (Press(qobject_cast<TButton*>(focusWidget()), event)) return;
        QDialog::keyPressEvent(event);
        return;
    case Qt::Key_Escape:
        // Esc presses the cancel button and never closes the form behind
        // its back: without a cancel button it does nothing.
        if (!Press(CancelButton(), event)) QWidget::keyPressEvent(event);
        return;
    default: QDialog::keyPressEvent(event); return;
    }
}

bool TForm::Press(TButton* button, QKeyEvent* event)
{
    if (button == nullptr || !button->isVisible() || !button->isEnabled()) return false;
    event->accept();
    button->click();
    return true;
}

void TForm::showEvent(QShowEvent* event)
{
    if (!placed_ && position_ == poScreenCenter) CenterOnScreen();
    placed_ = true;
    QDialog::showEvent(event);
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
    // A dialog hides itself on closing, as if cancelled; nothing is stored.
    QDialog::closeEvent(event);
    if (event->isAccepted() && Application != nullptr && Application->MainForm() == this)
        Application->Terminate();
}
