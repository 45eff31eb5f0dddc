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

// The five values the setup program keeps in [Qm].
struct QmValues
{
    int video = 3;
    int quality = 0;
    bool mute = false;
    int typeMixing = 16;
    int mouseSpeed = 5;
};

// A file of exactly `size` bytes (at least a few hundred) with [Qm] holding
// `values` at `place` among the other sections.
std::string Make(std::size_t size, QmPlace place, const QmValues& values = {});

} // namespace game_ini
