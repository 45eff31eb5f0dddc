/*
 * Hands each setting to the caller's TIniFile as its own write, all under one section; nothing
 * here groups the writes or rolls them back.
 */
#include "SettingsValues.h"

#include "IniFile.h"
#include "SettingsFile.h"

namespace settings_file {

void WriteAll(TIniFile& ini, const Values& values)
{
    ini.WriteInteger(Section, KeyVideo, values.video);
    ini.WriteInteger(Section, KeyQuality, values.quality);
    ini.WriteBool(Section, KeyMute, values.mute);
    ini.WriteInteger(Section, KeyTypeMixing, values.typeMixing);
    ini.WriteInteger(Section, KeyMouseSpeed, values.mouseSpeed);
}

} // namespace settings_file
