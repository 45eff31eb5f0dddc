/*
 * Looks handlers up by name and, from Qt's property metadata, lists names bound in an object tree
 * without a handler.
 */
#include "HandlerTable.h"

#include <QMetaProperty>
#include <QObject>

namespace {

// An event property: a QString property whose name is "On" and the event's.
bool IsEventProperty(const QMetaProperty& property)
{
    const char* name = property.name();
    // "OnClick" passes, "Once" does not; a short name stops the test at its terminating null.
    return property.userType() == QMetaType::QString && name[0] == 'O' && name[1] == 'n' && name[2] >= 'A'
        && name[2] <= 'Z';
}

void AddUnpublished(const QObject& object, const THandlerTable& table, QStringList& missing)
{
    const QMetaObject* meta = object.metaObject();
    // Counting from 0 includes inherited properties.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (!IsEventProperty(property)) continue;
        const QString handler = property.read(&object).toString();
        if (!handler.isEmpty() && table.Find(handler) == nullptr && !missing.contains(handler))
            missing.append(handler);
    }
}

} // namespace

const THandlerTable::THandler* THandlerTable::Find(const QString& name) const
{
    const auto found = handlers_.constFind(name);
    // The pointer leads into the hash, so a later Add may invalidate it.
    return found == handlers_.constEnd() ? nullptr : &found.value();
}

QStringList THandlerTable::Unpublished(const QObject& root) const
{
    QStringList missing;
    // findChildren descends through all levels but leaves out the root itself.
    AddUnpublished(root, *this, missing);
    for (const QObject* child : root.findChildren<QObject*>()) AddUnpublished(*child, *this, missing);
    return missing;
}
