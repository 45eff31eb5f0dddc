// Every system call of one save made to fail in turn, by a preloaded library
// that fails only calls on the settings file, its temporary file and its
// folder. After each failure the file holds exactly its old or its new bytes
// (in place: its old bytes whenever the failure came before the first byte
// was overwritten) and the error is reported; nothing is left beside it.

#include "ProcessRun.h"
#include "ProfileFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::string_view Small = "; notes\r\n[Qm]\r\nVideo=1\r\nMute=0\r\n[Other]\r\nA=\xFF\r\n";
constexpr std::string_view Large = "; notes\r\n[Qm]\r\nVideo=123456789\r\nMute=0\r\n[Other]\r\nA=\xFF\r\n";

struct FaultCase
{
    const char* name;
    std::optional<std::string_view> before; // nothing: no file yet
    const char* value;                      // the new Video
    bool inPlace;                           // a second link forces the write in place
};

const FaultCase FaultCases[] = {
    {"atomic, file grows", Small, "123456789", false},
    {"atomic, new file", std::nullopt, "123456789", false},
    {"in place, file grows", Small, "123456789", true},
    {"in place, file shrinks", Large, "1", true},
};

struct Call
{
    std::string function;
    std::string path;
};

// The reason a failure of these calls is reported with.
const std::map<std::string, std::string> Reasons = {
    {"flock", "the folder's lock could not be taken"},
    {"write", "disk full"},
    {"pwrite", "disk full"},
    {"fallocate", "disk full"},
};

std::vector<Call> ReadLog(const fs::path& log)
{
    std::vector<Call> calls;
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number;
        Call call;
        fields >> number >> call.function >> call.path;
        calls.push_back(call);
    }
    return calls;
}

class FaultInjection : public ::testing::Test
{
protected:
    // Puts the case's file in place: fresh, and with a second name when the
    // write is to go in place.
    void Prepare(const FaultCase& c)
    {
        fs::remove_all(dir_.Path());
        fs::create_directories(dir_.Path());
        fs::remove(other_);
        if (!c.before) return;
        WriteBytes(file_, *c.before);
        if (c.inPlace) fs::create_hard_link(file_, other_);
    }

    ProcessResult Save(const FaultCase& c, int failAt, const fs::path& log)
    {
        return RunProgram({QM_SETTINGS_PROBE, "save", file_.string(), "Video", c.value},
                          {"LD_PRELOAD=" QM_FAIL_CALL, "QM_FAULT_FOLDER=" + dir_.Path().string(),
                           "QM_FAULT_FAIL_AT=" + std::to_string(failAt), "QM_FAULT_LOG=" + log.string()});
    }

    ScratchDir dir_{"data"};
    ScratchDir logs_{"logs"};
    fs::path file_ = dir_ / "Qm.Ini";
    fs::path other_ = logs_.Path().parent_path() / "second name of Qm.Ini";
};

TEST_F(FaultInjection, EveryFailingCallLeavesOldOrNewBytesAndReportsTheError)
{
    int tried = 0;
    for (const FaultCase& c : FaultCases) {
        SCOPED_TRACE(c.name);
        // The bytes a successful save leaves.
        Prepare(c);
        const fs::path countLog = logs_ / "count";
        fs::remove(countLog);
        const ProcessResult clean = Save(c, 0, countLog);
        ASSERT_EQ(clean.exitCode, 0) << clean.output;
        const std::string expectedNew = ReadBytes(file_);
        const std::string expectedOld = c.before ? std::string(*c.before) : std::string();
        const std::vector<Call> calls = ReadLog(countLog);
        ASSERT_GT(calls.size(), 5u);
        std::size_t firstOverwrite = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].function == "pwrite" && calls[i].path == file_.string()) {
                firstOverwrite = i;
                break;
            }
        }
        ASSERT_EQ(firstOverwrite < calls.size(), c.inPlace) << "in place: " << c.inPlace;

        int reported = 0;
        for (std::size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(::testing::Message()
                         << "call " << i + 1 << ": " << calls[i].function << " " << calls[i].path);
            Prepare(c);
            fs::remove(logs_ / "run");
            const ProcessResult run = Save(c, static_cast<int>(i + 1), logs_ / "run");
            ++tried;
            const bool exists = fs::exists(file_);
            const std::string now = exists ? ReadBytes(file_) : std::string();
            ASSERT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.output;
            if (run.exitCode == 0) {
                // Only a call whose failure changes nothing may pass unreported.
                EXPECT_EQ(now, expectedNew);
            } else {
                ++reported;
                EXPECT_NE(run.output.find("error: Unable to write to " + file_.string() + "\n"),
                          std::string::npos)
                    << run.output;
                EXPECT_TRUE(now == expectedOld || now == expectedNew) << now;
                if (const auto reason = Reasons.find(calls[i].function); reason != Reasons.end()) {
                    EXPECT_NE(run.output.find("reason: " + reason->second + "\n"), std::string::npos)
                        << run.output;
                }
                if (!c.before) {
                    EXPECT_TRUE(!exists || now == expectedNew);
                }
                if (c.inPlace && i < firstOverwrite) {
                    EXPECT_EQ(now, expectedOld);
                }
            }
            if (c.inPlace) {
                EXPECT_EQ(ReadBytes(other_), now);
            }
            const std::set<std::string> expectedEntries =
                exists ? std::set<std::string>{"Qm.Ini"} : std::set<std::string>{};
            EXPECT_EQ(Entries(dir_.Path()), expectedEntries);
        }
        std::cout << "[ INJECTED ] " << c.name << ": " << calls.size() << " calls failed in turn, "
                  << reported << " reported as errors\n";
    }
    std::cout << "[ INJECTED ] " << tried << " injection points in all\n";
}

} // namespace
