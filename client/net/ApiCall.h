#pragma once

#include "ApiClient.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

// One call in flight: sends its exchange (and the same-origin redirects it is answered with),
// watches the connect, send and receive phases against their limits and turns the reply into
// an ApiResult. Deletes itself after delivering.
class ApiCall : public QObject
{
    Q_OBJECT
public:
    ApiCall(QNetworkAccessManager *network, const QByteArray &method, const QNetworkRequest &request,
        const QByteArray &body, const ApiTimeouts &timeouts, QObject *context, ApiClient::Callback done);

    // Ends the exchange now; the caller's callback receives "cancel".
    void cancel();

    // Failure texts shown to the user.
    static QString noConnectionMessage() { return QStringLiteral("No internet connection"); }
    static QString connectTimeoutMessage() { return QStringLiteral("Connecting timed out"); }
    static QString sendTimeoutMessage() { return QStringLiteral("sendTimeout timed out"); }
    static QString receiveTimeoutMessage() { return QStringLiteral("receiveTimeout timed out"); }
    static QString responseErrorMessage() { return QStringLiteral("response error"); }
    static QString cancelMessage() { return QStringLiteral("cancel"); }
    static QString otherErrorMessage(const QString &error) { return QStringLiteral("catch错误") + error; }

    // The body rules: object as is, empty as {}, anything else under "data".
    static ApiResult decode(const QByteArray &body, const QByteArray &contentType);

    // Whether `to` has the scheme, host and port of `from`: the only redirects followed.
    static bool sameOrigin(const QUrl &from, const QUrl &to);

private:
    enum class Phase { Connecting, Sending, Receiving };

    void send();
    void enter(Phase phase);
    void onTimeout();
    void onFinished();
    // The next hop of a redirect reply, or why it is not followed ("" when it is followed).
    QString followRedirect(int status);
    ApiResult result(const QByteArray &body) const;

    QNetworkAccessManager *m_network;
    QByteArray m_method;
    QNetworkRequest m_request;
    QByteArray m_body;
    int m_redirectsLeft = ApiClient::maxRedirects;
    QPointer<QNetworkReply> m_reply;
    QPointer<QObject> m_context;
    const bool m_hasContext;
    ApiClient::Callback m_done;
    ApiTimeouts m_timeouts;
    Phase m_phase = Phase::Connecting;
    QTimer m_timer;
    QString m_abortMessage;
};
