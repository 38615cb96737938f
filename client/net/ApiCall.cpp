#include "ApiCall.h"

#include "LogRedaction.h"
#include "NetLogging.h"
#include "SingleExchange.h"

#include <QJsonDocument>
#include <QJsonObject>

ApiCall::ApiCall(QNetworkAccessManager *network, const QByteArray &method, const QNetworkRequest &request,
    const QByteArray &body, const ApiTimeouts &timeouts, QObject *context, ApiClient::Callback done)
    : QObject(network)
    , m_network(network)
    , m_method(method)
    , m_request(request)
    , m_body(body)
    , m_context(context)
    , m_hasContext(context != nullptr)
    , m_done(std::move(done))
    , m_timeouts(timeouts)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &ApiCall::onTimeout);
    // Nobody waits for the reply of a screen that has gone: the connection is given back now.
    if (context) {
        connect(context, &QObject::destroyed, this, [this] {
            if (m_reply && m_reply->isRunning() && m_abortMessage.isEmpty()) {
                m_abortMessage = cancelMessage();
                m_reply->abort();
            }
        });
    }
    send();
}

void ApiCall::send()
{
    // Redirects are followed here, where their origin is checked, never inside Qt.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The phase limits below say what went wrong; the network's own silence limit stays behind them.
    m_request.setTransferTimeout(m_timeouts.connectMs + m_timeouts.sendMs + m_timeouts.receiveMs);
    QNetworkReply *reply = SingleExchange::send(m_network, m_request, m_method, m_body);
    reply->setParent(this);
    m_reply = reply;

    // Qt reports no "connected" moment: the first body bytes written, the request sent or
    // the first reply data each prove the connection stands.
    const bool hasBody = !m_body.isEmpty();
    // Qt reports the request as sent once its head is out; a body is sent when all of it is.
    // The total Qt reports for a body it reads piece by piece is only what it has read so far.
    const qint64 total = m_body.size();
    connect(reply, &QNetworkReply::uploadProgress, this, [this, total](qint64 sent, qint64) {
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

    enter(Phase::Connecting);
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
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299))
        return ApiFailure{responseErrorMessage()};
    if (error != QNetworkReply::NoError)
        return ApiFailure{noConnectionMessage()};
    return decode(body, m_reply->header(QNetworkRequest::ContentTypeHeader).toByteArray());
}

bool ApiCall::sameOrigin(const QUrl &from, const QUrl &to)
{
    const QString scheme = from.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : 80;
    return to.scheme().toLower() == scheme && to.host().toLower() == from.host().toLower()
        && to.port(defaultPort) == from.port(defaultPort);
}

QString ApiCall::followRedirect(int status)
{
    const QByteArray location = m_reply->rawHeader("Location");
    if (location.isEmpty())
        return responseErrorMessage();
    const QUrl target = m_reply->url().resolved(QUrl::fromEncoded(location));
    // The session token and the body stay with the host they were meant for.
    if (!sameOrigin(m_reply->url(), target))
        return otherErrorMessage(QStringLiteral("Redirect to another host refused"));
    if (m_redirectsLeft <= 0)
        return otherErrorMessage(QStringLiteral("Too many redirects"));
    --m_redirectsLeft;
    // 307 and 308 repeat the request as it was; the others continue with a GET.
    if (status != 307 && status != 308 && m_method != "GET") {
        m_method = "GET";
        m_body.clear();
    }
    qCDebug(lcNet).noquote() << "redirect" << status << LogRedaction::redact(target.toString());
    m_request.setUrl(target);
    QNetworkReply *previous = m_reply;
    previous->disconnect(this);
    previous->deleteLater();
    send();
    return {};
}

void ApiCall::onFinished()
{
    m_timer.stop();
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    QString refusal;
    if (m_abortMessage.isEmpty() && SingleExchange::isRedirect(status.toInt())) {
        refusal = followRedirect(status.toInt());
        if (refusal.isEmpty())
            return;
    }
    // An aborted reply has nothing left to read.
    const QByteArray body = m_abortMessage.isEmpty() ? m_reply->readAll() : QByteArray();
    const ApiResult outcome = refusal.isEmpty() ? result(body) : ApiResult(ApiFailure{refusal});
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
