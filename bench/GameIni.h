#pragma once

#include "SettingsValues.h"

#include <cstddef>
#include <string>
#include <string_view>

// Settings files as the game leaves them: the setup program's [Qm] section
// among the game's own sections (players, keys, levels, saved games, sound,
// network), with Windows line endings. Generated deterministically, so every
// run measures the same bytes.
namespace game_ini {

enum class QmPlace { First, Middle, Last };

std::string_view PlaceName(QmPlace place);

// The five values the setup program keeps in [Qm].
using QmValues = settings_file::Values;

// What the dialog shows when the file holds none of them: the defaults it
// reads with, and the mouse speed's slider where its form file puts it (5);
// the benchmarks do not load the form.
QmValues DialogDefaults();

// A file of exactly `size` bytes (at least a few hundred) with [Qm] holding
// `values` at `place` among the other sections.
std::string Make(std::size_t size, QmPlace place, const QmValues& values);

} // namespace game_ini
