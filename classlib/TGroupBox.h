#pragma once

#include <QGroupBox>

// A frame with a caption around other controls.
class TGroupBox : public QGroupBox
{
    Q_OBJECT

public:
    using QGroupBox::QGroupBox;
};
