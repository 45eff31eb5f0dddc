#pragma once

#include "ProfileFile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// The error of a settings file that cannot be written.
class EIniFileException : public std::runtime_error
{
public:
    explicit EIniFileException(const QString& message);
    QString Message() const;

    // "Unable to write to <file name>", the file named as it was found on
    // disk (profile_file::Session::UsedName) and shown as file_name::Displayed
    // shows it.
    static EIniFileException UnableToWrite(const QString& usedName);
};

// One settings file, opened for one load or one save. Creating it does not
// touch the file; every read and write goes to the file itself. The first
// write locks the file's folder against other saves (see
// profile_file::Session); the lock is held until the object is freed, so the
// writes of one save never interleave with another's.
class TIniFile
{
public:
    explicit TIniFile(QString fileName);
    ~TIniFile();

    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Both throw EIniFileException "Unable to write to <file name>" on failure.
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);
    void WriteBool(const QString& section, const QString& key, bool value);

private:
    void WriteString(const QString& section, const QString& key, const std::string& value);

    QString fileName_;
    std::unique_ptr<profile_file::Session> save_;
};
