/*
 * Builds INI text of an exact byte size, with the caller's [Qm] text placed first, in the middle
 * or last among made-up game sections. Make takes the length of that text off the total,
 * OtherSections fills the remaining budget with whole sections, a comment line closes the gap, and
 * the pieces are joined around [Qm]. The section builders draw from one shared Random, so adding,
 * removing or reordering a draw changes the text after it.
 */
#include "GameIni.h"

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace game_ini {
namespace {

constexpr std::string_view Eol = "\r\n";

// A small fixed-seed generator (xorshift64*): the same text on every run.
class Random
{
public:
    // The seed must not be zero: the shifts and XORs would keep a zero state at zero, and every
    // draw would be 0.
    explicit Random(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        // Only the returned value is multiplied, modulo 2^64; the stored state stays as the shifts
        // left it.
        return state_ * 0x2545F4914F6CDD1DULL;
    }

    int Between(int low, int high) // inclusive
    {
        // Needs low <= high, as high = low - 1 would divide by zero. Between(2, 6) takes the
        // remainder by 5, 0 to 4, and adds 2.
        return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
    }

    template <class T, std::size_t N>
    const T& Pick(const std::array<T, N>& items)
    {
        return items[static_cast<std::size_t>(Next() % N)];
    }

private:
    std::uint64_t state_;
};

constexpr std::array<std::string_view, 12> Names = {"Aldric", "Brenna", "Corvin",  "Dagny",
                                                    "Elwin",  "Fenna",  "Garrick", "Hilde",
                                                    "Ivo",    "Jorun",  "Kaspar",  "Liesel"};
constexpr std::array<std::string_view, 10> Maps = {"Moorgate",    "SunkenAbbey", "BogLantern", "ReedHollow",
                                                   "GreyFen",     "WillowMarsh", "OldQuarry",  "MistTower",
                                                   "PeatCellars", "CrowsFord"};
constexpr std::array<std::string_view, 10> Items = {
    "Sword", "Shield", "Lantern", "Rope", "HealingDraught", "RuneKey", "Bow", "Arrows", "Amulet", "Map"};
constexpr std::array<std::string_view, 4> Difficulties = {"Easy", "Normal", "Hard", "Nightmare"};

void Line(std::string& out, std::string_view key, std::string_view value)
{
    out.append(key).append("=").append(value).append(Eol);
}

void Line(std::string& out, std::string_view key, int value) { Line(out, key, std::to_string(value)); }

void Header(std::string& out, std::string_view name) { out.append("[").append(name).append("]").append(Eol); }

// Pads with zeros on the left and never shortens: Number(7, 3) gives "007", Number(1234, 3) stays
// "1234". Meant for values that are not negative, since the zeros would go before the sign.
std::string Number(int value, int width)
{
    std::string digits = std::to_string(value);
    while (static_cast<int>(digits.size()) < width) digits.insert(digits.begin(), '0');
    return digits;
}

std::string Player(Random& random, int index)
{
    std::string out;
    Header(out, "Player" + std::to_string(index));
    Line(out, "Name", random.Pick(Names));
    Line(out, "Level", random.Between(1, 60));
    Line(out, "Experience", random.Between(0, 2000000));
    Line(out, "Health", random.Between(1, 400));
    Line(out, "Mana", random.Between(0, 250));
    Line(out, "Gold", random.Between(0, 99999));
    Line(out, "Map", random.Pick(Maps));
    Line(out, "PosX", random.Between(0, 4095));
    Line(out, "PosY", random.Between(0, 4095));
    std::string inventory = "\"";
    const int count = random.Between(2, 6);
    // Each item is drawn independently, so one can appear twice.
    for (int i = 0; i < count; ++i) {
        if (i > 0) inventory += ',';
        inventory += random.Pick(Items);
    }
    inventory += '"';
    Line(out, "Inventory", inventory);
    return out;
}

std::string Level(Random& random, int index)
{
    std::string out;
    Header(out, "Level" + Number(index, 3));
    Line(out, "Map", random.Pick(Maps));
    Line(out, "Completed", random.Between(0, 1));
    Line(out, "BestTime", random.Between(60, 5400));
    Line(out, "Kills", random.Between(0, 300));
    Line(out, "Secrets", random.Between(0, 12));
    Line(out, "Stars", random.Between(0, 3));
    return out;
}

std::string SaveGame(Random& random, int index)
{
    std::string out;
    // About one save in four gets this line. It belongs to the section's own string, so [Qm]
    // cannot land between it and the header.
    if (random.Between(0, 3) == 0) out.append("; autosave").append(Eol);
    Header(out, "SaveGame" + Number(index, 2));
    Line(out, "Slot", index);
    std::string title = "\"";
    title.append(random.Pick(Maps)).append(" - ").append(random.Pick(Names)).append("\"");
    Line(out, "Title", title);
    std::string date = "2003-";
    // Days stop at 28, so the date exists in every month. Chained calls evaluate left to right
    // since C++17, which fixes the order of the draws.
    date.append(Number(random.Between(1, 12), 2)).append("-").append(Number(random.Between(1, 28), 2));
    date.append(" ")
        .append(Number(random.Between(0, 23), 2))
        .append(":")
        .append(Number(random.Between(0, 59), 2));
    Line(out, "Date", date);
    Line(out, "Difficulty", random.Pick(Difficulties));
    Line(out, "PlayTime", random.Between(0, 360000));
    std::string checksum = "$";
    // Eight random digits, not computed from the section's contents.
    checksum.append(Number(random.Between(0, 99999999), 8));
    Line(out, "Checksum", checksum);
    return out;
}

std::string Keys()
{
    std::string out;
    Header(out, "Keys");
    Line(out, "Up", 38);
    Line(out, "Down", 40);
    Line(out, "Left", 37);
    Line(out, "Right", 39);
    Line(out, "Fire", 32);
    Line(out, "Use", 13);
    Line(out, "Inventory", 73);
    Line(out, "Map", 77);
    return out;
}

std::string Sound(Random& random)
{
    std::string out;
    Header(out, "Sound");
    Line(out, "MasterVolume", random.Between(0, 100));
    Line(out, "MusicVolume", random.Between(0, 100));
    Line(out, "EffectsVolume", random.Between(0, 100));
    Line(out, "Device", "\"Primary Sound Driver\"");
    return out;
}

std::string Network(Random& random)
{
    std::string out;
    Header(out, "Network");
    Line(out, "Host", "\"moor-" + std::to_string(random.Between(1, 9)) + ".example.net\"");
    Line(out, "Port", random.Between(20000, 29999));
    Line(out, "Player", random.Pick(Names));
    Line(out, "Timeout", random.Between(5, 60));
    return out;
}

// The game's own sections, in the order the game writes them, until `budget`
// bytes would be exceeded.
std::vector<std::string> OtherSections(std::size_t budget)
{
    // The seed depends on the budget alone, so for one size and one [Qm] text the three places get
    // identical other sections.
    Random random(0x51u + budget);
    std::vector<std::string> sections;
    std::size_t used = 0;
    // Adds a section only if it fits whole, so `used` never exceeds `budget`; false tells the
    // caller to stop, even if a shorter section would still fit.
    const auto add = [&](std::string section) {
        if (used + section.size() > budget) return false;
        used += section.size();
        sections.push_back(std::move(section));
        return true;
    };
    std::string intro = "; Quellmoor";
    intro.append(Eol);
    if (!add(std::move(intro)) || !add(Keys()) || !add(Sound(random)) || !add(Network(random)))
        return sections;
    // Ends only when a section no longer fits. Indexes 1 to 4 give Level001, Level002, SaveGame03
    // and Player1, then 5 gives Level005; as the index keeps rising, no section name repeats.
    for (int index = 1;; ++index) {
        std::string next;
        switch (index % 4) {
        case 0: next = Player(random, index / 4); break;
        case 1:
        case 2: next = Level(random, index); break;
        default: next = SaveGame(random, index); break;
        }
        if (!add(std::move(next))) return sections;
    }
}

// A comment line of exactly `size` bytes (at least 3).
std::string Padding(std::size_t size)
{
    std::string out = ";";
    // A size of 3 gives no dashes, just ";" and the line ending; a smaller size would wrap around
    // to a huge count.
    out.append(size - 1 - Eol.size(), '-');
    out.append(Eol);
    return out;
}

} // namespace

std::string_view PlaceName(QmPlace place)
{
    switch (place) {
    case QmPlace::First: return "first";
    case QmPlace::Middle: return "middle";
    case QmPlace::Last: return "last";
    }
    return "?";
}

std::string Make(std::size_t size, QmPlace place, std::string_view qm)
{
    // Keeps the subtraction below from wrapping. With 256 bytes left, the intro (13), Keys (82)
    // and Sound (at most 94) fit, so `others` has at least three entries.
    if (size < qm.size() + 256) throw std::invalid_argument("settings file too small");
    const std::size_t budget = size - qm.size();
    std::vector<std::string> others = OtherSections(budget);
    std::size_t used = 0;
    for (const std::string& section : others) used += section.size();
    // The last bytes are a comment line; it needs at least three of them.
    while (budget - used > 0 && budget - used < 3) {
        // With a gap of 1 or 2 bytes the last section is given up; its size widens the gap well
        // past 3, so one pass is enough.
        used -= others.back().size();
        others.pop_back();
    }
    // The padding joins the last section instead of becoming an entry of its own, so it counts
    // towards that section's size when the split is chosen.
    if (budget > used) others.back().append(Padding(budget - used));

    std::size_t split = 0; // the [Qm] section goes before others[split]
    if (place == QmPlace::Last) split = others.size();
    if (place == QmPlace::Middle) {
        std::size_t before = 0;
        // With a budget of 900, sections go ahead of [Qm] while they total at most 450 bytes, so
        // it starts at or before the midpoint of the other text.
        while (split < others.size() && before + others[split].size() <= budget / 2)
            before += others[split++].size();
    }

    std::string text;
    text.reserve(size);
    // Runs one step past the last section, because for QmPlace::Last the split equals
    // others.size().
    for (std::size_t i = 0; i <= others.size(); ++i) {
        if (i == split) text += qm;
        if (i < others.size()) text += others[i];
    }
    if (text.size() != size) throw std::logic_error("settings file of the wrong size");
    return text;
}

} // namespace game_ini
