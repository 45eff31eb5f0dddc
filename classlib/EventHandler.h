#pragma once

#include <QString>

class QObject;
class QWidget;

// Calls the handler named `handler` on the form that holds `sender`, passing
// the sender: handlers are bound by name in the form definition and take one
// QObject* argument. An error that escapes the handler is reported by the
// application and goes no further.
void CallEventHandler(QWidget* sender, const QString& handler);
