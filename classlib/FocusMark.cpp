/*
 * Lays a transparent child over the window and strokes a frame around whichever child holds the
 * focus, looked up afresh at each paint, so no focus state is stored here.
 */
#include "FocusMark.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPen>

namespace {

constexpr int Width = 3;

} // namespace

FocusMark::FocusMark(QWidget& window) : QWidget(&window)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(window.rect());
    window.installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, qOverload<>(&QWidget::update));
    raise();
    // A child added to a window already on screen stays hidden until shown.
    show();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) setGeometry(static_cast<QWidget*>(watched)->rect());
    return QWidget::eventFilter(watched, event);
}

void FocusMark::paintEvent(QPaintEvent*)
{
    const QWidget* focused = parentWidget()->focusWidget();
    if (focused == nullptr || !focused->isVisible()) return;
    // Two pixels wider on each side: a control spanning x 10 to 30 gives 8 to 32.
    const QRect around = QRect(focused->mapTo(parentWidget(), QPoint(0, 0)), focused->size())
                             .adjusted(-Width + 1, -Width + 1, Width - 1, Width - 1);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), Width));
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path, so insetting by 1.5 keeps the stroke within those bounds:
    // centred on 9.5, it covers 8 to 11, overlapping the control by one pixel.
    painter.drawRoundedRect(QRectF(around).adjusted(Width / 2.0, Width / 2.0, -Width / 2.0, -Width / 2.0), 3,
                            3);
}
