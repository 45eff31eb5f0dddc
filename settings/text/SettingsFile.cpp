/*
 * Plain concatenation: "/opt/qm" without its final slash would give "/opt/qmdata/Qm.Ini".
 */
#include "SettingsFile.h"

namespace settings_file {

QString PathIn(const QString& programDir) { return programDir + DataDirectory + Name + Extension; }

} // namespace settings_file
