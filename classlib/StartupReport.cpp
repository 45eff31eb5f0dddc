#include "StartupReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace startup_report {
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

// The category of the line Qt writes each time it passes over a platform it
// could not start, before it tries the next one.
constexpr char PassedOver[] = "qt.qpa.plugin";

QString Environment(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

// A value as one line of text: control characters (a line break in a folder
// name, say) show as \xNN.
QString OnOneLine(const QString& value)
{
    QString shown;
    for (const QChar character : value) {
        if (character.unicode() < 0x20 || character.unicode() == 0x7f)
            shown += QStringLiteral("\\x%1").arg(character.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += character;
    }
    return shown;
}

// The platforms Qt was given, in the order it tries them (a platform's
// options, after ":", left out). Where QT_QPA_PLATFORM is unset, which
// ChoosePlatforms leaves so only without DISPLAY, Qt's own choice: Wayland
// where WAYLAND_DISPLAY is set, then X11.
QStringList AskedPlatforms()
{
    QString asked = Environment("QT_QPA_PLATFORM");
    if (asked.isEmpty()) asked = QStringLiteral("wayland;xcb");
    QStringList platforms;
    for (const QString& entry : asked.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        platforms.append(entry.section(QLatin1Char(':'), 0, 0).toLower());
    return platforms;
}

// The variable that names the display a platform connects to, or nothing.
const char* DisplayVariable(const QString& platform)
{
    if (platform == QLatin1String("xcb")) return "DISPLAY";
    if (platform.startsWith(QLatin1String("wayland"))) return "WAYLAND_DISPLAY";
    return nullptr;
}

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
    const QString added = Environment("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!added.isEmpty()) folders.append(added);
    folders.removeDuplicates();
    return folders;
}

// The platforms of the plugins Qt has loaded from these folders: a platform
// whose plugin loaded and still could not start has given up on its
// display.
QStringList LoadedPlatforms(const QStringList& folders)
{
    QStringList platforms;
    for (const QString& folder : folders) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files)) {
            const QPluginLoader plugin(dir.absoluteFilePath(name));
            if (!plugin.isLoaded()) continue;
            const QJsonObject metaData = plugin.metaData().value(QLatin1String("MetaData")).toObject();
            for (const auto key : metaData.value(QLatin1String("Keys")).toArray())
                platforms.append(key.toString().toLower());
        }
    }
    return platforms;
}

// The line printed when no display could be reached: each display that a
// platform Qt tried was set to, in Qt's order.
QString NoDisplayText(const QStringList& variables)
{
    QString reached;
    for (const QString& variable : variables) {
        const QString value = Environment(variable.toLatin1().constData());
        if (!value.isEmpty()) reached += QLatin1Char(' ') + variable + QLatin1Char('=') + OnOneLine(value);
    }
    if (reached.isEmpty())
        return QStringLiteral("Setup needs a graphical display: set DISPLAY (X11) or WAYLAND_DISPLAY "
                              "(Wayland) to the display to show it on.");
    return QStringLiteral("Setup needs a graphical display and cannot reach the one set in") + reached
        + QStringLiteral(": set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running display.");
}

// What is printed when Qt could not load a platform plugin it needed: the
// folders it looked in (as Qt names them) and Qt's own lines.
QString NoPlatformPluginText(const QStringList& folders, const QStringList& toolkitLines)
{
    QStringList shown;
    for (const QString& folder : folders) shown.append(OnOneLine(folder));
    return QStringLiteral("Setup cannot load the Qt platform plugin that connects it to the display; ")
        + QStringLiteral("it looked in ") + shown.join(QStringLiteral(", "))
        + QStringLiteral(". Qt reported:\n") + toolkitLines.join(QLatin1Char('\n'));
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

// Why no platform could start, as one report. A platform whose plugin
// loaded gave up on its display; one whose plugin did not load counts when
// its display is set, or when no plugin loaded at all: the player meant
// that platform, and its plugin is what is missing.
QString Report(const QMessageLogContext& context, const QString& text)
{
    const QStringList folders = PlatformPluginFolders();
    const QStringList loaded = LoadedPlatforms(folders);
    bool pluginMissing = loaded.isEmpty();
    QStringList triedDisplays;
    for (const QString& platform : AskedPlatforms()) {
        const char* variable = DisplayVariable(platform);
        if (loaded.contains(platform)) {
            if (variable != nullptr && !triedDisplays.contains(QLatin1String(variable)))
                triedDisplays.append(QLatin1String(variable));
        } else if (variable != nullptr && !qEnvironmentVariableIsEmpty(variable)) {
            pluginMissing = true;
        }
    }
    return pluginMissing ? NoPlatformPluginText(folders, ToolkitLines(context, text))
                         : NoDisplayText(triedDisplays);
}

// The toolkit ends the process with abort() when it cannot start its
// platform; before that, its fatal message comes here.
void HoldingHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", Report(context, text).toLocal8Bit().constData());
        std::fflush(stderr);
        ::_exit(1);
    }
    // A message of no category is of Qt's "default" one, which its output
    // leaves unnamed.
    heldMessages.push_back({type, context.category != nullptr ? context.category : "default", text});
}

} // namespace

void ChoosePlatforms()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb;wayland");
}

void Begin() { previousHandler = qInstallMessageHandler(HoldingHandler); }

void End()
{
    qInstallMessageHandler(previousHandler);
    // What Qt said before it passed over its last platform belongs to the
    // platforms it could not start.
    auto first = heldMessages.begin();
    for (auto message = heldMessages.begin(); message != heldMessages.end(); ++message) {
        if (message->category == PassedOver) first = message + 1;
    }
    for (auto message = first; message != heldMessages.end(); ++message) {
        const QMessageLogContext context(nullptr, 0, nullptr, message->category.c_str());
        qt_message_output(message->type, context, message->text);
    }
    heldMessages.clear();
}

} // namespace startup_report
