#pragma once

#include <QPushButton>
#include <QString>

// A push button whose click runs the handler named in the form definition,
// with the button as its sender. Enter is left to the form, which presses
// the focused or the default button; Esc presses the cancel button.
class TButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(bool Cancel READ Cancel WRITE setCancel)
    Q_PROPERTY(QString OnClick READ OnClick WRITE setOnClick)

public:
    explicit TButton(QWidget* parent = nullptr);

    bool Cancel() const { return cancel_; }
    void setCancel(bool cancel) { cancel_ = cancel; }

    QString OnClick() const { return onClick_; }
    void setOnClick(const QString& handler) { onClick_ = handler; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool cancel_ = false;
    QString onClick_;
};
