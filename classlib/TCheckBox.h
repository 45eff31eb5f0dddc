#pragma once

#include <QCheckBox>

// A check box; its state is Checked.
class TCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;

    bool Checked() const { return isChecked(); }
};
