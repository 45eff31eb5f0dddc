#pragma once

// Why a write of an initialization file failed: the reasons the profile
// functions on disk give. The player's message is the same for all of them
// (see IniFile.cpp); the reason is for the program's tests.
namespace profile_file {

enum class WriteError {
    None,
    InvalidText,            // a name or value that could not be read back as written
    Encoding,               // a UTF-16BE file, or text a UTF-16LE file cannot take
    FolderMissing,          // the path is not absolute, or its folder does not exist
    NotRegularFile,         // a directory, FIFO, device, dangling link or link loop
    UntrustedLink,          // a link, or a name, another user could have planted (see PathWalk.h)
    ReadOnly,               // the file's read-only mark, or a read-only file system
    NoPermission,           // the file or its folder may not be written by this user
    TooLarge,               // the file is, or would become, larger than profile_file::MaxFileSize
    DiskFull,               // no space, over quota or over the file-size limit
    ChangedByAnotherWriter, // the file kept changing while it was written
    LockFailed,             // the folder's lock could not be taken
    IoError,                // any other failing system call
};

// The outcome of a write: true when it succeeded, otherwise the reason.
class WriteResult
{
public:
    WriteResult(WriteError error = WriteError::None) : error_(error) {}
    explicit operator bool() const { return error_ == WriteError::None; }
    WriteError Error() const { return error_; }

private:
    WriteError error_;
};

} // namespace profile_file
