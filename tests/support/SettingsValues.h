#pragma once

#include "SettingsFile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <tuple>

class TIniFile;

// The dialog's five settings for the tests and fuzzers, which read and save
// them as the dialog's LoadSettings and SaveSettings do, without the dialog.
// A dialog test checks that SaveSettings writes its keys in the order of
// `Keys`.
namespace settings_values {

using namespace settings_file;

// The five keys in the order the dialog saves them: a key the file lacks is
// added after the others in this order.
inline const std::array<QString, 5> Keys = {KeyVideo, KeyQuality, KeyMute, KeyTypeMixing, KeyMouseSpeed};

// The five settings as the file keeps them: one number for each key of
// `Keys`, in that order; Mute as 0 or 1.
using Values = std::array<std::int32_t, std::tuple_size_v<decltype(Keys)>>;

// The place of `key` in `Keys`; `key` is one of them.
std::size_t IndexOf(const QString& key);
std::int32_t& At(Values& values, const QString& key);
std::int32_t At(const Values& values, const QString& key);

// What the dialog starts from when the file lacks every key. The mouse
// speed is the caller's: the dialog takes the slider's position from its
// form file.
Values Defaults(std::int32_t mouseSpeed);

// Reads all five from the settings section the way the dialog does, Mute as
// a Boolean, each with its value in `defaults` when the file lacks it.
Values ReadAll(const TIniFile& ini, const Values& defaults);

// Saves all five into the settings section the way the dialog does: in the
// order of `Keys`, Mute as a Boolean. Throws EIniFileException when a write
// fails, leaving the later keys unwritten.
void WriteAll(TIniFile& ini, const Values& values);

} // namespace settings_values
