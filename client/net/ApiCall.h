#pragma once

#include "ApiClient.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QTimer>

// One exchange in flight: watches the connect, send and receive phases against their
// limits and turns the reply into an ApiResult. Deletes itself after delivering.
class ApiCall : public QObject
{
    Q_OBJECT
public:
    ApiCall(QNetworkReply *reply, const ApiTimeouts &timeouts, QObject *context, ApiClient::Callback done);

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

private:
    enum class Phase { Connecting, Sending, Receiving };

    void enter(Phase phase);
    void onTimeout();
    void onFinished();
    ApiResult result(const QByteArray &body) const;

    QPointer<QNetworkReply> m_reply;
    QPointer<QObject> m_context;
    const bool m_hasContext;
    ApiClient::Callback m_done;
    ApiTimeouts m_timeouts;
    Phase m_phase = Phase::Connecting;
    QTimer m_timer;
    QString m_abortMessage;
};
