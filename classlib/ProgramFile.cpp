/*
 * Forwards to program_folder and splits paths at the last slash.
 */
#include "ProgramFile.h"

#include "ProgramFolder.h"

QString ExecutableFileName() { return program_folder::ExecutableFile(); }

QString ExtractFilePath(const QString& fileName)
{
    // Without a slash, -1 + 1 keeps nothing: the result is empty.
    return fileName.left(fileName.lastIndexOf(QLatin1Char('/')) + 1);
}

ProgramFileOverride::ProgramFileOverride(const QString& fileName)
    : override_(std::make_unique<program_folder::Override>(fileName))
{}

ProgramFileOverride::~ProgramFileOverride() = default;
