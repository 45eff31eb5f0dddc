#pragma once

#include <cstdint>

class TIniFile;

namespace settings_file {

// The five settings as the file keeps them, each with the value the program
// starts from when the file lacks it.
struct Values
{
    std::int32_t video = 3;
    std::int32_t quality = 0;
    bool mute = false;
    std::int32_t typeMixing = 16;
    std::int32_t mouseSpeed = 5;

    bool operator==(const Values&) const = default;
};

// Saves all five into the settings section the way the dialog does: in the
// order of `Keys`, Mute as a Boolean. Throws EIniFileException when a write
// fails, leaving the later keys unwritten.
void WriteAll(TIniFile& ini, const Values& values);

} // namespace settings_file
