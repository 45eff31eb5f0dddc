#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QGridLayout;
class QRadioButton;

// A captioned group of radio buttons, one per item, laid out in columns that
// are filled top to bottom. ItemIndex is the selected item, -1 for none.
class TRadioGroup : public QGroupBox
{
    Q_OBJECT
    Q_PROPERTY(QStringList Items READ Items WRITE setItems)
    Q_PROPERTY(int Columns READ Columns WRITE setColumns)
    Q_PROPERTY(int ItemIndex READ ItemIndex WRITE setItemIndex)

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList Items() const { return items_; }
    void setItems(const QStringList& items);

    int Columns() const { return columns_; }
    void setColumns(int columns);

    // Below -1 selects nothing, past the last item selects the last one.
    int ItemIndex() const { return buttons_.checkedId(); }
    void setItemIndex(int index);

    QRadioButton* Button(int index) const;

private:
    void Arrange();
    void UpdateTabStop();

    QStringList items_;
    int columns_ = 1;
    QButtonGroup buttons_;
    QGridLayout* grid_;
};
