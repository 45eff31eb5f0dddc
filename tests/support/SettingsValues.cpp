/*
 * Holds the settings as an array of numbers lined up with `Keys`, so a key's place in one is its
 * place in the other. IndexOf turns a key into that place for both forms of At, while ReadAll and
 * WriteAll walk the two arrays by index to and from the INI object.
 */
#include "SettingsValues.h"

#include "IniFile.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace settings_values {

std::size_t IndexOf(const QString& key)
{
    const auto found = std::find(Keys.begin(), Keys.end(), key);
    // Without the throw, an unknown key would give 5, one past the last value.
    if (found == Keys.end()) throw std::invalid_argument("no settings key " + key.toStdString());
    return static_cast<std::size_t>(std::distance(Keys.begin(), found));
}

std::int32_t& At(Values& values, const QString& key) { return values[IndexOf(key)]; }

std::int32_t At(const Values& values, const QString& key) { return values[IndexOf(key)]; }

Values Defaults(std::int32_t mouseSpeed)
{
    Values values{};
    At(values, KeyVideo) = DefaultVideo;
    At(values, KeyQuality) = DefaultQuality;
    At(values, KeyMute) = DefaultMute ? 1 : 0;
    At(values, KeyTypeMixing) = DefaultTypeMixing;
    At(values, KeyMouseSpeed) = mouseSpeed;
    return values;
}

Values ReadAll(const TIniFile& ini, const Values& defaults)
{
    Values values{};
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        // Folding to 0 or 1 means a Mute default of 7 comes back as 1.
        values[k] = Keys[k] == KeyMute ? (ini.ReadBool(Section, Keys[k], defaults[k] != 0) ? 1 : 0)
                                       : ini.ReadInteger(Section, Keys[k], defaults[k]);
    }
    return values;
}

void WriteAll(TIniFile& ini, const Values& values)
{
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        if (Keys[k] == KeyMute)
            ini.WriteBool(Section, Keys[k], values[k] != 0);
        else
            ini.WriteInteger(Section, Keys[k], values[k]);
    }
}

} // namespace settings_values
