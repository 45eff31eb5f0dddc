/*
 * Turns one controller action into the key presses, clicks and focus changes that a form or its
 * message box already handles. Act picks the target by window: the form's own branch sends
 * directions through Move and the rest to buttons or the slider, while a box answers to two
 * actions only. Move lets the focused control use the direction first, then has Neighbour choose
 * among the rectangles gathered by Controls, and Focus applies the choice. Nothing is kept between
 * calls: focus and layout are read afresh each time.
 */
#include "PadNavigation.h"

#include "TButton.h"
#include "TForm.h"
#include "TRadioGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QRadioButton>
#include <QSlider>

#include <cstdlib>
#include <limits>
#include <optional>
#include <vector>

namespace pad_navigation {
namespace {

using Action = GamePad::Action;

// Sends a key press and release, as the keyboard would, to `widget`.
void SendKey(QWidget& widget, int key)
{
    // sendEvent delivers before it returns, so a caller can look at the focus right afterwards to
    // see what the key did.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

int ArrowKey(Action direction)
{
    switch (direction) {
    case Action::Up: return Qt::Key_Up;
    case Action::Down: return Qt::Key_Down;
    case Action::Left: return Qt::Key_Left;
    default: return Qt::Key_Right;
    }
}

bool Horizontal(Action direction) { return direction == Action::Left || direction == Action::Right; }

// A control the focus can move to, and its place in the form.
struct Control
{
    QWidget* widget;
    QRect place;
};

// The group a radio button belongs to, which stands for it.
TRadioGroup* GroupOf(QWidget* widget)
{
    // Only the direct parent counts: a radio button placed anywhere else has no group and is
    // treated as a control of its own.
    return qobject_cast<QRadioButton*>(widget) != nullptr ? qobject_cast<TRadioGroup*>(widget->parentWidget())
                                                          : nullptr;
}

// The controls Tab reaches: shown, enabled, taking the focus from the
// keyboard; a radio group stands for its buttons.
std::vector<Control> Controls(TForm& form)
{
    std::vector<Control> controls;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(&form) || !widget->isEnabled()) continue;
        const bool group = qobject_cast<TRadioGroup*>(widget) != nullptr;
        // A group is taken whatever its own focus policy, since Focus passes the focus on to one
        // of its buttons.
        if (!group && (GroupOf(widget) != nullptr || (widget->focusPolicy() & Qt::TabFocus) == 0)) continue;
        // Positions are mapped to the form, so controls with different parents can be compared.
        controls.push_back({widget, QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size())});
    }
    return controls;
}

// Rows are overlapping vertical spans, not equal tops: a control covering 10 to 29 shares a row
// with one starting at 29, but not with one starting at 30.
bool SameRow(const QRect& a, const QRect& b) { return a.top() <= b.bottom() && b.top() <= a.bottom(); }

// The control the focus moves to from `from` in `direction`, or nothing.
std::optional<Control> Neighbour(TForm& form, const QRect& from, Action direction)
{
    const std::vector<Control> controls = Controls(form);
    std::optional<Control> found;
    if (Horizontal(direction)) {
        int nearest = std::numeric_limits<int>::max();
        for (const Control& control : controls) {
            const int dx = control.place.center().x() - from.center().x();
            // The strict test on dx also rules out the starting control itself, whose dx is 0.
            if (!SameRow(control.place, from) || (direction == Action::Left ? dx >= 0 : dx <= 0)) continue;
            if (std::abs(dx) < nearest) {
                nearest = std::abs(dx);
                found = control;
            }
        }
        return found;
    }
    // The nearest row that way: the controls beside the one nearest.
    std::optional<Control> first;
    for (const Control& control : controls) {
        // A control must lie wholly past the starting one. Going down from a bottom of 40,
        // controls covering 60 to 79 and 62 to 81 both qualify; the first has the nearer top, and
        // the second overlaps it, so both compete in the next loop.
        const bool beyond = direction == Action::Down ? control.place.top() > from.bottom()
                                                      : control.place.bottom() < from.top();
        if (!beyond) continue;
        const bool nearer = !first
            || (direction == Action::Down ? control.place.top() < first->place.top()
                                          : control.place.bottom() > first->place.bottom());
        if (nearer) first = control;
    }
    if (!first) return std::nullopt;
    int nearest = std::numeric_limits<int>::max();
    for (const Control& control : controls) {
        if (!SameRow(control.place, first->place)) continue;
        // The default button wins over any distance, even when a closer control was already found.
        if (control.widget == form.DefaultButton()) return control;
        const int dx = std::abs(control.place.center().x() - from.center().x());
        if (dx < nearest) {
            nearest = dx;
            found = control;
        }
    }
    return found;
}

void Focus(QWidget& control, Action direction)
{
    QWidget* target = &control;
    if (auto* group = qobject_cast<TRadioGroup*>(&control)) {
        // A negative index becomes 0, so a group with nothing selected offers its first button.
        target = group->Button(std::max(group->ItemIndex(), 0));
        if (target == nullptr) return;
    }
    target->setFocus(direction == Action::Up || direction == Action::Left ? Qt::BacktabFocusReason
                                                                          : Qt::TabFocusReason);
}

void Move(TForm& form, Action direction)
{
    QWidget* focused = form.focusWidget();
    if (focused == nullptr) return;
    // Inside the control first, as its arrow key moves.
    if (GroupOf(focused) != nullptr) {
        SendKey(*focused, ArrowKey(direction));
        // Unchanged focus means the group had no further button that way, so the search goes on
        // outside it.
        if (form.focusWidget() != focused) return;
    } else if (qobject_cast<QSlider*>(focused) != nullptr && Horizontal(direction)) {
        // A horizontal direction ends at the slider whether or not its value changes; only up and
        // down leave it.
        SendKey(*focused, ArrowKey(direction));
        return;
    }
    // Measured from the button, its own group could count as a neighbour to the left or right,
    // because their centres may differ.
    QWidget* control = GroupOf(focused) != nullptr ? GroupOf(focused) : focused;
    const QRect from(control->mapTo(&form, QPoint(0, 0)), control->size());
    if (const std::optional<Control> next = Neighbour(form, from, direction))
        Focus(*next.value().widget, direction);
}

void Click(QAbstractButton* button)
{
    // Null is an ordinary argument here: callers pass cast results, which are null when the
    // focused widget is no button.
    if (button != nullptr && button->isVisible() && button->isEnabled()) button->click();
}

void ActInForm(TForm& form, Action action)
{
    QWidget* focused = form.focusWidget();
    switch (action) {
    case Action::Up:
    case Action::Down:
    case Action::Left:
    case Action::Right: Move(form, action); return;
    case Action::Press:
        // Radio buttons are abstract buttons too, so they are ruled out before the cast that would
        // click them.
        if (qobject_cast<QRadioButton*>(focused) == nullptr) Click(qobject_cast<QAbstractButton*>(focused));
        return;
    case Action::Back: Click(form.CancelButton()); return;
    case Action::Start: Click(form.DefaultButton()); return;
    case Action::StepDown:
    case Action::StepUp:
        if (qobject_cast<QSlider*>(focused) != nullptr)
            SendKey(*focused, action == Action::StepUp ? Qt::Key_PageUp : Qt::Key_PageDown);
        return;
    }
}

void ActInBox(QMessageBox& box, Action action)
{
    if (action == Action::Press) {
        auto* focused = qobject_cast<QAbstractButton*>(box.focusWidget());
        Click(focused != nullptr ? focused : box.defaultButton());
    } else if (action == Action::Back) {
        // The key goes to the box itself, not to its focused button.
        SendKey(box, Qt::Key_Escape);
    }
}

} // namespace

// A window that is neither the form nor a message box whose direct parent is the form is left
// alone, without any sign to the caller.
void Act(QWidget& window, TForm& form, GamePad::Action action)
{
    if (&window == &form) {
        ActInForm(form, action);
    } else if (auto* box = qobject_cast<QMessageBox*>(&window);
               box != nullptr && box->parentWidget() == &form) {
        ActInBox(*box, action);
    }
}

} // namespace pad_navigation
