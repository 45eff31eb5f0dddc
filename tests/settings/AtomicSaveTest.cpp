// What an atomic save keeps beyond the bytes: the file's extended attributes
// and ACLs exactly (none inherited from the folder's default ACL), and names
// too long for the usual temporary name. A new file gets what a plain create
// gives it.

#include "AclBytes.h"
#include "ProfileFile.h"
#include "SettingsTexts.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace acl_bytes;
using settings_texts::Saved;
using settings_texts::Stored;

const std::string FileAcl =
    Acl({{UserObj, 6}, {User, 6, 1}, {GroupObj, 4}, {Group, 4, 60}, {Mask, 6}, {Other, 0}});
const std::string FolderDefaultAcl = Acl({{UserObj, 7}, {User, 7, 2}, {GroupObj, 5}, {Mask, 7}, {Other, 5}});

void SetAttribute(const fs::path& node, const std::string& name, const std::string& value)
{
    ASSERT_EQ(::setxattr(node.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << name;
}

// Every extended attribute of a file, by name.
std::map<std::string, std::string> AttributesOf(const fs::path& file)
{
    std::map<std::string, std::string> attributes;
    std::string names(65536, '\0');
    const ssize_t length = ::listxattr(file.c_str(), names.data(), names.size());
    EXPECT_GE(length, 0);
    for (std::size_t at = 0; length > 0 && at < static_cast<std::size_t>(length);) {
        const std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value(65536, '\0');
        const ssize_t size = ::getxattr(file.c_str(), name.c_str(), value.data(), value.size());
        EXPECT_GE(size, 0) << name;
        value.resize(static_cast<std::size_t>(std::max<ssize_t>(size, 0)));
        attributes[name] = value;
    }
    return attributes;
}

struct stat StatOf(const fs::path& file)
{
    struct stat info = {};
    EXPECT_EQ(::lstat(file.c_str(), &info), 0);
    return info;
}

TEST(AtomicSave, KeepsExactlyTheFilesExtendedAttributes)
{
    const ProgramIn program("/"); // its files lie anywhere
    const struct
    {
        const char* name;
        std::map<std::string, std::string> file; // set on the file
        bool folderDefaultAcl;                   // the folder gives new files an ACL
        bool needsRoot;
    } cases[] = {
        {"a user.* attribute", {{"user.origin", std::string("installer\0\xFF", 11)}}, false, false},
        {"an ACL and a user.* attribute",
         {{"system.posix_acl_access", FileAcl}, {"user.note", "kept"}},
         false,
         false},
        {"no attributes, in a folder with a default ACL", {}, true, false},
        {"an ACL, in a folder with a default ACL", {{"system.posix_acl_access", FileAcl}}, true, false},
        {"a trusted.* attribute", {{"trusted.qm", "root's"}}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        ScratchDir dir;
        const fs::path file = dir / "Qm.Ini";
        WriteBytes(file, Stored);
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        for (const auto& [name, value] : c.file) SetAttribute(file, name, value);
        if (c.folderDefaultAcl) SetAttribute(dir.Path(), "system.posix_acl_default", FolderDefaultAcl);
        const std::map<std::string, std::string> attributes = AttributesOf(file);
        ASSERT_EQ(attributes.size(), c.file.size());
        const struct stat before = StatOf(file);

        ASSERT_TRUE(profile_file::Session(ToQString(file)).WriteString("Qm", "Video", "12345"));

        const struct stat after = StatOf(file);
        EXPECT_NE(after.st_ino, before.st_ino) << "saved in place";
        EXPECT_EQ(ReadBytes(file), Saved);
        EXPECT_EQ(AttributesOf(file), attributes);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(Entries(dir.Path()), std::set<std::string>{"Qm.Ini"});
    }
}

// A first save makes the file as a plain create with mode 0666 would, though
// its copy is private until it is written: the umask is honoured, and a
// folder's default ACL is inherited, ACL and mode alike.
TEST(AtomicSave, ANewFileGetsWhatAPlainCreateGives)
{
    const ProgramIn program("/"); // its files lie anywhere
    const std::string minimalDefaultAcl = Acl({{UserObj, 7}, {GroupObj, 5}, {Other, 1}});
    const struct
    {
        const char* name;
        mode_t umask;
        const std::string* folderDefaultAcl; // none: the folder has none
    } cases[] = {
        {"umask 022", 022, nullptr},
        {"umask 077", 077, nullptr},
        {"umask 000", 0, nullptr},
        {"umask 027, a default ACL with a named user and a mask", 027, &FolderDefaultAcl},
        {"umask 000, a default ACL with a named user and a mask", 0, &FolderDefaultAcl},
        {"umask 077, a default ACL of owner, group and others only", 077, &minimalDefaultAcl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        if (c.folderDefaultAcl != nullptr)
            SetAttribute(dir.Path(), "system.posix_acl_default", *c.folderDefaultAcl);
        const mode_t umask = ::umask(c.umask);
        const int plain = ::open((dir / "plain").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const profile_file::WriteResult saved =
            profile_file::Session(ToQString(dir / "Qm.Ini")).WriteString("Qm", "Video", "12345");
        ::umask(umask);
        ASSERT_GE(plain, 0);
        ::close(plain);
        ASSERT_TRUE(saved) << "reason " << static_cast<int>(saved.Error());

        EXPECT_EQ(StatOf(dir / "Qm.Ini").st_mode, StatOf(dir / "plain").st_mode);
        EXPECT_EQ(AttributesOf(dir / "Qm.Ini"), AttributesOf(dir / "plain"));
        EXPECT_EQ(AttributesOf(dir / "plain").count("system.posix_acl_access"),
                  c.folderDefaultAcl == &FolderDefaultAcl ? 1u : 0u);
        EXPECT_EQ(Entries(dir.Path()), (std::set<std::string>{"Qm.Ini", "plain"}));
    }
}

// A name of 250 bytes leaves no room for ".XXXXXX"; the save still replaces
// the file atomically, also when the long name is a link's target.
TEST(AtomicSave, AFileWhoseNameIsTooLongForASuffixIsReplacedAtomically)
{
    const ProgramIn program("/"); // its files lie anywhere
    const std::string longName = "Qm" + std::string(244, 'x') + ".Ini";
    ASSERT_EQ(longName.size(), 250u);
    const struct
    {
        const char* name;
        bool throughLink;
    } cases[] = {{"the file itself", false}, {"a link to it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const fs::path target = dir / longName;
        WriteBytes(target, Stored);
        const fs::path saved = c.throughLink ? dir / "Qm.Ini" : target;
        if (c.throughLink) fs::create_symlink(longName, saved);
        const ino_t inode = StatOf(target).st_ino;

        const profile_file::WriteResult result =
            profile_file::Session(ToQString(saved)).WriteString("Qm", "Video", "12345");

        EXPECT_TRUE(result) << "reason " << static_cast<int>(result.Error());
        EXPECT_EQ(ReadBytes(target), Saved);
        EXPECT_NE(StatOf(target).st_ino, inode) << "saved in place";
        EXPECT_EQ(fs::is_symlink(saved), c.throughLink);
        std::set<std::string> expected{longName};
        if (c.throughLink) expected.insert("Qm.Ini");
        EXPECT_EQ(Entries(dir.Path()), expected);
    }
}

} // namespace
