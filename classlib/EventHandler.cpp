/*
 * Resolves a handler name through the sender's top-level window and calls it, reporting failures
 * on the spot.
 */
#include "EventHandler.h"

#include "HandlerTable.h"
#include "TApplication.h"

#include <QWidget>
#include <QtGlobal>

#include <stdexcept>

void CallEventHandler(QWidget* sender, const QString& handler)
{
    // An unbound event is not an error.
    if (handler.isEmpty()) return;
    try {
        // Null when the window is no handler table; that ends in the same error as an unknown
        // name.
        const auto* form = dynamic_cast<const THandlerTable*>(sender->window());
        const THandlerTable::THandler* call = form != nullptr ? form->Find(handler) : nullptr;
        if (call == nullptr) throw std::logic_error("Event handler " + handler.toStdString() + " not found");
        (*call)(sender);
    } catch (const std::exception& error) {
        // Without an application there is no one to show the error to.
        if (Application == nullptr) {
            qCritical("%s", error.what());
            return;
        }
        Application->ShowException(error);
    }
}
