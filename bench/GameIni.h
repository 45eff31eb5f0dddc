#pragma once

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

// A file of exactly `size` bytes (at least a few hundred) with the setup
// program's section `qm` (its text, header and key lines, each ending in
// CRLF) at `place` among the other sections.
std::string Make(std::size_t size, QmPlace place, std::string_view qm);

} // namespace game_ini
