#include "IniFile.h"

#include "FileName.h"
#include "IntegerText.h"

#include <string>
#include <utility>

namespace {

const QString WriteErrorFormat = QStringLiteral("Unable to write to %s");

// The format with `argument` in place of its "%s"; the argument is taken
// literally, whatever it contains. The message's format is the one the game's
// tools use ("%s"), which QString::arg ("%1") does not understand; and arg
// would also expand a "%1" that happened to stand in a folder's name.
QString FormatMessage(const QString& format, const QString& argument)
{
    const qsizetype at = format.indexOf(QLatin1String("%s"));
    return format.left(at) + argument + format.mid(at + 2);
}

} // namespace

EIniFileException::EIniFileException(const QString& message) : std::runtime_error(message.toStdString()) {}

QString EIniFileException::Message() const { return QString::fromStdString(what()); }

EIniFileException EIniFileException::UnableToWrite(const QString& usedName)
{
    return EIniFileException(FormatMessage(WriteErrorFormat, file_name::Displayed(usedName)));
}

TIniFile::TIniFile(QString fileName) : fileName_(std::move(fileName)) {}

TIniFile::~TIniFile() = default;

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key,
                                   std::int32_t defaultValue) const
{
    const std::string text =
        profile_file::ReadString(fileName_, section.toStdString(), key.toStdString(), "");
    return IniIntegerOr(text, defaultValue);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value)
{
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteString(const QString& section, const QString& key, const std::string& value)
{
    if (save_ == nullptr) save_ = std::make_unique<profile_file::Session>(fileName_);
    if (!save_->WriteString(section.toStdString(), key.toStdString(), value))
        throw EIniFileException::UnableToWrite(save_->UsedName());
}
