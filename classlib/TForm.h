#pragma once

#include "HandlerTable.h"

#include <QDialog>
#include <QString>

class TButton;

// A window built from a form definition. The definition sets its look and
// names its creation handler; Enter and Esc press its default and cancel
// buttons. It is a dialog, so desktops and assistive technology see it as one.
class TForm : public QDialog, public THandlerTable
{
    Q_OBJECT
    Q_PROPERTY(QString OnCreate READ OnCreate WRITE setOnCreate)
    Q_PROPERTY(TBorderStyle BorderStyle READ BorderStyle WRITE setBorderStyle)
    Q_PROPERTY(TFormStyle FormStyle READ FormStyle WRITE setFormStyle)
    Q_PROPERTY(TPosition Position READ Position WRITE setPosition)
    Q_PROPERTY(QString FontName READ FontName WRITE setFontName)
    Q_PROPERTY(int FontHeight READ FontHeight WRITE setFontHeight)

public:
    enum TBorderStyle { bsSizeable, bsDialog };
    Q_ENUM(TBorderStyle)
    enum TFormStyle { fsNormal, fsStayOnTop };
    Q_ENUM(TFormStyle)
    enum TPosition { poDesigned, poScreenCenter };
    Q_ENUM(TPosition)

    explicit TForm(QWidget* parent = nullptr);

    QString OnCreate() const { return onCreate_; }
    void setOnCreate(const QString& handler) { onCreate_ = handler; }

    TBorderStyle BorderStyle() const { return borderStyle_; }
    void setBorderStyle(TBorderStyle style);
    TFormStyle FormStyle() const { return formStyle_; }
    void setFormStyle(TFormStyle style);
    TPosition Position() const { return position_; }
    void setPosition(TPosition position) { position_ = position; }

    // The font of the form and all its controls: a family and a character
    // height in pixels, given as a negative number.
    QString FontName() const { return font().family(); }
    void setFontName(const QString& family);
    int FontHeight() const { return -font().pixelSize(); }
    void setFontHeight(int height);

    void Close() { close(); }

    TButton* DefaultButton() const;
    TButton* CancelButton() const;

protected:
    // Publishes one of the form's own methods as the handler named `name`,
    // the name by which the form definition binds it to an event. Handlers
    // are plain calls, never Qt slots: an error a handler raises is caught
    // where it is called, before it could pass through Qt's code.
    template <class Form>
    void Publish(const char* name, void (Form::*method)(QObject*))
    {
        Add(QString::fromLatin1(name),
            [form = static_cast<Form*>(this), method](QObject* sender) { (form->*method)(sender); });
    }

    // Called by a form once its controls exist, with the name of the form
    // file they were built from. Every handler the form file names must be
    // published by then: a missing one is a fault of the program, which it
    // reports on stderr and ends with exit code 1, before the form is shown.
    // Then fixes the dialog frame's size and runs the creation handler.
    void DoCreate(const char* formFile);

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyWindowFlags();
    static bool Press(TButton* button, QKeyEvent* event);
    void CenterOnScreen();

    QString onCreate_;
    TBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool placed_ = false;
};
