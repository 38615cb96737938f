/*
 * Tries a D-Bus Notify call when built with D-Bus support and the session bus is connected.
 * Without it, or when the reply is an error, the text goes to the fallback toast. Each call emits
 * shown once; on the D-Bus path that happens only after the reply arrives.
 */
#include "DesktopNotice.h"

#include "Toast.h"

#include <QGuiApplication>

#if defined(QIRVO_HAS_DBUS)
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#endif

DesktopNotice::DesktopNotice(Toast *fallback, QObject *parent)
    : QObject(parent)
    , m_fallback(fallback)
{ }

void DesktopNotice::show(const QString &title, const QString &text)
{
#if defined(QIRVO_HAS_DBUS)
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage notify = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("/org/freedesktop/Notifications"), QStringLiteral("org.freedesktop.Notifications"),
            QStringLiteral("Notify"));
        // app name, replaces id, icon, summary, body, actions, hints, expiry (-1: the server's)
        notify << QGuiApplication::applicationDisplayName() << uint(0) << QGuiApplication::desktopFileName()
               << title << text << QStringList() << QVariantMap() << -1;
        // The call is asynchronous, so show() returns at once; the watcher is parented to this and
        // freed by deleteLater once its reply is handled.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, text] {
            watcher->deleteLater();
            // Any error reply, such as a missing or refusing server, falls back to the toast. The
            // toast shows only the text and drops the title.
            if (QDBusPendingReply<uint>(*watcher).isError())
                showToast(text);
            else
                emit shown(true);
        });
        return;
    }
#else
    Q_UNUSED(title);
#endif
    showToast(text);
}

void DesktopNotice::showToast(const QString &text)
{
    // Long enough to read a code and type it, as a phone's notification would stay.
    if (m_fallback)
        m_fallback->showMessageFor(text, fallbackMs);
    emit shown(false);
}
