#pragma once

#include <QString>

// Where the game keeps its settings and what they are called.
namespace settings_file {

// One word names both the file and its only section.
inline const QString Name = QStringLiteral("Qm");
inline const QString Section = Name;
inline const QString DataDirectory = QStringLiteral("data/");
inline const QString Extension = QStringLiteral(".Ini");

inline const QString KeyVideo = QStringLiteral("Video");
inline const QString KeyQuality = QStringLiteral("Quality");
inline const QString KeyMute = QStringLiteral("Mute");
inline const QString KeyTypeMixing = QStringLiteral("TypeMixing");
inline const QString KeyMouseSpeed = QStringLiteral("MouseSpeed");

// The settings file beside a program whose directory is `programDir`
// (which ends in "/"): <programDir>data/Qm.Ini.
QString PathIn(const QString& programDir);

} // namespace settings_file

// The full path of the running executable, for any length, with the file
// system's bytes kept exactly (see FileName.h); symbolic links to it are
// followed to the file itself. Empty when it cannot be found: a program's
// folder is never guessed.
QString ExecutableFileName();

// The directory part of a path, up to and including its last "/".
QString ExtractFilePath(const QString& fileName);
