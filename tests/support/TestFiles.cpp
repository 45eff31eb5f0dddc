/*
 * Gives tests real files to work on and turns what is on disk into strings they can compare.
 * Snapshot walks a folder and leaves the wording of each node to DescribeNode, so two equal maps
 * mean equal names, modes, link targets and described contents; owners and times are not part of
 * the text. Setting up and plain reads and writes throw on failure, while cleanup ignores errors
 * and DescribeNode puts a failed lstat or open into its text.
 */
#include "TestFiles.h"

#include "FileName.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace fs = std::filesystem;

ScratchDir::ScratchDir(const std::string& leaf)
{
    std::string pattern = (fs::temp_directory_path() / "qm-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` holds the real directory name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    dir_ = root_ / leaf;
    fs::create_directories(dir_);
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    // Read-only files and directories must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored)) {
        // Adding permissions follows links, so a link is skipped lest its target outside the tree
        // be changed. A directory gets its rights before the next increment opens it.
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root_, ignored);
}

ProgramIn::ProgramIn(const fs::path& folder)
    : previous_(program_folder::Use(program_folder::Program{
        ToQString(folder / "Setup"), UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))}))
{}

// Puts back what Use handed over in the constructor, so nested objects must end in reverse order.
ProgramIn::~ProgramIn() { program_folder::Use(std::move(previous_)); }

void WriteBytes(const fs::path& file, std::string_view bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream's destructor would swallow a late write error; flushing brings it out here.
    if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Entries(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

std::string DescribeNode(const fs::path& node)
{
    constexpr off_t WholeUpTo = 1024 * 1024;
    constexpr std::size_t HeadOfLarger = 4096;
    struct stat info = {};
    if (::lstat(node.c_str(), &info) != 0) return "missing";
    // Type and permissions share one decimal number: a regular file with mode 0644 gives 33188.
    std::string text = "mode " + std::to_string(info.st_mode);
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        text += " device " + std::to_string(major(info.st_rdev)) + "," + std::to_string(minor(info.st_rdev));
    if (S_ISLNK(info.st_mode)) text += " -> " + fs::read_symlink(node).string();
    if (S_ISREG(info.st_mode)) {
        text += " size " + std::to_string(info.st_size) + " starts ";
        const int fd = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
        // A file of exactly 1048576 bytes is read whole; with one byte more, only 4096 are.
        std::string head(info.st_size > WholeUpTo ? HeadOfLarger : static_cast<std::size_t>(info.st_size),
                         '\0');
        std::size_t got = 0;
        while (fd >= 0 && got < head.size()) {
            const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
            // Ends on an error or when the file has become shorter; only the `got` bytes read so
            // far are shown.
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (fd >= 0) ::close(fd);
        text += fd >= 0 ? head.substr(0, got) : "(unreadable)";
    }
    return text;
}

std::map<std::string, std::string> Snapshot(const fs::path& folder)
{
    std::map<std::string, std::string> nodes;
    const std::function<void(const std::string&)> walk = [&](const std::string& below) {
        DIR* stream = ::opendir((folder / below).c_str());
        // A folder that cannot be opened adds nothing below it, though its own entry is already in
        // its parent's listing.
        if (stream == nullptr) return;
        while (const dirent* entry = ::readdir(stream)) {
            const std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            const std::string relative = below.empty() ? name : below + "/" + name;
            const fs::path node = folder / relative;
            nodes[relative] = DescribeNode(node);
            struct stat info = {};
            // lstat does not report a link to a directory as a directory, so the walk cannot loop
            // through links.
            if (::lstat(node.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) walk(relative);
        }
        ::closedir(stream);
    };
    walk("");
    return nodes;
}

QString ToQString(const fs::path& path) { return file_name::FromBytes(path.native()); }
