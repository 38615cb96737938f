#pragma once

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// The object offered to pages in the in-app web view under the build's channel name. Pages
// post JSON objects to it; anything else is ignored. The app takes no action on messages.
class WebMessageChannel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString channelName READ channelName CONSTANT)

public:
    explicit WebMessageChannel(QObject *parent = nullptr);

    static QString channelName();

    // Called by the page: `message` must be JSON text of an object.
    Q_INVOKABLE void postMessage(const QString &message);

    Q_INVOKABLE void logPageFinished(const QUrl &url) const;

signals:
    void messageReceived(const QVariantMap &message);
};
