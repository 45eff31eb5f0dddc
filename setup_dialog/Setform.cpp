#include "Setform.h"

#include "IniFile.h"
#include "ProgramFolder.h"
#include "SettingsFile.h"

// The program's one dialog. The application creates it through this
// reference and it is read nowhere else: the program names its main form
// here as every form's module does, and the application object owns it.
TFormSetup* FormSetup = nullptr;

TFormSetup::TFormSetup(QWidget* parent) : TForm(parent)
{
    // The handlers the form definition binds to the form's events by name.
    Publish("FormCreate", &TFormSetup::FormCreate);
    Publish("ButtonExitClick", &TFormSetup::ButtonExitClick);
    setupUi(this);
    DoCreate("Setform.ui");
}

QString TFormSetup::SettingsFileName() const { return settings_file::PathIn(ProgramDir); }

void TFormSetup::FormCreate(QObject* /*Sender*/)
{
    ProgramDir = ExtractFilePath(ExecutableFileName());
    LoadSettings();
}

void TFormSetup::LoadSettings()
{
    using namespace settings_file;
    const TIniFile ini(SettingsFileName());
    RadioGroupVideo->setItemIndex(ini.ReadInteger(Section, KeyVideo, DefaultVideo));
    CheckBoxQuality->setChecked(ini.ReadInteger(Section, KeyQuality, DefaultQuality) == QualityHigh);
    CheckBoxMute->setChecked(ini.ReadBool(Section, KeyMute, DefaultMute));
    TypeMixingValue = ini.ReadInteger(Section, KeyTypeMixing, DefaultTypeMixing);
    TrackBarMouseSpeed->setPosition(ini.ReadInteger(Section, KeyMouseSpeed, TrackBarMouseSpeed->Position()));
}

void TFormSetup::SaveSettings()
{
    using namespace settings_file;
    TIniFile ini(SettingsFileName());
    ini.WriteInteger(Section, KeyVideo, RadioGroupVideo->ItemIndex());
    ini.WriteInteger(Section, KeyQuality, CheckBoxQuality->Checked() ? QualityHigh : QualityLow);
    ini.WriteBool(Section, KeyMute, CheckBoxMute->Checked());
    ini.WriteInteger(Section, KeyTypeMixing, TypeMixingValue);
    ini.WriteInteger(Section, KeyMouseSpeed, TrackBarMouseSpeed->Position());
}

void TFormSetup::ButtonExitClick(QObject* Sender)
{
    if (Sender == ButtonSaveExit) SaveSettings();
    Close();
}
