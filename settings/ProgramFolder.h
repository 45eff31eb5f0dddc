#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <string_view>

// Where the running program is. Its folder is found once, opened and kept
// open for the rest of the run: the program goes on naming it by the path it
// was found under (the dialog's ProgramDir), and the settings layer resolves
// every path beginning with that name against the kept folder, so the folder
// is never looked for again. A game folder renamed while the dialog is open
// is still the one saved into, and a new folder made at the old name is never
// taken for it.
namespace program_folder {

// The program's file name and its kept folder.
struct Program;

// The running executable's path, with the file system's bytes kept exactly
// (see FileName.h): the full path when one can be formed, otherwise the path
// the program was started by (relative to the folder it was started in, and
// with "./" in front when it names no folder). Found on the first call, when
// the program's folder is also opened and kept. Empty when the program's own
// file cannot be identified safely: a program's folder is never guessed.
// While an Override lives, the path it holds instead.
QString ExecutableFile();

// While it lives, ExecutableFile() reports `fileName` instead of the running
// file, and the folder of `fileName` is opened and kept as the program's
// folder, so that tests run the same code with a folder of their own.
// Overrides nest: the previous one comes back when this one ends.
class Override
{
public:
    explicit Override(const QString& fileName);
    ~Override();
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    std::shared_ptr<const Program> previous_;
};

// A path that begins with the program's folder's name: the kept folder
// (O_PATH) and the rest of the path relative to it. The folder stays open
// while this lives, even if an override ends meanwhile.
struct Anchored
{
    std::shared_ptr<const Program> program;
    int folder = -1;
    std::string_view rest;
};
std::optional<Anchored> Anchor(std::string_view path);

} // namespace program_folder
