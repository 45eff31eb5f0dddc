#pragma once

#include <QString>

#include <cstdint>
#include <stdexcept>

// The error of a settings file that cannot be written.
class EIniFileException : public std::runtime_error
{
public:
    explicit EIniFileException(const QString& message);
    QString Message() const;
};

// One settings file, opened for one load or one save. Creating it does not
// touch the file; every read and write goes to the file itself.
class TIniFile
{
public:
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return fileName_; }

    std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t defaultValue) const;
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // Both throw EIniFileException "Unable to write to <file name>" on failure.
    void WriteInteger(const QString& section, const QString& key, std::int32_t value);
    void WriteBool(const QString& section, const QString& key, bool value);

private:
    void WriteString(const QString& section, const QString& key, const std::string& value);

    QString fileName_;
};
