// One save writes its keys one after the other and reads the file only when
// it has changed since the last write found it. A file changed between two
// writes of a save (by another tool that ignores the lock) is read again, so
// no write is skipped or based on old bytes.

#include "ProfileFile.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using profile_file::WriteError;

constexpr std::string_view Before = "[Qm]\r\nVideo=1\r\nMute=0\r\n";

ino_t InodeOf(const fs::path& file)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
    return info.st_ino;
}

TEST(SaveSession, AFileChangedBetweenTwoWritesIsReadAgain)
{
    const struct
    {
        const char* name;
        std::function<void(const fs::path&)> change;
        WriteError second; // the second write: Video=1 again
        std::string_view after;
        bool sameInode; // nothing was written: the file is the very same
    } cases[] = {
        {"unchanged: nothing written", [](const fs::path&) {}, WriteError::None, Before, true},
        {"replaced by another file",
         [](const fs::path& file) {
             WriteBytes(file.string() + ".new", "[Qm]\r\nVideo=2\r\nMute=0\r\n");
             fs::rename(file.string() + ".new", file);
         },
         WriteError::None, "[Qm]\r\nVideo=1\r\nMute=0\r\n", false},
        {"rewritten in place, longer",
         [](const fs::path& file) { WriteBytes(file, "[Qm]\r\nVideo=22\r\nMute=0\r\n"); }, WriteError::None,
         "[Qm]\r\nVideo=1\r\nMute=0\r\n", false},
        {"made read-only", [](const fs::path& file) { fs::permissions(file, fs::perms(0444)); },
         WriteError::ReadOnly, Before, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path file = dir / "Qm.Ini";
        WriteBytes(file, Before);
        const ino_t inode = InodeOf(file);
        profile_file::Session save(ToQString(file));

        ASSERT_TRUE(save.WriteString("Qm", "Mute", "0"));
        c.change(file);
        EXPECT_EQ(save.WriteString("Qm", "Video", "1").Error(), c.second);

        EXPECT_EQ(ReadBytes(file), c.after);
        if (c.sameInode) {
            EXPECT_EQ(InodeOf(file), inode);
        }
    }
}

} // namespace
