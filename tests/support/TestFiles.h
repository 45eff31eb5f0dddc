#pragma once

#include "ProgramFolder.h"

#include <QString>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// A fresh directory for one test, removed afterwards (read-only marks and
// all), with helpers to put bytes on disk and read them back exactly.
class ScratchDir
{
public:
    // `leaf` is created below a new temporary directory; it may contain any
    // characters a file name may hold.
    explicit ScratchDir(const std::string& leaf = "settings");
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& Path() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

private:
    std::filesystem::path root_;
    std::filesystem::path dir_;
};

// While it lives, the program is a file in `folder` ("Setup" there), the
// folder opened and kept as the program keeps its own, so that the settings
// code finds the files under it; the program in use before comes back
// after. In "/", every absolute path lies under the program's folder.
class ProgramIn
{
public:
    explicit ProgramIn(const std::filesystem::path& folder);
    ~ProgramIn();
    ProgramIn(const ProgramIn&) = delete;
    ProgramIn& operator=(const ProgramIn&) = delete;

private:
    std::optional<program_folder::Program> previous_;
};

void WriteBytes(const std::filesystem::path& file, std::string_view bytes);
std::string ReadBytes(const std::filesystem::path& file);

// The names in a directory (not recursive).
std::set<std::string> Entries(const std::filesystem::path& dir);

// What a node is, seen without following it: type and permission bits,
// device numbers, link target, and for a regular file its size and contents
// (the first 4096 bytes only when it is larger than a mebibyte); "missing"
// when there is none.
std::string DescribeNode(const std::filesystem::path& node);

// Every node below a folder, by its path relative to the folder, described;
// links are not followed. Compare two to see that nothing changed.
std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder);

// The path as the settings code carries it: every byte kept.
QString ToQString(const std::filesystem::path& path);
