#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string>

// Where the running program is: its file's name, and its folder, found once
// and kept open for the rest of the run. The dialog names its settings file
// by the folder's name (ProgramDir + "data/Qm.Ini"); a file name that begins
// with that name is looked up from the kept folder (program_folder::Find), so
// a game folder renamed while the dialog is open is still the one saved
// into, and a new folder made at the old name is never taken for it.

namespace program_folder {
// The program's file name and its kept folder.
struct Program;
} // namespace program_folder

// The full path of the running executable, with the file system's bytes kept
// exactly (see FileName.h); symbolic links to it are followed to the file
// itself. Found, and its folder opened and kept, on the first call. When no
// full path can be formed (longer than the kernel answers, under a folder
// this user may not list), the path the program was started by. When the
// file that runs cannot be identified safely, the full path the program was
// started by, and no folder is kept: nothing under it is read or written, a
// program's folder is never guessed. While a ProgramFileOverride lives, the
// path it holds instead.
QString ExecutableFileName();

// The directory part of a path, up to and including its last "/".
QString ExtractFilePath(const QString& fileName);

// While it lives, ExecutableFileName() reports `fileName` instead of the
// running file, and the folder of `fileName` is opened and kept as the
// program's, so that tests run the same code with a folder of their own.
// Overrides nest: the previous one comes back when this one ends.
class ProgramFileOverride
{
public:
    explicit ProgramFileOverride(const QString& fileName);
    ~ProgramFileOverride();
    ProgramFileOverride(const ProgramFileOverride&) = delete;
    ProgramFileOverride& operator=(const ProgramFileOverride&) = delete;

private:
    std::shared_ptr<const program_folder::Program> previous_;
};

namespace program_folder {

// A file name under the program's folder: the folder kept open (O_PATH; -1
// when none is kept, and then nothing under it may be used), the name up to
// its rest, and the rest relative to the folder, as bytes. The folder stays
// open while this lives, even if an override ends meanwhile.
struct Place
{
    std::shared_ptr<const Program> program;
    int folder = -1;
    QString head;
    std::string rest;
};

// Where `fileName` lies when it begins with the name of the program's folder
// (the directory part of ExecutableFileName()); nothing for any other name.
std::optional<Place> Find(const QString& fileName);

} // namespace program_folder
