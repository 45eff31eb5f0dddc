/*
 * Builds the settings path under a program directory, and finds the running executable through
 * /proc.
 */
#include "SettingsFile.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace settings_file {

QString PathIn(const QString& programDir)
{
    return programDir + DataDirectory + Name + Extension;
}

} // namespace settings_file

QString ExecutableFileName()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink cuts a long path without an error, so a full buffer counts as failure.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return {};
    return QFile::decodeName(QByteArray(buffer, static_cast<qsizetype>(length)));
}

QString ExtractFilePath(const QString& fileName)
{
    // Without a slash, lastIndexOf gives -1 and the result is empty.
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}
