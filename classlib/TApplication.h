#pragma once

#include <QApplication>
#include <QString>

#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class PadDriver;
class TForm;

// The running program: its title, its forms, the event loop and the report
// of errors that escape an event handler.
class TApplication : public QApplication
{
    Q_OBJECT

public:
    // Without a display that the toolkit can reach, or a platform plugin
    // it can load, says so and ends the process with exit code 1 (see
    // StartupReport.h).
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    // The title of the error box (ShowException).
    void SetTitle(const QString& title) { title_ = title; }

    // Creates a form owned by the application; the first one is the main form.
    template <class Form>
    void CreateForm(Form*& reference)
    {
        auto form = std::make_unique<Form>();
        reference = form.get();
        Adopt(std::move(form));
    }

    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and processes events until the application ends.
    int Run();

    // Game controllers drive the main form (see PadDriver.h), read through
    // the pad module at `path`, relative to the program's own folder: never
    // the working folder, never a search path from the environment. The
    // module is loaded once the form's first frame is shown, so that neither
    // it nor SDL's libraries delay the dialog. Without the module, or where
    // SDL cannot start, there is simply no pad, and nothing is printed.
    void UsePadModule(const QString& path);
    void Terminate();

    // Shows an error in a message box, as plain text, and returns when the
    // user closes it.
    void ShowException(const std::exception& error);
    static QString MessageText(const QString& message);

    // While the program waits for another one (a save for another save's
    // lock), its windows go on painting, the cursor shows that it is busy,
    // and input (keys, clicks, the close box) is dropped, not kept for later.
    bool Waiting() const { return waiting_; }

    bool notify(QObject* receiver, QEvent* event) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Wait;

    // What comes before the toolkit starts: the program's folder, the
    // platforms Qt is to try, and the start-up report (StartupReport.h).
    static int& PrepareStart(int& argc);
    static void UseProgramFolder();
    void Adopt(std::unique_ptr<TForm> form);
    void StartPad();

    QString title_;
    std::vector<std::unique_ptr<TForm>> forms_;
    TForm* mainForm_ = nullptr;
    std::unique_ptr<Wait> wait_;
    bool waiting_ = false;
    QString padModule_;
    std::unique_ptr<PadDriver> pad_;
};

// The one application object, while it exists.
extern TApplication* Application;
