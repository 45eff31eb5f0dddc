#pragma once

#include <QDialog>
#include <QHash>
#include <QString>

#include <functional>

class TButton;

// A window built from a form definition. The definition sets its look and
// names its creation handler; Enter and Esc press its default and cancel
// buttons. It is a dialog, so desktops and assistive technology see it as one.
class TForm : public QDialog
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

    // An event handler: it takes the control that sent the event.
    using THandler = std::function<void(QObject* sender)>;
    // The handler the form publishes under `name`, or nothing.
    const THandler* Handler(const QString& name) const;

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
        handlers_.insert(
            QString::fromLatin1(name),
            [form = static_cast<Form*>(this), method](QObject* sender) { (form->*method)(sender); });
    }

    // Called by a form once its controls exist: fixes the dialog frame's size
    // and runs the creation handler.
    void DoCreate();

    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyWindowFlags();
    static bool Press(TButton* button, QKeyEvent* event);
    void CenterOnScreen();

    QHash<QString, THandler> handlers_;
    QString onCreate_;
    TBorderStyle borderStyle_ = bsSizeable;
    TFormStyle formStyle_ = fsNormal;
    TPosition position_ = poDesigned;
    bool placed_ = false;
};
