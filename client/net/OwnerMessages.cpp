/*
 * Fetches the local service's messages with one GET. It emits received once for each non-empty
 * text, in array order. A failed fetch is only logged.
 */
#include "OwnerMessages.h"

#include "NetLogging.h"
#include "SingleExchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>

namespace {
// Only this much of a reply is read; a longer body is parsed truncated, fails as JSON and yields
// no messages.
constexpr qint64 kLongestReply = 64 * 1024;
} // namespace

OwnerMessages::OwnerMessages(QNetworkAccessManager *network, const QUrl &service, QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_service(service)
{ }

void OwnerMessages::collect()
{
    QNetworkReply *reply = SingleExchange::get(
        m_network, QNetworkRequest(m_service.resolved(QUrl(QStringLiteral("/local/messages")))));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Deferred deletion keeps the reply usable for the rest of this handler.
        reply->deleteLater();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->read(kLongestReply);
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            qCWarning(lcNet) << "the local service's messages could not be fetched:" << status
                             << reply->errorString();
            return;
        }
        // A body that is not JSON, or that has no "messages" array, gives an empty array, so
        // nothing is emitted. Entries without a string "text" are skipped.
        const QJsonArray messages
            = QJsonDocument::fromJson(body).object().value(QStringLiteral("messages")).toArray();
        for (const QJsonValue &message : messages) {
            const QString text = message.toObject().value(QStringLiteral("text")).toString();
            if (!text.isEmpty())
                emit received(text);
        }
    });
}
