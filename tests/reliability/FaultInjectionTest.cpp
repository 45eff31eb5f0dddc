// Every system call of one save made to fail in turn, by a preloaded library
// that fails only calls on the settings file, its temporary file and its
// folder. After each failure the file holds exactly its old or its new bytes
// (in place: its old bytes whenever the failure came before the first byte
// was overwritten) and the error is reported; nothing is left beside it.
// A few failures mean only that the file cannot be replaced as a whole: then
// it is written in place instead. And a save that changes nothing makes no
// call that writes.

#include "AclBytes.h"
#include "ProcessRun.h"
#include "ProfileFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"
#include "Users.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace acl_bytes;

constexpr std::string_view Small = settings_texts::Stored;
// Small with a longer Video, for a save that shrinks it.
constexpr std::string_view Large =
    "; kept as it is\r\n[Qm]\r\nVideo=123456789\r\nMute=0\r\n\r\n[Other]\r\nA=\xFF\r\n";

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

std::optional<std::string> Attribute(const fs::path& file, const char* name)
{
    char value[256];
    const ssize_t size = ::getxattr(file.c_str(), name, value, sizeof value);
    if (size < 0) return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

// The ACL a folder gives every new file: owner rwx, group r-x, mask rwx,
// others r-x.
const std::string DefaultAcl = Acl({{UserObj, 7}, {GroupObj, 5}, {Mask, 7}, {Other, 5}});

// When the new copy cannot take the old file's place as an exact copy, the
// file is written in place, with the same bytes: a file bind-mounted on its
// own (the rename fails with EBUSY), an attribute that cannot be set on the
// copy, or one the copy inherited that cannot be removed.
TEST_F(FaultInjection, ACopyThatCannotTakeTheFilesPlaceIsWrittenInPlace)
{
    const struct
    {
        const char* name;
        const char* failing; // the first call of this function fails
        int error;
        bool userAttribute;    // the file has user.note
        bool folderDefaultAcl; // new files get an ACL
    } cases[] = {
        {"rename: file busy (bind-mounted)", "renameat", EBUSY, false, false},
        {"attribute cannot be set", "fsetxattr", ENOTSUP, true, false},
        {"the inherited ACL cannot be replaced by the file's", "fsetxattr", EPERM, false, true},
    };
    const FaultCase c{"atomic", Small, "123456789", false};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto prepare = [&] {
            Prepare(c);
            if (k.userAttribute) {
                ASSERT_EQ(::setxattr(file_.c_str(), "user.note", "kept", 4, 0), 0);
            }
            if (k.folderDefaultAcl) {
                ASSERT_EQ(::setxattr(dir_.Path().c_str(), "system.posix_acl_default", DefaultAcl.data(),
                                     DefaultAcl.size(), 0),
                          0);
            }
        };
        prepare();
        fs::remove(logs_ / "count");
        const ProcessResult clean = Save(c, 0, logs_ / "count");
        ASSERT_EQ(clean.exitCode, 0) << clean.output;
        const std::string expected = ReadBytes(file_);
        const std::vector<Call> calls = ReadLog(logs_ / "count");
        std::size_t failAt = 0;
        while (failAt < calls.size() && calls[failAt].function != k.failing) ++failAt;
        ASSERT_LT(failAt, calls.size()) << "no " << k.failing << " call";

        prepare();
        const ino_t inode = InodeOf(file_);
        const ProcessResult run = RunProgram(
            {QM_SETTINGS_PROBE, "save", file_.string(), "Video", c.value},
            {"LD_PRELOAD=" QM_FAIL_CALL, "QM_FAULT_FOLDER=" + dir_.Path().string(),
             "QM_FAULT_FAIL_AT=" + std::to_string(failAt + 1), "QM_FAULT_ERRNO=" + std::to_string(k.error)});

        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(ReadBytes(file_), expected);
        EXPECT_EQ(InodeOf(file_), inode) << "not written in place";
        EXPECT_EQ(Attribute(file_, "user.note"),
                  k.userAttribute ? std::optional<std::string>("kept") : std::nullopt);
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

// A file system that cannot make an unnamed file (O_TMPFILE fails with
// EOPNOTSUPP, or EISDIR on a kernel without it) cannot be asked what a new
// file gets: a first save makes a named copy and works the mode out from the
// umask and the folder's default ACL, and the file is still exactly what a
// plain create with mode 0666 makes.
TEST_F(FaultInjection, ANewFileGetsWhatAPlainCreateGivesWithoutUnnamedFiles)
{
    // Owner rwx, a named user (uid 2) rwx, group r-x, mask rwx, others r-x.
    const std::string namedUser = Acl({{UserObj, 7}, {User, 7, 2}, {GroupObj, 5}, {Mask, 7}, {Other, 5}});
    const struct
    {
        const char* name;
        int error;
        mode_t umask;
        std::string folderDefaultAcl; // empty: none
    } cases[] = {
        {"no unnamed files on this file system, umask 027", EOPNOTSUPP, 027, ""},
        {"no unnamed files in this kernel, umask 000", EISDIR, 0, ""},
        {"no unnamed files, a default ACL of owner, group, mask, others", EOPNOTSUPP, 077, DefaultAcl},
        {"no unnamed files, a default ACL with a named user", EOPNOTSUPP, 022, namedUser},
    };
    const std::string umaskThen = "umask \"$0\" && exec \"$@\"";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto prepare = [&] {
            Prepare({"new file", std::nullopt, "1", false});
            if (!c.folderDefaultAcl.empty()) {
                ASSERT_EQ(::setxattr(dir_.Path().c_str(), "system.posix_acl_default",
                                     c.folderDefaultAcl.data(), c.folderDefaultAcl.size(), 0),
                          0);
            }
        };
        const auto save = [&](int failAt, const fs::path& log) {
            char umask[8];
            std::snprintf(umask, sizeof umask, "%03o", c.umask);
            return RunProgram(
                {"/bin/sh", "-c", umaskThen, umask, QM_SETTINGS_PROBE, "save", file_.string(), "Video", "1"},
                {"LD_PRELOAD=" QM_FAIL_CALL, "QM_FAULT_FOLDER=" + dir_.Path().string(),
                 "QM_FAULT_FAIL_AT=" + std::to_string(failAt), "QM_FAULT_ERRNO=" + std::to_string(c.error),
                 "QM_FAULT_LOG=" + log.string()});
        };
        // The unnamed copy is the last open of the folder itself.
        prepare();
        fs::remove(logs_ / "count");
        ASSERT_EQ(save(0, logs_ / "count").exitCode, 0);
        const std::vector<Call> calls = ReadLog(logs_ / "count");
        const std::string folderItself = (dir_.Path() / ".").string();
        std::size_t unnamed = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].function == "openat" && calls[i].path == folderItself) unnamed = i;
        }
        ASSERT_LT(unnamed, calls.size());

        prepare();
        fs::remove(logs_ / "run");
        const ProcessResult run = save(static_cast<int>(unnamed + 1), logs_ / "run");
        const mode_t umask = ::umask(c.umask);
        const int plainFd = ::open((dir_ / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        ::umask(umask);
        ASSERT_GE(plainFd, 0);
        ::close(plainFd);

        EXPECT_EQ(run.exitCode, 0) << run.output;
        struct stat saved = {};
        struct stat created = {};
        ASSERT_EQ(::lstat(file_.c_str(), &saved), 0);
        ASSERT_EQ(::lstat((dir_ / "plain").c_str(), &created), 0);
        EXPECT_EQ(saved.st_mode, created.st_mode);
        EXPECT_EQ(Attribute(file_, "system.posix_acl_access"),
                  Attribute(dir_ / "plain", "system.posix_acl_access"));
        // The folder's default ACL was read: the system was not asked.
        bool readDefaultAcl = false;
        for (const Call& call : ReadLog(logs_ / "run"))
            readDefaultAcl =
                readDefaultAcl || (call.function == "getxattr" && call.path == dir_.Path().string());
        EXPECT_TRUE(readDefaultAcl);
        EXPECT_EQ(Entries(dir_.Path()), (std::set<std::string>{"Qm.Ini", "plain"}));
    }
}

// Saving the value a key already has writes nothing: no new file, no write,
// sync or rename, so it succeeds even where nothing can be written (a
// file-size limit below the file's size, like a full disk). The checks that
// the file may be written still come first: a read-only file refuses it.
TEST_F(FaultInjection, ASaveThatChangesNothingWritesNothing)
{
    std::string before(Small);
    for (int i = 0; i < 500; ++i) before += "Note" + std::to_string(i) + "=kept as it is\r\n";
    // Above the size limit below, which leaves room for the call log.
    ASSERT_GT(before.size(), 8192u);
    const struct
    {
        const char* name;
        mode_t mode;
        bool sizeLimit; // at most 4 KiB (8 blocks of 512 bytes), SIGXFSZ ignored
        int exitCode;
    } cases[] = {
        {"writable file", 0644, false, 0},
        {"under a file-size limit below the file's size", 0644, true, 0},
        {"read-only file", 0444, false, 1},
    };
    const std::set<std::string> writing = {
        "write",     "pwrite",          "fsync",  "fdatasync", "renameat",  "unlinkat",    "ftruncate",
        "fallocate", "posix_fallocate", "fchmod", "fchown",    "fsetxattr", "fremovexattr"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Prepare({"no-op", std::string_view(before), "1", false});
        ASSERT_EQ(::chmod(file_.c_str(), c.mode), 0);
        const ino_t inode = InodeOf(file_);
        const fs::path log = logs_ / "noop";
        fs::remove(log);
        std::vector<std::string> argv = {QM_SETTINGS_PROBE, "save", file_.string(), "Video", "1"};
        if (c.sizeLimit)
            argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -f 8 && trap '' XFSZ && exec \"$@\"", "sh"});
        const ProcessResult run =
            RunProgram(argv,
                       {"LD_PRELOAD=" QM_FAIL_CALL, "QM_FAULT_FOLDER=" + dir_.Path().string(),
                        "QM_FAULT_LOG=" + log.string()});

        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        if (c.exitCode != 0) {
            EXPECT_NE(run.output.find("reason: read-only\n"), std::string::npos) << run.output;
        }
        EXPECT_EQ(ReadBytes(file_), before);
        EXPECT_EQ(InodeOf(file_), inode);
        EXPECT_EQ(Entries(dir_.Path()), std::set<std::string>{"Qm.Ini"});
        const std::vector<Call> calls = ReadLog(log);
        EXPECT_FALSE(calls.empty()) << "the save never looked at the file";
        for (const Call& call : calls) {
            EXPECT_EQ(writing.count(call.function), 0u) << call.function << " " << call.path;
            // The folder is opened as "data/." to be locked; any other name
            // would be a new file.
            EXPECT_TRUE(call.path == file_.string() || call.path == dir_.Path().string()
                        || call.path == (dir_.Path() / ".").string())
                << "a call on another file: " << call.function << " " << call.path;
        }
    }
}

} // namespace
