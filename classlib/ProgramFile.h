#pragma once

#include <QString>

#include <memory>

namespace program_folder {
class Override;
}

// The full path of the running executable, for any length, with the file
// system's bytes kept exactly (see FileName.h); symbolic links to it are
// followed to the file itself. The first call also opens the program's
// folder and keeps it: settings paths under it are resolved against the
// kept folder (see program_folder::ExecutableFile for the path reported
// when no full path can be formed). Empty when it cannot be found: a
// program's folder is never guessed. While a ProgramFileOverride lives, the
// path it holds instead.
QString ExecutableFileName();

// The directory part of a path, up to and including its last "/".
QString ExtractFilePath(const QString& fileName);

// While it lives, ExecutableFileName() reports `fileName` instead of the
// running file and its folder is kept open as the program's, so that tests
// can give the program a folder of their own.
// Overrides nest: the previous one comes back when this one ends. For the
// thread that runs the program's forms only.
class ProgramFileOverride
{
public:
    explicit ProgramFileOverride(const QString& fileName);
    ~ProgramFileOverride();
    ProgramFileOverride(const ProgramFileOverride&) = delete;
    ProgramFileOverride& operator=(const ProgramFileOverride&) = delete;

private:
    std::unique_ptr<program_folder::Override> override_;
};
