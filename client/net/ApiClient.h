#pragma once

#include "ApiResult.h"
#include "JsonFields.h"

#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

#include <functional>

class ApiCall;

// Per-phase limits of one exchange, in milliseconds.
struct ApiTimeouts
{
    int connectMs = 30000;
    int sendMs = 30000;
    int receiveMs = 60000;
};

// The one way to the service: JSON over HTTP(S) with the default headers, every outcome
// turned into an ApiResult delivered on the GUI thread.
class ApiClient : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Callback = std::function<void(const ApiResult &)>;

    static constexpr int maxRedirects = 5;
    // No byte in either direction for this long ends any request of the client as a failure.
    static constexpr int transferTimeoutMs = 30000;

    // The newest client is the process-wide one until it is destroyed; then the one before it
    // is again. Start-up creates it in main(); tests build their own.
    explicit ApiClient(QObject *parent = nullptr);
    ~ApiClient() override;
    // The process-wide client; one parented to the application object when nobody made one.
    static ApiClient *instance();

    // Sends `body` as JSON. `done` runs once, unless `context` is destroyed first, in which
    // case the reply is ignored. The returned call can be cancelled until it finishes.
    QPointer<ApiCall> post(const QString &url, const JsonFields &body, QObject *context, Callback done);
    // Sends `query` as URL query parameters, in their order.
    QPointer<ApiCall> get(const QString &url, const JsonFields &query, QObject *context, Callback done);

    // Adds or replaces default headers; calls already under way keep their copy.
    void addHeaders(const Headers &headers);
    Headers headers() const { return m_headers; }
    // The default headers as a log line, secrets masked.
    QString loggableHeaders() const;
    QByteArray header(const QByteArray &name) const;

    // Whether the session a request was sent with (its Authorization value) has ended since.
    // A request sent while signed out belongs to no session and never ends with one.
    bool sessionEnded(const QByteArray &sentWith) const;
    // `done`, run only while the session it is sent under still stands.
    Callback sessionGuarded(Callback done) const;

    void setTimeouts(const ApiTimeouts &timeouts) { m_timeouts = timeouts; }
    ApiTimeouts timeouts() const { return m_timeouts; }

    // The network access manager of the GUI thread: covers and streams go through it too, each
    // request with SingleExchange so that nothing is sent twice. Saved files take its transfer
    // time-out and the application's proxy, with a manager of their own on the save's thread.
    QNetworkAccessManager *network() { return &m_network; }
    void setTransferTimeout(int ms) { m_network.setTransferTimeout(ms); }

private:
    QPointer<ApiCall> send(const QByteArray &method, QNetworkRequest request, const QByteArray &body,
        QObject *context, Callback done);

    QNetworkAccessManager m_network;
    QPointer<ApiClient> m_previous;
    Headers m_headers;
    ApiTimeouts m_timeouts;
};
