/*
 * Serves scripted HTTP/1.1 replies on a loopback port for tests, alongside a listener whose accept
 * queue is kept full. Each accepted socket gets a Connection entry in m_pending. onReadyRead
 * buffers bytes until the head and the Content-Length body are complete, records the request, then
 * takes a reply from the queue, else from the handler, else a default JSON body. answer writes the
 * status line and headers and hands the body to sendFragments, which writes each fragment after
 * its delay through chained single-shot timers and closes the connection after the last one unless
 * the reply stalls. A NeverRead reply at the head of the queue is bound to the next connection as
 * soon as it is accepted.
 */
#include "ScriptedResponder.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

ScriptedReply ScriptedReply::json(const QByteArray &body, int status)
{
    // Goes through text(), so the reply has one undelayed fragment and answer() adds the
    // Content-Length from the body size.
    return text(body, "application/json; charset=utf-8", status);
}

ScriptedReply ScriptedReply::text(const QByteArray &body, const QByteArray &contentType, int status)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", contentType}};
    // A single fragment with delay 0, so the whole body is written on the first timer tick after
    // the head.
    reply.fragments = {{0, body}};
    return reply;
}

ScriptedReply ScriptedReply::redirect(const QByteArray &location, int status)
{
    ScriptedReply reply;
    reply.status = status;
    // No fragments, so answer() writes Content-Length: 0 and an empty body after the Location
    // header.
    reply.headers = {{"Location", location}};
    return reply;
}

ScriptedReply ScriptedReply::withMode(Mode mode)
{
    // Every other field keeps its default; with Mode::Answer this would be a 200 with no headers
    // and an empty body.
    ScriptedReply reply;
    reply.mode = mode;
    return reply;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Linear scan in the order sent, so with repeated names the first one wins.
    for (const auto &[key, value] : headers) {
        // A present header with a null value comes back as an empty but non-null array, so callers
        // can tell an empty header from an absent one, which returns null.
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value.isNull() ? QByteArray("") : value;
    }
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    // Uses the same case-insensitive match as header(); true even when the value is empty.
    return std::any_of(headers.cbegin(), headers.cend(),
        [&](const auto &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

ScriptedResponder::ScriptedResponder(const QString &certificateFile, const QString &keyFile, QObject *parent)
    : QObject(parent)
{
    // An empty certificate path selects plain HTTP; any other path selects TLS, with keyFile read
    // as an RSA key in PEM.
    if (certificateFile.isEmpty()) {
        m_server = new QTcpServer(this);
    } else {
        auto *tls = new QSslServer(this);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        QFile cert(certificateFile);
        QFile key(keyFile);
        // If either file cannot be opened, the default configuration is set with no local
        // certificate or key, and nothing is reported here.
        if (cert.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
            config.setLocalCertificate(QSslCertificate(&cert, QSsl::Pem));
            config.setPrivateKey(QSslKey(&key, QSsl::Rsa, QSsl::Pem));
        }
        tls->setSslConfiguration(config);
        m_server = tls;
    }
    // For QSslServer this signal fires only once a connection's handshake has finished, so the
    // same slot serves both server types.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &ScriptedResponder::onNewConnection);
    // Port 0 lets the system pick a free port; port() and url() read it back afterwards.
    if (!m_server->listen(QHostAddress::LocalHost, 0))
        qFatal("ScriptedResponder: cannot listen on 127.0.0.1: %s", qPrintable(m_server->errorString()));
}

ScriptedResponder::~ScriptedResponder() = default;

QUrl ScriptedResponder::url(const QString &pathAndQuery) const
{
    // The scheme follows the server type chosen in the constructor.
    const bool tls = qobject_cast<QSslServer *>(m_server) != nullptr;
    return QUrl(QStringLiteral("%1://127.0.0.1:%2%3")
                    .arg(tls ? QStringLiteral("https") : QStringLiteral("http"))
                    .arg(port())
                    .arg(pathAndQuery));
}

quint16 ScriptedResponder::port() const
{
    return m_server->serverPort();
}

void ScriptedResponder::enqueue(const ScriptedReply &reply)
{
    // Queued replies take priority over the handler and are used one per request, in arrival
    // order.
    m_queue.enqueue(reply);
}

void ScriptedResponder::setHandler(std::function<ScriptedReply(const RecordedRequest &)> handler)
{
    m_handler = std::move(handler);
}

bool ScriptedResponder::waitForRequests(int count, int timeoutMs)
{
    // Spins the event loop, so the server keeps accepting and reading while it waits; the count
    // covers all requests recorded since construction.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

ScriptedReply ScriptedResponder::nextReply(const RecordedRequest &request)
{
    // The queue comes first, then the handler, then the default.
    if (!m_queue.isEmpty())
        return m_queue.dequeue();
    if (m_handler)
        return m_handler(request);
    // Fallback when neither a queued reply nor a handler is available: a 200 with a success-shaped
    // JSON envelope.
    return ScriptedReply::json(R"({"code":10000,"message":"ok","data":{}})");
}

void ScriptedResponder::onNewConnection()
{
    // Loops, because one signal may cover several pending sockets.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        ++m_connections;
        // Parenting to the responder ends the socket's life with the responder when the client
        // never disconnects.
        socket->setParent(this);
        Connection connection;
        // A connection scripted never to be read stalls the client's upload.
        if (!m_queue.isEmpty() && m_queue.head().mode == ScriptedReply::Mode::NeverRead) {
            // The reply is bound before any byte arrives; replyTaken makes onReadyRead ignore this
            // socket.
            connection.reply = m_queue.dequeue();
            connection.replyTaken = true;
            // With a one-byte read buffer and no readyRead slot, nothing ever empties the buffer,
            // so reading stops and the client's data backs up.
            socket->setReadBufferSize(1);
            m_pending.insert(socket, connection);
            continue;
        }
        m_pending.insert(socket, connection);
        // The lambda captures the raw socket pointer; the hash entry keyed on it holds the partly
        // received request.
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Removing the entry on disconnect is what lowers openConnections().
            m_pending.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came in before the slot was connected would not raise readyRead again until
        // more arrive.
        if (socket->bytesAvailable())
            onReadyRead(socket);
    }
}

void ScriptedResponder::onReadyRead(QTcpSocket *socket)
{
    auto it = m_pending.find(socket);
    // Skips sockets that are already answered or bound to NeverRead, so bytes after a complete
    // request never start a second one.
    if (it == m_pending.end() || it->replyTaken)
        return;
    it->buffer += socket->readAll();
    // The head ends at the first blank line; until it has arrived, a call only buffers.
    const int headerEnd = it->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    RecordedRequest request;
    // Splitting on '\n' leaves a '\r' at the end of each line, which trimmed() removes below.
    const QList<QByteArray> lines = it->buffer.left(headerEnd).split('\n');
    // "GET /a?b=1 HTTP/1.1" gives method GET and target /a?b=1; missing parts come back empty.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i);
        // Lines without a colon, such as a bare continuation, are dropped.
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        // The last Content-Length wins; a value that does not parse reads as 0, so the request is
        // treated as bodiless.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // Waits for the whole body: with the head ending at offset 100 and Content-Length 20, at least
    // 124 bytes must be buffered.
    if (it->buffer.size() < headerEnd + 4 + contentLength)
        return;
    // Bytes past the declared body are ignored, since each connection carries one request.
    request.body = it->buffer.mid(headerEnd + 4, contentLength);

    // Set before the signal and the handler run, so a readyRead delivered meanwhile returns early.
    it->replyTaken = true;
    m_requests.append(request);
    // Emitted before the reply is chosen, so a connected slot can still enqueue the reply for this
    // very request.
    emit requestReceived(request);
    const ScriptedReply reply = nextReply(request);
    it->reply = reply;
    switch (reply.mode) {
    case ScriptedReply::Mode::Answer:
        answer(socket, reply);
        break;
    case ScriptedReply::Mode::CloseWithoutReply:
        socket->disconnectFromHost();
        break;
    // The socket stays open and in m_pending until the client disconnects.
    case ScriptedReply::Mode::Hold:
    case ScriptedReply::Mode::NeverRead:
        break;
    }
}

void ScriptedResponder::answer(QTcpSocket *socket, const ScriptedReply &reply)
{
    // A raw reply gets no generated head; its fragments carry the status line and headers
    // themselves.
    if (reply.raw) {
        sendFragments(socket, reply);
        return;
    }
    // The reason phrase is always "Scripted": status 404 gives "HTTP/1.1 404 Scripted".
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        // A scripted Content-Length suppresses the computed one, which lets a stalled reply
        // promise more bytes than its fragments hold.
        hasLength = hasLength || name.compare("content-length", Qt::CaseInsensitive) == 0;
    }
    // Chunked framing takes precedence, but a scripted Content-Length header is still written
    // alongside it.
    if (reply.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength) {
        // The computed length is the sum of all fragments: fragments of 3 and 5 bytes give
        // Content-Length: 8.
        qsizetype total = 0;
        for (const auto &fragment : reply.fragments)
            total += fragment.second.size();
        head += "Content-Length: " + QByteArray::number(total) + "\r\n";
    }
    // The server closes after the body, which keeps one request per connection.
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    sendFragments(socket, reply);
}

void ScriptedResponder::sendFragments(QTcpSocket *socket, const ScriptedReply &reply)
{
    // Fragments go out one after the other, each after its own delay.
    QPointer<QTcpSocket> guard(socket);
    // The fragment list is copied into shared storage because the timers outlive this call.
    auto fragments = std::make_shared<QList<std::pair<int, QByteArray>>>(reply.fragments);
    // Raw replies are never chunk-encoded, even if chunked is set.
    const bool chunked = reply.chunked && !reply.raw;
    const bool stall = reply.stall;
    // The step refers to itself weakly; the pending timer holds it, so it goes with the last
    // fragment, or with the timer when the socket goes first.
    auto sendNext = std::make_shared<std::function<void()>>();
    *sendNext = [guard, fragments, chunked, stall, self = std::weak_ptr(sendNext)] {
        if (!guard)
            return;
        // A stalled reply leaves the connection open and silent after its last fragment.
        if (fragments->isEmpty() && stall)
            return;
        if (fragments->isEmpty()) {
            // The zero-length chunk ends a chunked body before the close.
            if (chunked)
                guard->write("0\r\n\r\n");
            guard->disconnectFromHost();
            return;
        }
        // takeFirst consumes the fragment, so each step sends the next one in order.
        const auto [delay, bytes] = fragments->takeFirst();
        // With the socket as the context object, the timer is dropped if the socket is destroyed
        // first; next keeps the step function alive until the timer fires.
        QTimer::singleShot(delay, guard, [guard, bytes, chunked, next = self.lock()] {
            if (!guard)
                return;
            // Chunk size in hex: a 26-byte fragment goes out as "1a\r\n", the bytes, "\r\n".
            if (chunked)
                guard->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
            else
                guard->write(bytes);
            // Flushing pushes the fragment out now, so its delay relative to the next one holds on
            // the wire.
            guard->flush();
            (*next)();
        });
    };
    (*sendNext)();
}

UnacceptingListener::UnacceptingListener()
{
    // A zero backlog keeps the accept queue as small as the system allows.
    m_server.setListenBacklogSize(0);
    if (!m_server.listen(QHostAddress::LocalHost))
        qFatal("UnacceptingListener: cannot listen on 127.0.0.1");
    // Nothing ever accepts: fill the accept queue, so that later connection attempts hang.
    m_server.pauseAccepting();
    // Several fillers are started so the queue is occupied whatever the system's minimum backlog
    // is.
    for (int i = 0; i < 3; ++i) {
        m_fillers.push_back(std::make_unique<QTcpSocket>());
        m_fillers.back()->connectToHost(QHostAddress::LocalHost, m_server.serverPort());
    }
    // The first is queued; the queue is full once it is connected.
    if (!QTest::qWaitFor(
            [this] { return m_fillers.front()->state() == QAbstractSocket::ConnectedState; }, 5000))
        qFatal("UnacceptingListener: the accept queue did not fill");
}

UnacceptingListener::~UnacceptingListener() = default;

QUrl UnacceptingListener::url(const QString &path) const
{
    // Always http: this listener never does TLS.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}
