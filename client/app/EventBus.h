#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QVariant>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>

class QQmlEngine;

// A broadcast channel. fire() returns at once; every listener of the event's type hears it
// after the firing code's current step, in the order the events were fired.
class EventBus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The event buses are process-wide: use EventBuses.")

public:
    using Listener = std::function<void(const QVariant &payload)>;

    explicit EventBus(QObject *parent = nullptr);

    Q_INVOKABLE void fire(const QString &type, const QVariant &payload = {});

    // Listens for one event type until `context` is destroyed or the connection is broken.
    QMetaObject::Connection on(const QString &type, QObject *context, Listener listener);

signals:
    // Every delivered event; QML listeners filter by type.
    void delivered(const QString &type, const QVariant &payload);
};

// Event types carried by the buses.
namespace Events {
inline const QString signedIn = QStringLiteral("SignedInEvent");
inline const QString worksChanged = QStringLiteral("WorksChanged");
inline const QString framesChanged = QStringLiteral("FramesChanged");
inline const QString webLoadProgress = QStringLiteral("WebLoadProgress");
} // namespace Events

class EventBuses : public QObject, public ProcessWide<EventBuses>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(EventBus *accountEvents READ accountEvents CONSTANT)
    Q_PROPERTY(EventBus *worksEvents READ worksEvents CONSTANT)
    Q_PROPERTY(EventBus *pageEvents READ pageEvents CONSTANT)
    // The event types, so that QML names them as C++ does.
    Q_PROPERTY(QString signedIn MEMBER m_signedIn CONSTANT)
    Q_PROPERTY(QString worksChanged MEMBER m_worksChanged CONSTANT)
    Q_PROPERTY(QString framesChanged MEMBER m_framesChanged CONSTANT)
    Q_PROPERTY(QString webLoadProgress MEMBER m_webLoadProgress CONSTANT)

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit EventBuses(QObject *parent)
        : QObject(parent)
    { }
    static EventBuses *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    EventBus *accountEvents() { return &m_account; }
    EventBus *worksEvents() { return &m_works; }
    EventBus *pageEvents() { return &m_page; }

private:
    EventBus m_account;
    EventBus m_works;
    EventBus m_page;
    const QString m_signedIn = Events::signedIn;
    const QString m_worksChanged = Events::worksChanged;
    const QString m_framesChanged = Events::framesChanged;
    const QString m_webLoadProgress = Events::webLoadProgress;
};

inline EventBus &accountEvents()
{
    return *EventBuses::instance()->accountEvents();
}
inline EventBus &worksEvents()
{
    return *EventBuses::instance()->worksEvents();
}
inline EventBus &pageEvents()
{
    return *EventBuses::instance()->pageEvents();
}
