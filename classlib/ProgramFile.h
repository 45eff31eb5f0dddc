#pragma once

#include <QString>

#include <optional>

// The full path of the running executable, for any length, with the file
// system's bytes kept exactly (see FileName.h); symbolic links to it are
// followed to the file itself. Empty when it cannot be found: a program's
// folder is never guessed. While a ProgramFileOverride lives, the path it
// holds instead.
QString ExecutableFileName();

// The directory part of a path, up to and including its last "/".
QString ExtractFilePath(const QString& fileName);

// While it lives, ExecutableFileName() reports `fileName` instead of the
// running file, so that tests can give the program a folder of their own.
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
    std::optional<QString> previous_;
};
