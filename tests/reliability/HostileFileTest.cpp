// Settings files that are not plain text files: reading never hangs or
// crashes and gives the defaults; writing fails with the usual error and
// never puts a regular file in place of what was there.

#include "ChildProcess.h"
#include "IniFile.h"
#include "SettingsFile.h"
#include "SettingsTexts.h"
#include "SettingsValues.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto Bound = 20s; // a case still running by then hangs
// 314,572,800 bytes. The cases reach this length with truncate, which extends a file with a hole
// that reads as zeros, so little disk space is used.
constexpr std::int64_t LargeSize = 300LL * 1024 * 1024;

using settings_values::Keys;

// Major number 1 is Linux's memory devices, where minor 3 is null and 5 is zero. mknod usually
// needs privileges, and a false result makes the test skip the case instead of failing it.
bool MakeDevice(const fs::path& node, unsigned minorNumber)
{
    return ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, minorNumber)) == 0;
}

// Reads the five settings with two different defaults: each read has to give
// its default. Then writes each one: each write has to fail with the error
// that names the file.
std::string ReadsDefaultsAndRefusesWrites(const fs::path& file)
{
    const QString path = ToQString(file);
    // The message is compared whole, so the path in it has to be the one given to TIniFile, not
    // the target of a link.
    const QString expected = QStringLiteral("Unable to write to ") + path;
    std::string problems;
    TIniFile ini(path);
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        // The defaults differ per key: -5 and 11 for k = 0, -9 and 15 for k = 4. A value really
        // read from the file could match one of the two but not both, so it can't pass for a
        // default.
        const auto low = static_cast<std::int32_t>(-5 - static_cast<int>(k));
        const auto high = static_cast<std::int32_t>(11 + k);
        if (ini.ReadInteger(settings_file::Section, Keys[k], low) != low
            || ini.ReadInteger(settings_file::Section, Keys[k], high) != high
            || !ini.ReadBool(settings_file::Section, Keys[k], true))
            problems += Keys[k].toStdString() + " did not read as its default; ";
    }
    for (std::size_t k = 0; k < Keys.size(); ++k) {
        // Each write has its own try, so one failure doesn't keep the remaining keys from being
        // checked. The problems add up, and an empty result means that everything behaved.
        try {
            if (Keys[k] == settings_file::KeyMute)
                ini.WriteBool(settings_file::Section, Keys[k], true);
            else
                ini.WriteInteger(settings_file::Section, Keys[k], 7);
            problems += "writing " + Keys[k].toStdString() + " succeeded; ";
        } catch (const EIniFileException& error) {
            if (error.Message() != expected)
                problems += "writing " + Keys[k].toStdString() + " failed with \""
                    + error.Message().toStdString() + "\"; ";
        }
    }
    return problems;
}

struct HostileCase
{
    const char* name;
    // Puts the hostile thing at `file` in `folder`; false when the system
    // does not allow making it.
    std::function<bool(const fs::path& folder, const fs::path& file)> make;
};

// Each case is made in a fresh folder, so helper names such as "pipe" can't collide. Link targets
// are relative and resolve from the folder that holds the link, not from the working directory.
const HostileCase HostileCases[] = {
    {"FIFO", [](const fs::path&, const fs::path& file) { return ::mkfifo(file.c_str(), 0644) == 0; }},
    {"character device like /dev/null",
     [](const fs::path&, const fs::path& file) { return MakeDevice(file, 3); }},
    {"character device like /dev/zero",
     [](const fs::path&, const fs::path& file) { return MakeDevice(file, 5); }},
    {"symbolic link to a FIFO",
     [](const fs::path& folder, const fs::path& file) {
         return ::mkfifo((folder / "pipe").c_str(), 0644) == 0 && ::symlink("pipe", file.c_str()) == 0;
     }},
    {"symbolic link to a device like /dev/zero",
     [](const fs::path& folder, const fs::path& file) {
         return MakeDevice(folder / "zero", 5) && ::symlink("zero", file.c_str()) == 0;
     }},
    {"directory",
     [](const fs::path&, const fs::path& file) {
         // The file inside has the settings file's own name and real settings, so the directory
         // isn't empty and a change to its content shows in the snapshot.
         fs::create_directory(file);
         WriteBytes(file / "Qm.Ini", settings_texts::ShortStored);
         return true;
     }},
    {"symbolic link loop",
     [](const fs::path& folder, const fs::path& file) {
         // Qm.Ini points to "loop" and "loop" points back to Qm.Ini, so resolving either one never
         // reaches a file.
         return ::symlink("loop", file.c_str()) == 0
             && ::symlink(file.filename().c_str(), (folder / "loop").c_str()) == 0;
     }},
    {"dangling symbolic link",
     [](const fs::path&, const fs::path& file) { return ::symlink("gone/Qm.Ini", file.c_str()) == 0; }},
    {"300 MiB sparse file with settings at its start",
     [](const fs::path&, const fs::path& file) {
         // The integers here are all 1, which is none of the defaults asked for (-9 to -5 and 11
         // to 15), so parsing even the start of this file would be reported.
         WriteBytes(file, "[Qm]\r\nVideo=1\r\nQuality=1\r\nMute=1\r\nTypeMixing=1\r\nMouseSpeed=1\r\n");
         return ::truncate(file.c_str(), LargeSize) == 0;
     }},
    {"symbolic link to a 300 MiB sparse file",
     [](const fs::path& folder, const fs::path& file) {
         WriteBytes(folder / "large", settings_texts::ShortStored);
         return ::truncate((folder / "large").c_str(), LargeSize) == 0
             && ::symlink("large", file.c_str()) == 0;
     }},
};

TEST(HostileFiles, ReadAsDefaultsWithoutHangingAndAreNeverReplaced)
{
    const ProgramIn program("/"); // its files lie anywhere
    int tried = 0;
    for (const HostileCase& c : HostileCases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        const fs::path file = folder / "Qm.Ini";
        if (!c.make(folder.Path(), file)) {
            std::cout << "[ NOT TRIED ] " << c.name << ": the system does not allow making it\n";
            continue;
        }
        ++tried;
        // Taken after make, so it holds the hostile thing and its helpers. Anything that differs
        // later comes from the reads and writes.
        const auto before = Snapshot(folder.Path());

        // Opening a FIFO that has no writer can block forever, hence the time limit.
        const ChildOutcome outcome = RunInChild([&] { return ReadsDefaultsAndRefusesWrites(file); }, Bound);

        EXPECT_TRUE(outcome.Passed()) << outcome.Describe();
        EXPECT_EQ(Snapshot(folder.Path()), before) << "what was there changed or files were added";
    }
    std::cout << "[ HOSTILE   ] " << tried << " of " << std::size(HostileCases) << " cases tried\n";
    // Three of the ten cases need a device node. Where mknod is refused seven remain, so the limit
    // of six leaves room for one more.
    EXPECT_GE(tried, 6) << "too few cases could be made here to mean anything";
}

// Random bytes with NULs and "\r" but no line break, optionally followed by
// settings: whatever reading finds, a save keeps every byte before the
// settings and reads back as written.
TEST(HostileFiles, RandomBytesAreKeptAndSavesReadBack)
{
    const ProgramIn program("/"); // its files lie anywhere
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(20240601);
    std::string noise(64 * 1024, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random() & 0xFF);
        // Without "\n" the noise stays one line, and the settings start a line of their own only
        // through their leading "\n".
        if (c == '\n') c = '\0';
    }
    // Puts one NUL and one "\r" at known places, whatever the generator gave.
    noise[100] = '\0';
    noise[200] = '\r';

    struct RandomCase
    {
        const char* name;
        std::string content;
        std::size_t kept;                  // the leading bytes a save must not touch
        std::array<std::int32_t, 5> found; // what reading gives, with default -1
    };
    const std::string settings = "\n[Qm]\nVideo=2\nMute=1\n";
    // The 6 added to the second size covers "\n[Qm]\n", so 65536 + 6 = 65542 bytes must stay, the
    // section header included. Only the lines after it may change.
    const RandomCase cases[] = {
        {"random bytes only", noise, noise.size(), {-1, -1, -1, -1, -1}},
        {"random bytes, then settings", noise + settings, noise.size() + 6, {2, -1, 1, -1, -1}},
    };
    // Covers a negative number and the largest 32-bit value, so a sign or digit lost in saving
    // shows when read back.
    const std::array<std::int32_t, 5> saved = {4, 1, 1, -123456, 2147483647};

    for (const RandomCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir folder;
        const fs::path file = folder / "Qm.Ini";
        WriteBytes(file, c.content);

        const ChildOutcome outcome = RunInChild(
            [&]() -> std::string {
                std::string problems;
                TIniFile ini(ToQString(file));
                for (std::size_t k = 0; k < Keys.size(); ++k) {
                    const std::int32_t got = ini.ReadInteger(settings_file::Section, Keys[k], -1);
                    if (got != c.found[k])
                        problems += Keys[k].toStdString() + " read " + std::to_string(got) + "; ";
                }
                settings_values::WriteAll(ini, saved);
                // Reads back through the same TIniFile object that did the writing.
                for (std::size_t k = 0; k < Keys.size(); ++k) {
                    const std::int32_t got = ini.ReadInteger(settings_file::Section, Keys[k], -1);
                    if (got != saved[k])
                        problems += Keys[k].toStdString() + " read back " + std::to_string(got) + "; ";
                }
                return problems;
            },
            Bound);

        EXPECT_TRUE(outcome.Passed()) << outcome.Describe();
        const std::string after = ReadBytes(file);
        // A shorter file ends the whole test here, the remaining case included.
        ASSERT_GE(after.size(), c.kept);
        EXPECT_TRUE(after.compare(0, c.kept, c.content, 0, c.kept) == 0)
            << "bytes before the settings changed";
        EXPECT_EQ(Snapshot(folder.Path()).size(), 1u) << "files were left beside the settings file";
    }
}

} // namespace
