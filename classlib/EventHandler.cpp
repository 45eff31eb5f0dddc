#include "EventHandler.h"

#include "TApplication.h"

#include <QMetaObject>
#include <QWidget>

#include <stdexcept>

void CallEventHandler(QWidget* sender, const QString& handler)
{
    if (handler.isEmpty()) return;
    QWidget* form = sender->window();
    try {
        const QByteArray name = handler.toUtf8();
        if (!QMetaObject::invokeMethod(form, name.constData(), Qt::DirectConnection,
                                       Q_ARG(QObject*, sender)))
            throw std::logic_error("Event handler " + name.toStdString() + " not found");
    } catch (const std::exception& error) {
        if (Application == nullptr) throw;
        Application->ShowException(error);
    }
}
