#pragma once

#include <QWidget>

// A clear mark around the focused control of a window, for a player who
// steers with a pad at arm's length, where the toolkit's thin focus frame
// is too faint (on a 7-inch screen, say): a frame three pixels wide in the
// highlight colour, following the focus. It covers the window, takes no
// input and no focus, and is gone, with the window's look as before, when it
// is deleted.
class FocusMark : public QWidget
{
    Q_OBJECT

public:
    explicit FocusMark(QWidget& window);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
