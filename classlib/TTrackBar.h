#pragma once

#include <QSlider>

// A horizontal slider whose Position always lies between Min and Max.
class TTrackBar : public QSlider
{
    Q_OBJECT
    Q_PROPERTY(int ThumbLength READ ThumbLength WRITE setThumbLength)

public:
    explicit TTrackBar(QWidget* parent = nullptr);

    // The control's own properties; the form file sets them through Qt's
    // minimum, maximum and value.
    int Min() const { return minimum(); }
    int Max() const { return maximum(); }
    int Position() const { return value(); }
    void setPosition(int position) { setValue(position); } // clamped to Min..Max

    // The thumb's extent across the bar, in pixels, as the style draws it.
    int ThumbLength() const;
    void setThumbLength(int length);
};
