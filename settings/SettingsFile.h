#pragma once

#include <QString>

#include <array>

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
// The five keys in the order the dialog saves them.
inline const std::array<QString, 5> Keys = {KeyVideo, KeyQuality, KeyMute, KeyTypeMixing, KeyMouseSpeed};

// The settings file beside a program whose directory is `programDir`
// (which ends in "/"): <programDir>data/Qm.Ini.
QString PathIn(const QString& programDir);

} // namespace settings_file
