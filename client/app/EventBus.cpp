/*
 * Queues every fire() through this object's event loop and filters on the listener side. One
 * delivered signal carries every type.
 */
#include "EventBus.h"

EventBus::EventBus(QObject *parent)
    : QObject(parent)
{ }

void EventBus::fire(const QString &type, const QVariant &payload)
{
    // Posted events of one receiver are delivered in posting order.
    QMetaObject::invokeMethod(
        this, [this, type, payload] { emit delivered(type, payload); }, Qt::QueuedConnection);
}

QMetaObject::Connection EventBus::on(const QString &type, QObject *context, Listener listener)
{
    return connect(this, &EventBus::delivered, context,
        [type, listener = std::move(listener)](const QString &firedType, const QVariant &payload) {
            // Each listener runs for every event and ignores it unless the type string matches
            // exactly.
            if (firedType == type)
                listener(payload);
        });
}
