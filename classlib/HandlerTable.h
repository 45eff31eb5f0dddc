#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The event handlers a form publishes, under the names by which its form
// definition binds them to events. A form is its own table, so a control
// finds the handlers of the window it sits in without knowing the window's
// class.
class THandlerTable
{
public:
    // An event handler: it takes the control that sent the event.
    using THandler = std::function<void(QObject* sender)>;

    void Add(const QString& name, THandler handler) { handlers_.insert(name, std::move(handler)); }

    // The handler published under `name`, or nothing.
    const THandler* Find(const QString& name) const;

    // The handlers that `root` and the objects inside it name in their
    // event properties (a QString property "On<Event>") and that are not
    // published, each once, in the order they are found.
    QStringList Unpublished(const QObject& root) const;

protected:
    ~THandlerTable() = default;

private:
    QHash<QString, THandler> handlers_;
};
