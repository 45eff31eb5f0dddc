#pragma once

#include "TForm.h"
#include "ui_Setform.h"

#include <QString>

#include <cstdint>

// The setup dialog: the game's video mode, sound switch and mouse speed,
// loaded from the settings file when the dialog is created and stored there
// by "OK".
class TFormSetup : public TForm, private Ui_TFormSetup
{
    Q_OBJECT

public:
    explicit TFormSetup(QWidget* parent = nullptr);

private:
    void FormCreate(QObject* Sender);
    void ButtonExitClick(QObject* Sender);

    void LoadSettings();
    void SaveSettings();
    QString SettingsFileName() const;

    std::int32_t TypeMixingValue = 0;
    QString ProgramDir;
};

extern TFormSetup* FormSetup;
