// A small program that uses the settings layer the way Setup does, for tests
// that need a separate process: started from a folder of its own, under a
// preloaded library, or as another user.
//   settings_probe here [--remove-self]
//       finds its own folder as Setup does, reads Video from data/Qm.Ini
//       there and writes it back one higher; prints the folder it found
//   settings_probe save <file> <key> <integer>
//       one write, as TIniFile::WriteInteger makes it
// Prints "folder: <path>" and, on failure, the error's message and reason;
// exits 0 when the write succeeded, 1 when it failed.

#include "FileName.h"
#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

using profile_file::WriteError;

// The reason a write failed, as the tests look for it.
const char* Describe(WriteError error)
{
    switch (error) {
    case WriteError::None: return "written";
    case WriteError::InvalidText: return "a name or value that cannot be read back";
    case WriteError::Encoding: return "text the file's encoding cannot take";
    case WriteError::FolderMissing: return "the folder is missing";
    case WriteError::NotRegularFile: return "not a regular file";
    case WriteError::UntrustedLink: return "a link another user could have planted";
    case WriteError::ReadOnly: return "read-only";
    case WriteError::NoPermission: return "no permission";
    case WriteError::TooLarge: return "too large";
    case WriteError::DiskFull: return "disk full";
    case WriteError::ChangedByAnotherWriter: return "changed by another writer";
    case WriteError::LockFailed: return "the folder's lock could not be taken";
    case WriteError::IoError: return "input/output error";
    }
    return "unknown";
}

// The write of TIniFile::WriteInteger, through the session TIniFile holds,
// so that the reason of a failure can be told beside its message.
int Write(const QString& fileName, const char* key, std::int32_t value)
{
    profile_file::Session save(fileName);
    const profile_file::WriteResult written =
        save.WriteString(settings_file::Section.toStdString(), key, std::to_string(value));
    if (written) return 0;
    std::printf("error: %s\nreason: %s\n", EIniFileException::UnableToWrite(save.UsedName()).what(),
                Describe(written.Error()));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "here") == 0) {
        if (argc >= 3 && std::strcmp(argv[2], "--remove-self") == 0 && ::unlink(argv[0]) != 0) return 2;
        const QString programDir = ExtractFilePath(ExecutableFileName());
        std::printf("folder: %s\n", file_name::ToBytes(programDir).c_str());
        const QString fileName = settings_file::PathIn(programDir);
        const std::int32_t video =
            TIniFile(fileName).ReadInteger(settings_file::Section, settings_file::KeyVideo, 3);
        std::printf("video: %d\n", video);
        return Write(fileName, "Video", video + 1);
    }
    if (argc == 5 && std::strcmp(argv[1], "save") == 0) {
        // A file anywhere: every absolute path is under the program's folder.
        program_folder::Use(program_folder::Program{QStringLiteral("/settings_probe"),
                                                    UniqueFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC))});
        return Write(file_name::FromBytes(argv[2]), argv[3], static_cast<std::int32_t>(std::atol(argv[4])));
    }
    std::fprintf(stderr, "usage: settings_probe here [--remove-self] | save <file> <key> <integer>\n");
    return 2;
}
