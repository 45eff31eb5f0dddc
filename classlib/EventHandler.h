#pragma once

#include <QString>

class QObject;
class QWidget;

// Calls the handler named `handler` that the form holding `sender` publishes,
// passing the sender: handlers are bound by name in the form definition and
// take one QObject* argument. An error that escapes the handler, or a name
// the form does not publish, is reported by the application right here and
// goes no further, so it never passes through Qt's code.
void CallEventHandler(QWidget* sender, const QString& handler);
