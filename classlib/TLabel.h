#pragma once

#include <QLabel>

// A line of text.
class TLabel : public QLabel
{
    Q_OBJECT

public:
    using QLabel::QLabel;
};
