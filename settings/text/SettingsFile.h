#pragma once

#include <QString>

#include <cstdint>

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

// What the dialog reads when the file lacks a key. The mouse speed has no
// default here: it is the slider's position in the form file.
inline constexpr std::int32_t DefaultVideo = 3; // 640x480
inline constexpr std::int32_t QualityHigh = 0;  // the high setting is 0, not 1
inline constexpr std::int32_t QualityLow = 1;
inline constexpr std::int32_t DefaultQuality = QualityHigh;
inline constexpr bool DefaultMute = false;
inline constexpr std::int32_t DefaultTypeMixing = 16;

// The settings file beside a program whose directory is `programDir`
// (which ends in "/"): <programDir>data/Qm.Ini.
QString PathIn(const QString& programDir);

} // namespace settings_file
