/*
 * Parses text posted by a web page as JSON and re-emits an object as a variant map. Arrays,
 * scalars and malformed text are logged and dropped.
 */
#include "WebMessageChannel.h"

#include "SupportLogging.h"

#include <BuildConfig.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

WebMessageChannel::WebMessageChannel(QObject *parent)
    : QObject(parent)
{ }

QString WebMessageChannel::channelName()
{
    // The build configuration supplies the name as UTF-8 bytes.
    return QString::fromUtf8(BuildConfig::webChannelName);
}

void WebMessageChannel::postMessage(const QString &message)
{
    const QJsonDocument document = QJsonDocument::fromJson(message.toUtf8());
    if (!document.isObject()) {
        qCDebug(lcSupport) << "ignored a web message that is not a JSON object";
        return;
    }
    emit messageReceived(document.object().toVariantMap());
}

void WebMessageChannel::logPageFinished(const QUrl &url) const
{
    qCDebug(lcSupport).noquote() << "页面加载完成 " + url.toString();
}
