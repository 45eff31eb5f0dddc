#include "TRadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(QWidget* parent) : QGroupBox(parent), grid_(new QGridLayout(this))
{
    grid_->setSpacing(0);
    buttons_.setExclusive(true);
    connect(&buttons_, &QButtonGroup::idToggled, this, [this] { UpdateTabStop(); });
}

void TRadioGroup::setItems(const QStringList& items)
{
    const int selected = ItemIndex();
    for (QAbstractButton* button : buttons_.buttons()) {
        buttons_.removeButton(button);
        delete button;
    }
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) buttons_.addButton(new QRadioButton(items_[i], this), i);
    Arrange();
    setItemIndex(selected);
}

void TRadioGroup::setColumns(int columns)
{
    columns_ = std::max(1, columns);
    Arrange();
}

void TRadioGroup::setItemIndex(int index)
{
    index = std::clamp(index, -1, static_cast<int>(items_.size()) - 1);
    if (index >= 0) {
        buttons_.button(index)->setChecked(true);
    } else if (QAbstractButton* checked = buttons_.checkedButton()) {
        // An exclusive group keeps one button checked; let go of it briefly.
        buttons_.setExclusive(false);
        checked->setChecked(false);
        buttons_.setExclusive(true);
    }
    UpdateTabStop();
}

QRadioButton* TRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton*>(buttons_.button(index));
}

// Columns share the width, rows share the height below the caption; items
// fill the first column from top to bottom, then the next.
void TRadioGroup::Arrange()
{
    while (QLayoutItem* item = grid_->takeAt(0)) delete item;
    const int count = static_cast<int>(items_.size());
    const int rows = std::max(1, (count + columns_ - 1) / columns_);
    for (int i = 0; i < count; ++i) grid_->addWidget(Button(i), i % rows, i / rows);
    for (int column = 0; column < grid_->columnCount(); ++column)
        grid_->setColumnStretch(column, column < columns_ ? 1 : 0);
    for (int row = 0; row < grid_->rowCount(); ++row) grid_->setRowStretch(row, row < rows ? 1 : 0);
}

// Tab enters the group at its selected item (the first one when none is
// selected); the arrow keys move between the items.
void TRadioGroup::UpdateTabStop()
{
    const int stop = std::max(0, ItemIndex());
    for (QAbstractButton* button : buttons_.buttons())
        button->setFocusPolicy(buttons_.id(button) == stop ? Qt::StrongFocus : Qt::ClickFocus);
}
