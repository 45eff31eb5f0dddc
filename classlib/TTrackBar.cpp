#include "TTrackBar.h"

#include <QProxyStyle>
#include <QStyle>

namespace {

// The widget's style with a thumb of a given length across the bar.
class ThumbStyle : public QProxyStyle
{
public:
    explicit ThumbStyle(int length) : length_(length) {}
    void setLength(int length) { length_ = length; }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        if (metric == PM_SliderThickness || metric == PM_SliderControlThickness) return length_;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

private:
    int length_;
};

} // namespace

TTrackBar::TTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

int TTrackBar::ThumbLength() const { return style()->pixelMetric(QStyle::PM_SliderThickness, nullptr, this); }

void TTrackBar::setThumbLength(int length)
{
    // One style per slider, made on the first call and adjusted after that.
    if (auto* thumbStyle = dynamic_cast<ThumbStyle*>(style())) {
        thumbStyle->setLength(length);
        updateGeometry();
        update();
        return;
    }
    auto* thumbStyle = new ThumbStyle(length);
    thumbStyle->setParent(this);
    setStyle(thumbStyle);
}
