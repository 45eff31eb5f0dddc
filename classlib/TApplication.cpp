#include "TApplication.h"

#include "TForm.h"

#include <QMessageBox>

#include <stdexcept>

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    Application = this;
}

TApplication::~TApplication()
{
    forms_.clear();
    Application = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    if (mainForm_ == nullptr) mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

int TApplication::Run()
{
    if (mainForm_ == nullptr) return 0;
    mainForm_->show();
    return exec();
}

void TApplication::Terminate()
{
    quit();
}

QString TApplication::MessageText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error)
{
    QWidget* owner = activeWindow() != nullptr ? activeWindow() : mainForm_;
    QMessageBox box(QMessageBox::Critical, title_, MessageText(QString::fromUtf8(error.what())),
                    QMessageBox::Ok, owner);
    if (owner != nullptr && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return true;
}
