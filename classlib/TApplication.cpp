#include "TApplication.h"

#include "ProgramFolder.h"
#include "TForm.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPluginLoader>
#include <QStringList>
#include <QThread>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

TApplication* Application = nullptr;

namespace {

// What the toolkit said while it was starting, given to the usual handler
// once it is known that the start succeeded.
struct HeldMessage
{
    QtMsgType type;
    std::string category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

// The folders Qt looks for platform plugins in, as Qt names them: the
// plugin folder it is set to use (which it passes over when it cannot find
// it) and each of its library paths, with "/platforms", then the folder
// QT_QPA_PLATFORM_PLUGIN_PATH adds.
QStringList PlatformPluginFolders()
{
    QStringList paths = QCoreApplication::libraryPaths();
    const QString pluginFolder = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    if (!paths.contains(QDir(pluginFolder).canonicalPath())) paths.prepend(pluginFolder);
    QStringList folders;
    for (const QString& path : paths) folders.append(QDir::cleanPath(path + QStringLiteral("/platforms")));
    const QString added = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORM_PLUGIN_PATH"));
    if (!added.isEmpty()) folders.append(added);
    folders.removeDuplicates();
    return folders;
}

// Whether Qt has loaded a platform plugin from one of these folders. A
// plugin that loaded and still could not start has given up on the
// display; without one, Qt found none it could load.
bool PlatformPluginLoaded(const QStringList& folders)
{
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files)) {
            if (QPluginLoader(dir.absoluteFilePath(name)).isLoaded()) return true;
        }
    }
    return false;
}

// The lines Qt's own output would have shown: the messages held so far and
// the fatal one, as Qt formats them, without empty lines.
QStringList ToolkitLines(const QMessageLogContext& fatalContext, const QString& fatalText)
{
    QStringList lines;
    const auto add = [&lines](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        for (const QString& line : qFormatLogMessage(type, context, text).split(QLatin1Char('\n'))) {
            if (!line.trimmed().isEmpty()) lines.append(line);
        }
    };
    for (const HeldMessage& message : heldMessages)
        add(message.type, QMessageLogContext(nullptr, 0, nullptr, message.category.c_str()), message.text);
    add(QtFatalMsg, fatalContext, fatalText);
    return lines;
}

// The toolkit ends the process with abort() when it cannot start its
// platform; before that, its fatal message comes here. Either the platform
// plugin gave up on the display, or no platform plugin could be loaded.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        const QStringList folders = PlatformPluginFolders();
        const QString report = PlatformPluginLoaded(folders)
            ? TApplication::NoDisplayText()
            : TApplication::NoPlatformPluginText(folders, ToolkitLines(context, text));
        std::fprintf(stderr, "%s\n", report.toLocal8Bit().constData());
        std::fflush(stderr);
        ::_exit(1);
    }
    heldMessages.push_back({type, context.category != nullptr ? context.category : "", text});
}

// A name as one line of text: control characters (a line break in a folder
// name, say) show as \xNN.
QString OnOneLine(const QString& name)
{
    QString shown;
    for (const QChar character : name) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

// What the user does with keys, mouse and the window's close box.
bool IsInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close: return true;
    default: return false;
    }
}

} // namespace

// The application's part in a wait of the settings code, on the one thread
// there is: events are handled between the tries, so windows repaint, while
// notify() drops input.
class TApplication::Wait : public waiting::Handler
{
public:
    explicit Wait(TApplication& application) : application_(application) {}

    void Begin() override
    {
        application_.waiting_ = true;
        setOverrideCursor(QCursor(Qt::WaitCursor));
    }

    void Pause(std::chrono::milliseconds time) override
    {
        processEvents(QEventLoop::AllEvents, static_cast<int>(time.count()));
        QThread::msleep(static_cast<unsigned long>(time.count()));
    }

    void End() override
    {
        restoreOverrideCursor();
        application_.waiting_ = false;
    }

private:
    TApplication& application_;
};

TApplication::TApplication(int& argc, char** argv)
    : QApplication(WatchStartup(argc), argv), wait_(std::make_unique<Wait>(*this))
{
    EndStartupWatch();
    Application = this;
    waiting::SetHandler(wait_.get());
}

int& TApplication::WatchStartup(int& argc)
{
    // The program's own folder is found first, also from a path relative to
    // the folder it was started in; nothing else is taken from there. The
    // working folder becomes "/", so that nothing, Qt's plugins among them,
    // is ever read from a folder another player may have made: Qt takes its
    // plugins from the working folder when it cannot read the program's own
    // path (from a folder whose name is not UTF-8).
    (void)ExecutableFileName();
    [[maybe_unused]] const int entered = ::chdir("/");
    previousHandler = qInstallMessageHandler(StartupMessageHandler);
    return argc;
}

void TApplication::EndStartupWatch()
{
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage& message : heldMessages) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        qt_message_output(message.type, context, message.text);
    }
    heldMessages.clear();
}

QString TApplication::NoDisplayText()
{
    const QString name = QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY"));
    const QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    QString reached;
    if (!display.isEmpty()) reached += QStringLiteral(" DISPLAY=") + display;
    if (!name.isEmpty()) reached += QStringLiteral(" WAYLAND_DISPLAY=") + name;
    if (reached.isEmpty())
        return QStringLiteral("Setup needs a graphical display: set DISPLAY (X11) or WAYLAND_DISPLAY "
                              "(Wayland) to the display to show it on.");
    return QStringLiteral("Setup needs a graphical display and cannot reach the one set in") + reached
        + QStringLiteral(": set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running display.");
}

QString TApplication::NoPlatformPluginText(const QStringList& folders, const QStringList& toolkitLines)
{
    QStringList shown;
    for (const QString& folder : folders) shown.append(OnOneLine(folder));
    return QStringLiteral("Setup cannot load the Qt platform plugin that connects it to the display; ")
        + QStringLiteral("it looked in ") + shown.join(QStringLiteral(", "))
        + QStringLiteral(". Qt reported:\n") + toolkitLines.join(QLatin1Char('\n'));
}

TApplication::~TApplication()
{
    waiting::SetHandler(nullptr);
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

void TApplication::Terminate() { quit(); }

// An error's message ends in a full stop in the box: one is added when the
// last character sorts after "." in character order. That is the rule the
// platform's own error report follows: a message ending in ".", "!", ")" or
// a quote stays as it is, one ending in a letter, a digit or "/" gets a stop.
QString TApplication::MessageText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error)
{
    QWidget* owner = activeWindow() != nullptr ? activeWindow() : mainForm_;
    QMessageBox box(QMessageBox::Critical, title_, QString(), QMessageBox::Ok, owner);
    // A path may hold "<", "&" and the like: the text is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setText(MessageText(QString::fromUtf8(error.what())));
    if (owner != nullptr && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    if (waiting_ && IsInput(*event)) {
        event->ignore(); // a close box, too, leaves the window open
        return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return true;
}
