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
    const auto link = [](const fs::path& file) { return fs::path(file.string() + ".link"); };
    const struct
    {
        const char* name;
        std::function<void(const fs::path&)> change;
        std::string_view video; // the second write
        WriteError second;
        std::string_view after;
        bool sameInode; // nothing was written, or it was written in place
    } cases[] = {
        {"unchanged: nothing written", [](const fs::path&) {}, "1", WriteError::None, Before, true},
        {"replaced by another file",
         [](const fs::path& file) {
             WriteBytes(file.string() + ".new", "[Qm]\r\nVideo=2\r\nMute=0\r\n");
             fs::rename(file.string() + ".new", file);
         },
         "1", WriteError::None, Before, false},
        {"rewritten in place, longer",
         [](const fs::path& file) { WriteBytes(file, "[Qm]\r\nVideo=22\r\nMute=0\r\n"); }, "1",
         WriteError::None, Before, false},
        {"made read-only", [](const fs::path& file) { fs::permissions(file, fs::perms(0444)); }, "1",
         WriteError::ReadOnly, Before, true},
        // A new link changes neither bytes nor modification time; a rename
        // would leave the link with the old bytes.
        {"given a second name", [&](const fs::path& file) { fs::create_hard_link(file, link(file)); }, "5",
         WriteError::None, "[Qm]\r\nVideo=5\r\nMute=0\r\n", true},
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
        EXPECT_EQ(save.WriteString("Qm", "Video", c.video).Error(), c.second);

        EXPECT_EQ(ReadBytes(file), c.after);
        if (c.sameInode) {
            EXPECT_EQ(InodeOf(file), inode);
        }
        if (fs::exists(link(file))) {
            EXPECT_EQ(ReadBytes(link(file)), c.after);
        }
    }
}

} // namespace
