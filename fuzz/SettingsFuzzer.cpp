// Fuzzes saving the settings. The input is the whole content of Qm.Ini; the
// five settings are read, then written in the order the dialog saves them,
// and the result must:
//   - read back exactly as written;
//   - keep every other line of the file, byte for byte and in order. The
//     lines a save may change are the first line of each of the five keys in
//     the first [Qm] section (names without regard to letter case, blanks
//     around them not counting), plus the lines it adds: missing keys and,
//     when there was no [Qm] section, its header. A last line without a line
//     ending ("\n", or "\r\n" of which a final "\r" is half) may gain one;
//   - leave no other file behind in the folder.
// A UTF-16LE file must keep its encoding, and a UTF-16BE one (which the game
// cannot read) must read as the defaults and refuse the save unchanged.
// Any violation stops the run with a message.

#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"
#include "SettingsValues.h"
#include "ShowBytes.h"

#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

// ---- The folder the settings file lives in, one per process ----------------

std::string ScratchFolder;
std::string FilePath;

void RemoveFolder()
{
    if (ScratchFolder.empty()) return;
    ::unlink(FilePath.c_str());
    ::rmdir(ScratchFolder.c_str());
}

// libFuzzer keeps the failing input; the folder goes.
[[noreturn]] void Fail(const char* what, const std::string& detail = {})
{
    std::fprintf(stderr, "\n*** settings fuzzer: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    RemoveFolder();
    std::abort();
}

void MakeFolder()
{
    // A memory file system keeps the many atomic replacements cheap.
    std::string base = "/dev/shm";
    if (::access(base.c_str(), W_OK) != 0) {
        const char* tmp = std::getenv("TMPDIR");
        base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
    }
    std::string pattern = base + "/qm-settings-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder", pattern);
    ScratchFolder = pattern;
    FilePath = ScratchFolder + "/Qm.Ini";
    std::atexit(RemoveFolder);
    // The folder is the program's, kept open as the program keeps its own.
    program_folder::Use(
        program_folder::Program{QString::fromStdString(ScratchFolder + "/Setup"),
                                UniqueFd(::open(ScratchFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))});
}

void WriteFile(const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(FilePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create the settings file", FilePath);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0) Fail("cannot write the settings file", FilePath);
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
}

std::string ReadFile()
{
    const int fd = ::open(FilePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("the settings file is gone", FilePath);
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) Fail("cannot read the settings file back", FilePath);
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

std::vector<std::string> FolderEntries()
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(ScratchFolder.c_str());
    if (dir == nullptr) Fail("cannot list the folder", ScratchFolder);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// ---- A model of the file's lines -------------------------------------------

struct Line
{
    std::string_view content;    // without its line ending
    std::string_view terminator; // "\n" or "\r\n"; for a last line also "\r" or nothing
};

// Lines end at "\n"; a "\r" just before it, or just before the end of the
// text, belongs to the line ending.
std::vector<Line> SplitLines(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t newline = text.find('\n', pos);
        const std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        if (end > pos && text[end - 1] == '\r') --end;
        lines.push_back({text.substr(pos, end - pos), text.substr(end, next - end)});
        pos = next;
    }
    return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v'; }

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

enum class Kind { Other, Section, Key };

struct Classified
{
    Kind kind = Kind::Other;
    std::string_view name;
};

// A header's name runs to its first "]" or to the end of the line; a UTF-8
// byte-order mark is part of the first line.
Classified Classify(std::string_view content)
{
    const std::string_view t = Trim(content);
    if (t.empty()) return {};
    if (t.front() == '[') {
        const std::size_t close = t.find(']');
        return {Kind::Section, Trim(t.substr(1, close == std::string_view::npos ? close : close - 1))};
    }
    if (t.front() == ';') return {};
    return {Kind::Key, Trim(t.substr(0, t.find('=')))};
}

// The five keys, in the order the dialog saves them, as bytes.
const std::array<std::string, 5> KeyNames = [] {
    std::array<std::string, 5> names;
    for (std::size_t k = 0; k < names.size(); ++k) names[k] = settings_values::Keys[k].toStdString();
    return names;
}();

// Where the first [Qm] section is and the first line of each key in it.
struct Layout
{
    std::optional<std::size_t> header;
    std::array<std::optional<std::size_t>, 5> keys;
};

Layout Analyse(const std::vector<Line>& lines)
{
    Layout layout;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const Classified line = Classify(lines[i].content);
        if (line.kind == Kind::Section) {
            if (layout.header) break;
            if (SameName(line.name, "Qm")) layout.header = i;
        } else if (layout.header && line.kind == Kind::Key) {
            for (std::size_t k = 0; k < KeyNames.size(); ++k)
                if (!layout.keys[k] && SameName(line.name, KeyNames[k])) layout.keys[k] = i;
        }
    }
    return layout;
}

void CheckOtherLinesKept(std::string_view before, std::string_view after)
{
    const std::vector<Line> oldLines = SplitLines(before);
    const std::vector<Line> newLines = SplitLines(after);
    const Layout oldLayout = Analyse(oldLines);
    const Layout newLayout = Analyse(newLines);

    if (!newLayout.header) Fail("no [Qm] section after saving");
    std::vector<bool> written(newLines.size(), false);
    for (std::size_t k = 0; k < KeyNames.size(); ++k) {
        if (!newLayout.keys[k]) Fail("a saved key is not in the [Qm] section", std::string(KeyNames[k]));
        written[*newLayout.keys[k]] = true;
    }
    if (!oldLayout.header) written[*newLayout.header] = true;

    std::vector<const Line*> kept;
    for (std::size_t i = 0; i < newLines.size(); ++i)
        if (!written[i]) kept.push_back(&newLines[i]);

    std::vector<const Line*> expected;
    for (std::size_t i = 0; i < oldLines.size(); ++i) {
        bool isKey = false;
        for (const auto& key : oldLayout.keys) isKey = isKey || key == i;
        if (!isKey) expected.push_back(&oldLines[i]);
    }

    if (kept.size() != expected.size())
        Fail("lines were added or lost",
             std::to_string(expected.size()) + " other lines before, " + std::to_string(kept.size())
                 + " after");
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (kept[i]->content != expected[i]->content)
            Fail("a line changed",
                 "\"" + Show(expected[i]->content) + "\" became \"" + Show(kept[i]->content) + "\"");
        // Only a last line without a whole line ending may have it completed.
        const std::string_view was = expected[i]->terminator;
        const std::string_view now = kept[i]->terminator;
        const bool completed = was.find('\n') == std::string_view::npos && now.substr(0, was.size()) == was;
        if (now != was && !completed)
            Fail("a line ending changed", "after \"" + Show(expected[i]->content) + "\"");
    }
}

// ---- The values to save -----------------------------------------------------

std::uint64_t Hash(const std::uint8_t* data, std::size_t size)
{
    std::uint64_t h = 1469598103934665603ULL;
    for (std::size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 1099511628211ULL;
    return h;
}

std::int32_t ValueFor(std::uint64_t hash, std::size_t key)
{
    std::uint64_t x = hash + 0x9E3779B97F4A7C15ULL * (key + 1);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    x ^= x >> 31;
    switch (x & 3) {
    case 0: return static_cast<std::int32_t>((x >> 8) % 10);
    case 1:
        return (x & 4) ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
    default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(x >> 32));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (ScratchFolder.empty()) MakeFolder();
    WriteFile(data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);
    const std::array<QString, 5>& keys = settings_values::Keys;
    const QString& section = settings_file::Section;
    const QString path = QString::fromStdString(FilePath);

    // A UTF-16 file has lines of its own, which the profile model fuzzer
    // checks: here a UTF-16BE file must give the defaults and refuse the save
    // untouched, and a UTF-16LE file must keep its byte-order mark and refuse
    // a save only for an odd last byte. Every other file is bytes.
    const std::string_view mark = std::string_view(before).substr(0, 2);
    const bool utf16le = mark == "\xFF\xFE";
    const bool utf16be = mark == "\xFE\xFF";

    // Reading: a key the file does not have gives the default.
    const Layout layout = Analyse(SplitLines(before));
    {
        const TIniFile ini(path);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::int32_t first = ini.ReadInteger(section, keys[k], -7);
            const std::int32_t second = ini.ReadInteger(section, keys[k], 7);
            if ((utf16be || (!utf16le && !layout.keys[k])) && (first != -7 || second != 7))
                Fail("a missing key did not read as its default", std::string(KeyNames[k]));
            (void)ini.ReadBool(section, keys[k], true);
        }
    }

    // Saving, in the order the dialog saves.
    const std::uint64_t hash = Hash(data, size);
    settings_values::Values values{};
    for (std::size_t k = 0; k < keys.size(); ++k) values[k] = ValueFor(hash, k);
    // Mute is saved as a Boolean and reads back as 0 or 1.
    std::int32_t& mute = settings_values::At(values, settings_file::KeyMute);
    mute &= 1;
    try {
        TIniFile ini(path);
        settings_values::WriteAll(ini, values);
        if (utf16be) Fail("a save into a UTF-16BE file did not fail");
    } catch (const EIniFileException& error) {
        const bool oddUtf16le = utf16le && size % 2 != 0;
        if (!utf16be && !oddUtf16le) Fail("saving a regular, writable file failed", error.what());
        if (utf16be && ReadFile() != before) Fail("a refused save changed a UTF-16BE file");
        return 0;
    }

    {
        const TIniFile ini(path);
        for (std::size_t k = 0; k < keys.size(); ++k) {
            const std::int32_t got = ini.ReadInteger(section, keys[k], values[k] == 0 ? 1 : 0);
            if (got != values[k])
                Fail("a saved value read back differently",
                     std::string(KeyNames[k]) + " saved " + std::to_string(values[k]) + ", read "
                         + std::to_string(got));
        }
    }

    const std::string after = ReadFile();
    if (utf16le && after.substr(0, 2) != mark) Fail("a UTF-16LE file lost its byte-order mark");
    if (!utf16le) CheckOtherLinesKept(before, after);

    const std::vector<std::string> entries = FolderEntries();
    if (entries.size() != 1 || entries.front() != "Qm.Ini")
        Fail("files were left beside the settings file",
             entries.size() > 1 ? entries.front() + ", " + entries.back() : std::string("none"));
    return 0;
}
