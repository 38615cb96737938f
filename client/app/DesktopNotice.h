#pragma once

#include <QObject>

class Toast;

// A short message shown the way the system shows other programs' messages: a desktop
// notification where the desktop has a notification service (org.freedesktop.Notifications),
// and the window's own toast where it has none or the service refuses it.
class DesktopNotice : public QObject
{
    Q_OBJECT
public:
    static constexpr int fallbackMs = 15000;

    explicit DesktopNotice(Toast *fallback, QObject *parent = nullptr);

    void show(const QString &title, const QString &text);

signals:
    // Shown by the desktop (true) or as a toast (false); for tests and logs.
    void shown(bool byDesktop);

private:
    void showToast(const QString &text);

    Toast *m_fallback;
};
