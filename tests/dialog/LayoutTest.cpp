// The dialog as built from its form definition: frame, controls, video items
// and the mouse speed slider.

#include "DialogTest.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cstdlib>
#include <vector>

namespace {

using LayoutTest = DialogTest;

// Tries the Qt base classes that carry a caption, each under its own property. A control of
// another kind, such as the slider, gives a null string, which QString compares as equal to an
// empty one.
QString CaptionOf(const QWidget& control)
{
    if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
    if (auto* group = qobject_cast<const QGroupBox*>(&control)) return group->title();
    if (auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
    return {};
}

// Checked on the form and again on each control, so a control that does not take over the form's
// font shows up. pixelSize is -1 for a font sized in points, so the size has to be set in pixels.
void ExpectDialogFont(const QWidget& control)
{
    EXPECT_EQ(control.font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(control.font().pixelSize(), 13);
}

TEST_F(LayoutTest, FormIsAFixedDialogOnTop)
{
    Open();
    EXPECT_EQ(form_->objectName(), QStringLiteral("FormSetup"));
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Quellmoor Setup"));
    // Equal minimum and maximum sizes are what keep the window from being resized.
    EXPECT_EQ(form_->size(), QSize(364, 251));
    EXPECT_EQ(form_->minimumSize(), QSize(364, 251));
    EXPECT_EQ(form_->maximumSize(), QSize(364, 251));

    const Qt::WindowFlags flags = form_->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    ExpectDialogFont(*form_);

    // The form's own record of its two buttons and the flags on the buttons are checked
    // separately, since either could be right without the other.
    EXPECT_EQ(form_->DefaultButton(), &Ok());
    EXPECT_EQ(form_->CancelButton(), &Cancel());
    EXPECT_TRUE(Ok().isDefault());
    EXPECT_FALSE(Ok().Cancel());
    EXPECT_TRUE(Cancel().Cancel());
    EXPECT_FALSE(Cancel().isDefault());
}

// Screen readers are told the window is a dialog, by its caption.
TEST_F(LayoutTest, AssistiveTechnologySeesADialog)
{
    Open();
    // Qt keeps the returned interface in its own cache, so the test must not delete it.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Quellmoor Setup"));
}

// One control as the form definition should build it. The geometry is relative to the direct
// parent, the visibility to the whole form.
struct ControlRow
{
    const char* name;
    const char* parent;
    QRect geometry;
    const char* caption;
    bool visible;
    bool enabled;
};

TEST_F(LayoutTest, ControlsAsDesigned)
{
    // Spaces inside the quotes belong to the captions. "High quality" is expected hidden and
    // disabled, though the dialog still loads and saves its setting.
    const ControlRow rows[] = {
        {"Panel1", "FormSetup", {0, 0, 364, 202}, "", true, true},
        {"RadioGroupVideo", "Panel1", {9, 5, 344, 72}, " Video mode ", true, true},
        {"CheckBoxQuality", "Panel1", {16, 172, 137, 17}, "High quality", false, false},
        {"CheckBoxMute", "Panel1", {240, 172, 113, 17}, "Sound off", true, true},
        {"GroupBox1", "Panel1", {9, 84, 344, 72}, " Mouse Speed ", true, true},
        {"Label1", "GroupBox1", {20, 28, 23, 16}, "Low", true, true},
        {"TrackBarMouseSpeed", "GroupBox1", {48, 24, 233, 37}, "", true, true},
        {"Label2", "GroupBox1", {288, 28, 26, 16}, "High", true, true},
        {"Panel2", "FormSetup", {0, 202, 364, 49}, "", true, true},
        {"ButtonSaveExit", "Panel2", {192, 14, 75, 23}, "OK", true, true},
        {"ButtonCancelExit", "Panel2", {276, 14, 75, 23}, "Cancel", true, true},
    };
    Open();
    for (const ControlRow& row : rows) {
        SCOPED_TRACE(row.name);
        const QWidget& control = Get<QWidget>(row.name);
        // A failed ASSERT leaves the test, so the parent is never used when null, but the
        // remaining rows then go unchecked.
        ASSERT_NE(control.parentWidget(), nullptr);
        EXPECT_EQ(control.parentWidget()->objectName(), QString::fromLatin1(row.parent));
        EXPECT_EQ(control.geometry(), row.geometry);
        EXPECT_EQ(CaptionOf(control), QString::fromLatin1(row.caption));
        // isVisibleTo looks only at the control and its parents below the form, so the answer does
        // not depend on whether the form itself is on screen.
        EXPECT_EQ(control.isVisibleTo(form_.get()), row.visible);
        EXPECT_EQ(control.isEnabled(), row.enabled);
        ExpectDialogFont(control);
    }
}

// The room the style leaves a control's caption: beside a check box's or
// radio button's indicator, inside a button's frame, a label's contents.
int CaptionRoom(const QWidget& control)
{
    QStyleOptionButton option;
    option.initFrom(&control);
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<const QCheckBox*>(&control) != nullptr)
        contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(&control) != nullptr)
        contents = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<const QPushButton*>(&control) == nullptr)
        return control.contentsRect().width();
    return control.style()->subElementRect(contents, &option, &control).width();
}

// The places and sizes are made for Arial's metrics: with a font of those
// metrics (Liberation Sans on these machines) every caption fits the room
// its control has for it, where another font cuts "Low" and "High". The
// labels were made as wide as their text in Arial, its advances rounded
// glyph by glyph: such a font comes within a pixel of that width.
TEST_F(LayoutTest, EveryCaptionFitsItsControl)
{
    Open();
    std::vector<const QWidget*> captioned = {
        &Get<QWidget>("Label1"), &Get<QWidget>("Label2"), &Mute(), &Quality(), &Ok(), &Cancel()};
    for (int i = 0; i < 6; ++i) captioned.push_back(&VideoItem(i));
    for (const QWidget* control : captioned) {
        const QString caption = CaptionOf(*control);
        SCOPED_TRACE(caption.toStdString());
        EXPECT_LE(QFontMetricsF(control->font()).horizontalAdvance(caption), CaptionRoom(*control) + 1);
    }
}

TEST_F(LayoutTest, VideoItemsFillThreeColumnsTopToBottom)
{
    const QStringList items{QStringLiteral("320x200 "), QStringLiteral("320x240 "),
                            QStringLiteral("640x400"),  QStringLiteral("640x480 "),
                            QStringLiteral("800x600 "), QStringLiteral("1024x768")};
    Open();
    EXPECT_EQ(Video().Items(), items);
    EXPECT_EQ(Video().Columns(), 3);
    // One past the last index must give null; VideoItem relies on this to throw for an item that
    // does not exist.
    EXPECT_EQ(Video().Button(static_cast<int>(items.size())), nullptr);
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "item " << i);
        EXPECT_EQ(VideoItem(i).text(), items[i]);
        EXPECT_EQ(VideoItem(i).parentWidget(), &Video());
        EXPECT_TRUE(VideoItem(i).isVisibleTo(form_.get()));
        // A button's geometry is in the group's coordinates, so it is compared with the group's
        // rect(), which starts at 0,0, and not with the group's geometry().
        EXPECT_TRUE(Video().rect().contains(VideoItem(i).geometry()));
        ExpectDialogFont(VideoItem(i));
    }

    // Column c holds items 2c (above) and 2c + 1 (below).
    const int top = VideoItem(0).y();
    // The first column sets the two row heights that the other columns must match.
    const int bottom = VideoItem(1).y();
    EXPECT_LT(top, bottom);
    for (int column = 0; column < 3; ++column) {
        SCOPED_TRACE(::testing::Message() << "column " << column);
        // Column 1, for example, pairs item 2 above with item 3 below.
        const QRadioButton& upper = VideoItem(2 * column);
        const QRadioButton& lower = VideoItem(2 * column + 1);
        EXPECT_EQ(upper.x(), lower.x());
        EXPECT_EQ(upper.y(), top);
        EXPECT_EQ(lower.y(), bottom);
    }
    // The columns share the group's width.
    const int third = Video().width() / 3;
    const int firstStep = VideoItem(2).x() - VideoItem(0).x();
    const int secondStep = VideoItem(4).x() - VideoItem(2).x();
    // Dividing the width into whole pixels may leave the two steps one pixel apart.
    EXPECT_LE(std::abs(firstStep - secondStep), 1);
    // For the designed width of 344, third is 114 and the tolerance 11, so a step from 103 to 125
    // pixels passes.
    EXPECT_NEAR(firstStep, third, third / 10);
}

TEST_F(LayoutTest, MouseSpeedSliderFromLowToHigh)
{
    Open();
    const TTrackBar& slider = MouseSpeed();
    EXPECT_EQ(slider.orientation(), Qt::Horizontal);
    EXPECT_EQ(slider.Min(), 0);
    // The range 0 to 10 gives eleven positions, with a tick at each one.
    EXPECT_EQ(slider.Max(), 10);
    EXPECT_EQ(slider.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(slider.tickInterval(), 1);
    EXPECT_EQ(slider.singleStep(), 1);
    EXPECT_EQ(slider.pageStep(), 2);
}

// The thumb's length is what the style reports as the slider's thickness; a
// new length adjusts the slider's one style instead of stacking another.
TEST(TrackBarTest, ThumbLengthSetsTheStylesThickness)
{
    TTrackBar slider;
    // Taken before a length is set, to show afterwards that the slider has received a style of its
    // own.
    const QStyle* platformStyle = slider.style();
    slider.setThumbLength(20);
    QStyle* thumbStyle = slider.style();
    ASSERT_NE(thumbStyle, platformStyle);
    EXPECT_EQ(thumbStyle->pixelMetric(QStyle::PM_SliderThickness, nullptr, &slider), 20);

    slider.setThumbLength(30);
    // The same pointer proves that the second length went into the existing style.
    EXPECT_EQ(slider.style(), thumbStyle);
    EXPECT_EQ(slider.ThumbLength(), 30);
    // The other thickness metric is read after the second change, so both metrics are seen to
    // follow the thumb length.
    EXPECT_EQ(thumbStyle->pixelMetric(QStyle::PM_SliderControlThickness, nullptr, &slider), 30);
    // Only direct children count: the slider must own exactly one style, while a style nested
    // inside that one is not included.
    EXPECT_EQ(slider.findChildren<QStyle*>(Qt::FindDirectChildrenOnly).size(), 1);
}

} // namespace
