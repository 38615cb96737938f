#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QTcpServer>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

class QSslServer;
class QTcpSocket;

// One scripted answer. The body goes out in fragments, each after its delay.
struct ScriptedReply
{
    enum class Mode {
        Answer, // send the reply below
        Hold, // read the request, then never answer (connection stays open)
        CloseWithoutReply, // read the request, then close the connection
        NeverRead, // accept the connection, never read from it
    };

    Mode mode = Mode::Answer;
    int status = 200;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QList<std::pair<int, QByteArray>> fragments; // (delay in ms before it, bytes)
    bool chunked = false; // Transfer-Encoding: chunked instead of Content-Length
    // After its fragments the connection stays open and silent: a body that stalls midway
    // (give a Content-Length above what the fragments hold).
    bool stall = false;
    // The fragments are the whole reply, status line and headers included, sent exactly as they
    // are (a malformed head, a body framed wrongly, a body that ends with the connection).
    bool raw = false;

    static ScriptedReply json(const QByteArray &body, int status = 200);
    static ScriptedReply text(const QByteArray &body, const QByteArray &contentType, int status = 200);
    static ScriptedReply redirect(const QByteArray &location, int status = 302);
    static ScriptedReply withMode(Mode mode);
};

struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers; // in the order sent, names as sent
    QByteArray body;

    // The value of the first header with this name (case-insensitive); null when absent.
    QByteArray header(const QByteArray &name) const;
    bool hasHeader(const QByteArray &name) const;
};

// A small HTTP/1.1 server on 127.0.0.1 that answers exactly as a test says: exact status,
// headers, fragments with delays, a held connection, a close without reply. Each connection
// carries one request; replies are taken from the queue in arrival order, or from the handler.
class ScriptedResponder : public QObject
{
    Q_OBJECT
public:
    // With a certificate and key (PEM files), it speaks HTTPS.
    explicit ScriptedResponder(
        const QString &certificateFile = {}, const QString &keyFile = {}, QObject *parent = nullptr);
    ~ScriptedResponder() override;

    QUrl url(const QString &pathAndQuery = QStringLiteral("/")) const;
    quint16 port() const;

    void enqueue(const ScriptedReply &reply);
    // Answers every request the queue does not cover.
    void setHandler(std::function<ScriptedReply(const RecordedRequest &)> handler);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    int connectionCount() const { return m_connections; }
    // Connections the client still holds open.
    int openConnections() const { return int(m_pending.size()); }
    // Connections accepted whose request never completed (e.g. a refused TLS handshake).
    bool waitForRequests(int count, int timeoutMs = 5000);

signals:
    void requestReceived(const RecordedRequest &request);

private:
    struct Connection
    {
        QByteArray buffer;
        ScriptedReply reply;
        bool replyTaken = false;
    };

    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    ScriptedReply nextReply(const RecordedRequest &request);
    void answer(QTcpSocket *socket, const ScriptedReply &reply);
    void sendFragments(QTcpSocket *socket, const ScriptedReply &reply);

    QTcpServer *m_server = nullptr;
    QQueue<ScriptedReply> m_queue;
    std::function<ScriptedReply(const RecordedRequest &)> m_handler;
    QList<RecordedRequest> m_requests;
    QHash<QTcpSocket *, Connection> m_pending;
    int m_connections = 0;
};

// A loopback port that accepts no connection: its accept queue is full, so the kernel drops
// further connection attempts and the client keeps waiting to connect.
class UnacceptingListener
{
public:
    UnacceptingListener();
    ~UnacceptingListener();
    UnacceptingListener(const UnacceptingListener &) = delete;
    UnacceptingListener &operator=(const UnacceptingListener &) = delete;

    quint16 port() const { return m_server.serverPort(); }
    QUrl url(const QString &path = QStringLiteral("/")) const;

private:
    QTcpServer m_server;
    std::vector<std::unique_ptr<QTcpSocket>> m_fillers;
};
