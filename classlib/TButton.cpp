/*
 * Ties a button's click to its named handler and keeps Enter from QPushButton.
 */
#include "TButton.h"

#include "EventHandler.h"

#include <QKeyEvent>

TButton::TButton(QWidget* parent) : QPushButton(parent)
{
    setAutoDefault(false);
    connect(this, &QAbstractButton::clicked, this, [this] { CallEventHandler(this, onClick_); });
}

void TButton::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Ignored, the event goes on to the parent widget.
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}
