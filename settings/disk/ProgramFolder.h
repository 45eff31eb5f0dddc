#pragma once

#include "UniqueFd.h"

#include <QString>

#include <optional>
#include <string>

// Where the program is: its file's name (what ExecutableFileName() reports)
// and its folder, found once and kept open for the rest of the run. The
// dialog names its settings file by the folder's name (ProgramDir +
// "data/Qm.Ini"); a file name that begins with that name is looked up from
// the kept folder (Find), so a game folder renamed while the dialog is open
// is still the one saved into, and a new folder made at the old name is
// never taken for it. A name under no program folder names no file the
// settings code uses.
namespace program_folder {

struct Program
{
    QString fileName; // the full path, with the file system's bytes kept (FileName.h)
    UniqueFd folder;  // O_PATH; invalid when no folder is kept: nothing under it is used
};

// The running program. Its name is the full path of the executable, symbolic
// links to it followed to the file itself; when no full path can be formed
// (longer than the kernel answers, under a folder this user may not list),
// the path the program was started by. When the file that runs cannot be
// identified safely, the full path the program was started by, and no folder
// is kept: a program's folder is never guessed.
Program Running();

// From now on the program is `program`, and nothing means the running one
// (found at the next use); gives back the one before. Setup uses the running
// program; tests give one in a folder of their own.
std::optional<Program> Use(std::optional<Program> program);

// A file name under the program's folder: the folder kept open (-1 when none
// is kept, and then nothing under it may be used), the name up to its rest,
// and the rest relative to the folder, as bytes.
struct Place
{
    int folder = -1;
    QString head;
    std::string rest;
};

// Where `fileName` lies when it begins with the name of the program's folder
// (the directory part of ExecutableFileName()); nothing for any other name.
std::optional<Place> Find(const QString& fileName);

} // namespace program_folder

// The program's full path (program_folder::Running() unless another is in
// use).
QString ExecutableFileName();

// The directory part of a path, up to and including its last "/".
QString ExtractFilePath(const QString& fileName);
