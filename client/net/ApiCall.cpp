#include "ApiCall.h"

#include "LogRedaction.h"
#include "NetLogging.h"

#include <QJsonDocument>
#include <QJsonObject>

ApiCall::ApiCall(
    QNetworkReply *reply, const ApiTimeouts &timeouts, QObject *context, ApiClient::Callback done)
    : QObject(reply->manager())
    , m_reply(reply)
    , m_context(context)
    , m_hasContext(context != nullptr)
    , m_done(std::move(done))
    , m_timeouts(timeouts)
{
    reply->setParent(this);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ApiCall::onTimeout);

    // Qt reports no "connected" moment: the first body bytes written, the request sent or
    // the first reply data each prove the connection stands.
    const bool hasBody = reply->operation() == QNetworkAccessManager::PostOperation;
    // Qt reports the request as sent once its head is out; a body is sent when all of it is.
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (total > 0 && sent >= total)
            enter(Phase::Receiving);
        else if (sent > 0 && m_phase == Phase::Connecting)
            enter(Phase::Sending);
    });
    connect(reply, &QNetworkReply::requestSent, this, [this, hasBody] {
        if (m_phase == Phase::Connecting)
            enter(hasBody ? Phase::Sending : Phase::Receiving);
    });
    // The receive limit is for silence: every arriving piece of the reply restarts it.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { enter(Phase::Receiving); });
    connect(reply, &QNetworkReply::readyRead, this, [this] { enter(Phase::Receiving); });
    connect(reply, &QNetworkReply::finished, this, &ApiCall::onFinished);

    m_timer.start(m_timeouts.connectMs);
}

void ApiCall::enter(Phase phase)
{
    m_phase = phase;
    switch (phase) {
    case Phase::Connecting:
        m_timer.start(m_timeouts.connectMs);
        break;
    case Phase::Sending:
        m_timer.start(m_timeouts.sendMs);
        break;
    case Phase::Receiving:
        m_timer.start(m_timeouts.receiveMs);
        break;
    }
}

void ApiCall::onTimeout()
{
    switch (m_phase) {
    case Phase::Connecting:
        m_abortMessage = connectTimeoutMessage();
        break;
    case Phase::Sending:
        m_abortMessage = sendTimeoutMessage();
        break;
    case Phase::Receiving:
        m_abortMessage = receiveTimeoutMessage();
        break;
    }
    if (m_reply)
        m_reply->abort();
}

void ApiCall::cancel()
{
    if (m_reply && m_reply->isRunning() && m_abortMessage.isEmpty()) {
        m_abortMessage = cancelMessage();
        m_reply->abort();
    }
}

ApiResult ApiCall::decode(const QByteArray &body, const QByteArray &contentType)
{
    if (body.isEmpty())
        return ApiSuccess{};
    if (!contentType.toLower().contains("json"))
        return ApiSuccess{{{QStringLiteral("data"), QString::fromUtf8(body)}}};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError)
        return ApiFailure{otherErrorMessage(error.errorString())};
    if (document.isObject())
        return ApiSuccess{document.object().toVariantMap()};
    return ApiSuccess{{{QStringLiteral("data"), document.toVariant()}}};
}

ApiResult ApiCall::result(const QByteArray &body) const
{
    if (!m_abortMessage.isEmpty())
        return ApiFailure{m_abortMessage};

    const QNetworkReply::NetworkError error = m_reply->error();
    if (error == QNetworkReply::TooManyRedirectsError || error == QNetworkReply::InsecureRedirectError)
        return ApiFailure{otherErrorMessage(m_reply->errorString())};
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return ApiFailure{responseErrorMessage()};
    if (error != QNetworkReply::NoError)
        return ApiFailure{noConnectionMessage()};
    return decode(body, m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
}

void ApiCall::onFinished()
{
    m_timer.stop();
    const QByteArray body = m_reply->readAll();
    const ApiResult outcome = result(body);
    if (outcome.isSuccess()) {
        qCDebug(lcNet).noquote() << "reply" << LogRedaction::redact(m_reply->url().toString())
                                 << LogRedaction::redactBody(body);
    } else {
        qCDebug(lcNet).noquote() << "failed" << LogRedaction::redact(m_reply->url().toString())
                                 << outcome.message() << LogRedaction::redact(m_reply->errorString());
    }
    // A reply for a screen that has gone away is ignored.
    if (m_done && (!m_hasContext || m_context))
        m_done(outcome);
    deleteLater();
}
