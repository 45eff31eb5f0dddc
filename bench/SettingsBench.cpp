// How long the setup dialog takes to load and to save its settings, against
// the cost of simply copying the same file durably, for settings files of
// growing size with the [Qm] section at the start, in the middle and at the
// end. The dialog is the program's own, on Qt's offscreen platform, driven
// through its handlers as its events drive it.
//
//   load      FormCreate: LoadSettings, five reads
//   save      an "OK" (ButtonExitClick): SaveSettings, five writes, every
//             value the dialog shows changed (TypeMixing, which it does not
//             show, is written back as read)
//   baseline  five durable copies of the file: read it, write a temporary
//             file beside the copy, fsync, rename over the copy, fsync the
//             folder (without that the rename itself may not survive a crash)
//   reads     five plain reads of the whole file (for reference: what any
//             reader of the file pays)
//   no-op     an "OK" without a change: it should write nothing at all
//   one key   an "OK" in which only Video changes: one durable write
// The last two are compared with one durable copy (a fifth of baseline).
//
// The six are measured in interleaved rounds (the order rotating every
// round) so that load from elsewhere on the machine falls on all of them
// alike; the figures are medians over the rounds.
//
// Usage: qm_settings_bench [--dir DIR] [--seconds S]
//   DIR  where the files go (default: settings-bench/ beside this program);
//        it should be on the disk the game runs from, not a RAM disk
//   S    time spent on each file (default 1.5; at least 5 rounds each)

#include "EventHandler.h"
#include "FileName.h"
#include "GameIni.h"
#include "Median.h"
#include "ProgramFolder.h"
#include "Setform.h"
#include "TApplication.h"
#include "TButton.h"
#include "TCheckBox.h"
#include "TRadioGroup.h"
#include "TTrackBar.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::Median;
using Clock = std::chrono::steady_clock;
using game_ini::QmPlace;

constexpr int Repeats = 5; // five reads, five writes, five copies
constexpr int MinRounds = 5;
constexpr int MaxRounds = 400;
constexpr double RatioTarget = 1.5;
constexpr double ExponentTarget = 1.1; // no faster than linear, within noise
// Against one durable copy: an OK that changes nothing, one that changes one key.
constexpr double NoOpTarget = 0.1;
constexpr double OneKeyTarget = 1.25;
// The size of a player's settings file (a real Qm.Ini is about 100 bytes):
// the two targets against a copy hold for files up to it. An OK reads the
// file anew for each of its five keys, so for the larger files measured here
// it costs more; their rows show that it grows no faster than linearly.
constexpr std::size_t PlayersSize = 1024;

constexpr std::array<std::size_t, 4> Sizes = {1024, 100 * 1024, 1024 * 1024, 10 * 1024 * 1024};
constexpr std::array<QmPlace, 3> Places = {QmPlace::First, QmPlace::Middle, QmPlace::Last};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "qm_settings_bench: %s\n", what.c_str());
    std::exit(1);
}

// Creates `file` opened with `flags` and puts `bytes` in it durably.
void WriteSynced(const fs::path& file, const std::string& bytes, int flags)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0) Fail("cannot create " + file.string());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) Fail("cannot write " + file.string());
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) Fail("cannot write " + file.string());
}

void WriteWhole(const fs::path& file, const std::string& bytes) { WriteSynced(file, bytes, O_TRUNC); }

// The whole of a file, as any reader would get it.
std::string ReadWhole(const fs::path& source)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info = {};
    if (in < 0 || ::fstat(in, &info) != 0) Fail("cannot read " + source.string());
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(in, bytes.data() + got, bytes.size() - got);
        if (n <= 0) Fail("cannot read " + source.string());
        got += static_cast<std::size_t>(n);
    }
    ::close(in);
    return bytes;
}

// The baseline: one durable copy of `source` over `target`.
void DurableCopy(const fs::path& source, const fs::path& target, const fs::path& temporary)
{
    WriteSynced(temporary, ReadWhole(source), O_EXCL);
    if (::rename(temporary.c_str(), target.c_str()) != 0) Fail("cannot rename " + temporary.string());
    const int folder = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || ::fsync(folder) != 0) Fail("cannot sync " + target.parent_path().string());
    ::close(folder);
}

// What the dialog shows, and so saves: the video mode, the two check boxes
// and the mouse speed (TypeMixing is not shown: it is saved as read).
struct Shown
{
    int video = 0;
    bool quality = false;
    bool mute = false;
    int mouseSpeed = 0;

    bool operator==(const Shown&) const = default;
};

// Values of the same width as the defaults, so the file keeps its size.
Shown ShownFor(int round)
{
    const int flip = round % 2;
    return {3 + flip, flip == 0, flip != 0, 5 + flip};
}

// The setup dialog, driven through its own handlers as the program's events
// drive it: FormCreate loads the settings (LoadSettings), ButtonExitClick
// with "OK" as its sender saves them (SaveSettings) and closes the dialog.
class Dialog
{
public:
    Dialog() : form_(std::make_unique<TFormSetup>()) {}

    void Load() { CallEventHandler(form_.get(), QStringLiteral("FormCreate")); }
    void Ok() { CallEventHandler(&Get<TButton>("ButtonSaveExit"), QStringLiteral("ButtonExitClick")); }

    Shown Showing() const
    {
        return {Get<TRadioGroup>("RadioGroupVideo").ItemIndex(), Get<TCheckBox>("CheckBoxQuality").Checked(),
                Get<TCheckBox>("CheckBoxMute").Checked(), Get<TTrackBar>("TrackBarMouseSpeed").Position()};
    }

    // What the player sets before pressing OK.
    void Show(const Shown& shown)
    {
        Get<TRadioGroup>("RadioGroupVideo").setItemIndex(shown.video);
        Get<TCheckBox>("CheckBoxQuality").setChecked(shown.quality);
        Get<TCheckBox>("CheckBoxMute").setChecked(shown.mute);
        Get<TTrackBar>("TrackBarMouseSpeed").setPosition(shown.mouseSpeed);
    }

private:
    template <class Control>
    Control& Get(const char* name) const
    {
        auto* control = form_->findChild<Control*>(QString::fromLatin1(name));
        if (control == nullptr) Fail(std::string("the dialog has no ") + name);
        return *control;
    }

    std::unique_ptr<TFormSetup> form_;
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Duration(double seconds)
{
    char text[32];
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%7.1f us", seconds * 1e6);
    else if (seconds < 1)
        std::snprintf(text, sizeof text, "%7.2f ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%7.3f s ", seconds);
    return text;
}

std::string SizeName(std::size_t size)
{
    if (size >= 1024 * 1024) return std::to_string(size / (1024 * 1024)) + " MiB";
    return std::to_string(size / 1024) + " KiB";
}

// The exponent b of time = a * size^b, by least squares on the logarithms.
double Exponent(const std::vector<double>& sizes, const std::vector<double>& times)
{
    const double n = static_cast<double>(sizes.size());
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const double x = std::log(sizes[i]);
        const double y = std::log(times[i]);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

struct Result
{
    std::size_t size = 0;
    QmPlace place = QmPlace::First;
    int rounds = 0;
    double load = 0;
    double save = 0;
    double baseline = 0;
    double reads = 0;
    double noOp = 0;
    double oneKey = 0;

    double copy() const { return baseline / Repeats; }
};

// `qm` is the dialog's section as it saves it into a new file.
Result Measure(const fs::path& data, std::size_t size, QmPlace place, std::string_view qm, double budget)
{
    const fs::path file = data / "Qm.Ini";
    const fs::path copy = data / "Copy.Ini";
    const fs::path temporary = data / "Copy.Ini.new";
    WriteWhole(file, game_ini::Make(size, place, qm));

    // The six operations of a round: baseline, reads, load, save, no-op
    // save, one-key save. Saves alternate between two sets of values; every
    // load must show what the last save wrote.
    Dialog dialog;
    Shown saved = dialog.Showing();
    int saves = 0;
    std::size_t readBytes = 0;
    const std::array<std::function<void()>, 6> operations = {
        [&] {
            for (int i = 0; i < Repeats; ++i) DurableCopy(file, copy, temporary);
        },
        [&] {
            for (int i = 0; i < Repeats; ++i) readBytes += ReadWhole(file).size();
        },
        [&] {
            dialog.Show({0, false, false, 0});
            dialog.Load();
            if (dialog.Showing() != saved) Fail("load showed other values than saved");
        },
        [&] {
            saved = ShownFor(saves++);
            dialog.Show(saved);
            dialog.Ok();
        },
        [&] {
            dialog.Show(saved);
            dialog.Ok();
        },
        [&] {
            saved.video = saved.video == 3 ? 4 : 3;
            dialog.Show(saved);
            dialog.Ok();
        },
    };

    // One round unmeasured, to settle the page cache and the allocator.
    for (const auto& operation : operations) operation();

    std::array<std::vector<double>, operations.size()> samples;
    const Clock::time_point start = Clock::now();
    int rounds = 0;
    while (rounds < MaxRounds && (rounds < MinRounds || Seconds(Clock::now() - start) < budget)) {
        for (std::size_t k = 0; k < operations.size(); ++k) {
            // Rotate the order so no operation always follows the same one.
            const std::size_t which = (k + static_cast<std::size_t>(rounds)) % operations.size();
            const Clock::time_point t0 = Clock::now();
            operations[which]();
            samples[which].push_back(Seconds(Clock::now() - t0));
        }
        ++rounds;
    }
    dialog.Load();
    if (dialog.Showing() != saved) Fail("the file lost the last save");
    if (fs::file_size(file) != size) Fail("a save changed the size of the file");
    fs::remove(file);
    fs::remove(copy);

    if (readBytes == 0) Fail("nothing read");
    return {size,
            place,
            rounds,
            Median(samples[2]),
            Median(samples[3]),
            Median(samples[0]),
            Median(samples[1]),
            Median(samples[4]),
            Median(samples[5])};
}

} // namespace

int main(int argc, char** argv)
{
    fs::path dir;
    double budget = 1.5;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (arg == "--seconds" && i + 1 < argc) {
            budget = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: %s [--dir DIR] [--seconds S]\n", argv[0]);
            return 2;
        }
    }
    if (dir.empty()) dir = fs::read_symlink("/proc/self/exe").parent_path() / "settings-bench";
    // The dialog in a program folder of the benchmark's own, kept open as
    // the program keeps its own; no window is shown.
    fs::create_directories(dir / "data");
    program_folder::Use(
        program_folder::Program{file_name::FromBytes((dir / "Setup").native()),
                                UniqueFd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))});
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    char* arguments[] = {argv[0], nullptr};
    int argumentCount = 1;
    TApplication application(argumentCount, arguments);
    // The dialog's section as it saves it into a new file: its defaults.
    fs::remove(dir / "data" / "Qm.Ini");
    Dialog().Ok();
    const std::string qm = ReadWhole(dir / "data" / "Qm.Ini");

    std::printf("Settings file I/O: the dialog's load (5 reads) and an OK that changes what it shows\n"
                "(5 writes), against a baseline of 5 durable copies of the same file (read, write a\n"
                "temporary file, fsync, rename over, fsync the folder); for reference, 5 plain reads\n"
                "of the whole file. no-op: an OK that changes nothing; 1 key: an OK that changes\n"
                "one key; both against one durable copy (copy = baseline / 5).\n"
                "Medians of interleaved rounds; files in %s\n\n",
                dir.c_str());
    std::printf("%-8s %-7s %6s  %11s %11s %11s %11s %11s %11s  %9s %9s %10s %10s\n", "size", "[Qm]", "rounds",
                "load", "save", "baseline", "reads", "no-op", "1 key", "load/base", "save/base", "no-op/copy",
                "1key/copy");
    std::fflush(stdout);

    std::vector<Result> results;
    double worstRatio = 0;
    double worstNoOp = 0;
    double worstOneKey = 0;
    for (const std::size_t size : Sizes) {
        for (const QmPlace place : Places) {
            const Result r = Measure(dir / "data", size, place, qm, budget);
            results.push_back(r);
            const double loadRatio = r.load / r.baseline;
            const double saveRatio = r.save / r.baseline;
            const double noOpRatio = r.noOp / r.copy();
            const double oneKeyRatio = r.oneKey / r.copy();
            worstRatio = std::max({worstRatio, loadRatio, saveRatio});
            if (size <= PlayersSize) {
                worstNoOp = std::max(worstNoOp, noOpRatio);
                worstOneKey = std::max(worstOneKey, oneKeyRatio);
            }
            std::printf("%-8s %-7s %6d  %s %s %s %s %s %s  %9.2f %9.2f %10.3f %10.2f\n",
                        SizeName(size).c_str(), std::string(game_ini::PlaceName(place)).c_str(), r.rounds,
                        Duration(r.load).c_str(), Duration(r.save).c_str(), Duration(r.baseline).c_str(),
                        Duration(r.reads).c_str(), Duration(r.noOp).c_str(), Duration(r.oneKey).c_str(),
                        loadRatio, saveRatio, noOpRatio, oneKeyRatio);
            std::fflush(stdout);
        }
    }

    std::printf("\nGrowth with size: exponent b of time ~ size^b, least squares on log-log over the\n"
                "four sizes (in brackets: the slope from 1 MiB to 10 MiB alone)\n\n");
    std::printf("%-7s %16s %16s %16s %16s\n", "[Qm]", "load", "save", "baseline", "reads");
    double worstExponent = 0;
    for (const QmPlace place : Places) {
        std::array<std::vector<double>, 4> times;
        std::vector<double> sizes;
        for (const Result& r : results) {
            if (r.place != place) continue;
            sizes.push_back(static_cast<double>(r.size));
            times[0].push_back(r.load);
            times[1].push_back(r.save);
            times[2].push_back(r.baseline);
            times[3].push_back(r.reads);
        }
        std::printf("%-7s", std::string(game_ini::PlaceName(place)).c_str());
        for (std::size_t k = 0; k < 4; ++k) {
            const double fit = Exponent(sizes, times[k]);
            const std::size_t n = sizes.size();
            const double slope =
                std::log(times[k][n - 1] / times[k][n - 2]) / std::log(sizes[n - 1] / sizes[n - 2]);
            if (k < 2) worstExponent = std::max(worstExponent, fit);
            std::printf("      %5.2f (%4.2f)", fit, slope);
        }
        std::printf("\n");
    }

    std::printf("\nTargets: every ratio <= %.2f: %s (worst %.2f); load and save growing no faster\n"
                "than linearly (fitted exponent <= %.2f): %s (worst %.2f)\n",
                RatioTarget, worstRatio <= RatioTarget ? "met" : "NOT met", worstRatio, ExponentTarget,
                worstExponent <= ExponentTarget ? "met" : "NOT met", worstExponent);
    std::printf("Against one durable copy, for files up to %s: an OK that changes nothing < %.2f: %s\n"
                "(worst %.3f); an OK that changes one key <= %.2f: %s (worst %.2f)\n",
                SizeName(PlayersSize).c_str(), NoOpTarget, worstNoOp < NoOpTarget ? "met" : "NOT met",
                worstNoOp, OneKeyTarget, worstOneKey <= OneKeyTarget ? "met" : "NOT met", worstOneKey);
    std::error_code ignored;
    fs::remove(dir, ignored); // only when empty
    return 0;
}
