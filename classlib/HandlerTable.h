#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;

// The event handlers a form publishes, under the names by which its form
// definition binds them to events.
class THandlerTable
{
public:
    // An event handler: it takes the control that sent the event.
    using THandler = std::function<void(QObject* sender)>;

    void Publish(const QString& name, THandler handler) { handlers_.insert(name, std::move(handler)); }

    // The handler published under `name`, or nothing.
    const THandler* Find(const QString& name) const;

    // The handlers that `root` and the objects inside it name in their
    // event properties (a QString property "On<Event>") and that are not
    // published, each once, in the order they are found.
    QStringList Unpublished(const QObject& root) const;

private:
    QHash<QString, THandler> handlers_;
};

// A window that publishes handlers: how a control finds the table of the
// window it sits in without knowing the window's class.
class THandlerOwner
{
public:
    virtual const THandlerTable& Handlers() const = 0;

protected:
    ~THandlerOwner() = default;
};
