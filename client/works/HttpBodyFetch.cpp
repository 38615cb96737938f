/*
 * Fetches one HTTP or HTTPS body over a raw socket and writes it to a file shared with the owning
 * download. run loops over exchanges and follows redirects up to FileDownload::maxRedirects. Each
 * exchange connects, possibly through the configured proxy, sends a GET, parses the head, then
 * reads the body by its framing: a Content-Length, chunks, or until the peer closes. FetchShared
 * holds what both sides touch: the file under a mutex, the abandoned flag, the received and total
 * counters, and a flag that allows one progress notice in flight at a time. Every failure goes
 * through stop, which records the Failure and status that finished reports.
 */
#include "HttpBodyFetch.h"

#include "OwnerKey.h"
#include "SingleExchange.h"
#include "WorksLogging.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDevice>
#include <QNetworkProxyFactory>
#include <QSslSocket>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstring>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif

using Failure = FileDownload::Failure;

namespace {

// Limit on buffered head bytes while no empty line has ended the head.
constexpr qsizetype maxHeadBytes = 64 * 1024;
// Longest chunk-size, chunk-end or trailer line accepted.
constexpr qsizetype maxLineBytes = 4 * 1024;

bool isDigits(QByteArrayView text)
{
    return !text.isEmpty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A header name: the token characters of HTTP.
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView others = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
            || others.contains(c);
    });
}

// Where the head ends (just past its empty line), or -1. Lines end in CRLF or a bare LF.
qsizetype headEnd(const QByteArray &bytes, qsizetype from)
{
    // Every LF is checked: the head ends at LF LF or LF CR LF. readHead passes a start two bytes
    // before the new data, so an end split across reads is still found.
    for (qsizetype i = bytes.indexOf('\n', from); i >= 0; i = bytes.indexOf('\n', i + 1)) {
        if (i >= 1 && bytes.at(i - 1) == '\n')
            return i + 1;
        if (i >= 2 && bytes.at(i - 1) == '\r' && bytes.at(i - 2) == '\n')
            return i + 1;
    }
    return -1;
}

QByteArray withoutCr(const QByteArray &line)
{
    return line.endsWith('\r') ? line.chopped(1) : line;
}

// The proxy the application's settings give for `url`, as the network access manager picks it.
QNetworkProxy proxyFor(const QUrl &url)
{
    const bool https = url.scheme() == QLatin1String("https");
    // The first usable entry in the factory's list is taken.
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            // An entry asking for no proxy ends the search with a direct connection.
            return QNetworkProxy(QNetworkProxy::NoProxy);
        case QNetworkProxy::HttpCachingProxy:
            // A caching proxy cannot tunnel an encrypted connection.
            if (!https)
                return proxy;
            break;
        case QNetworkProxy::Socks5Proxy:
        case QNetworkProxy::HttpProxy:
            return proxy;
        case QNetworkProxy::FtpCachingProxy:
            break;
        }
    }
    // When no entry can be used, the connection goes direct.
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

} // namespace

void FetchShared::abandon()
{
    // Both steps happen under write's lock, so once abandon returns, no later write reaches the
    // file.
    QMutexLocker lock(&m_mutex);
    m_abandoned.store(true);
    m_file = nullptr;
}

bool FetchShared::write(const char *data, qint64 count, bool *cannotWrite)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file)
        return false;
    // A short write counts as a failure to write.
    if (m_file->write(data, count) != count) {
        qCDebug(lcWorks) << "cannot write" << m_file->fileName() << m_file->errorString();
        *cannotWrite = true;
        return false;
    }
    // Under the mutex, the read-add-store cannot interleave with another write.
    const qint64 received = m_received.load() + count;
    m_received.store(received);
    // The file is synced to the disk before it takes its name; the pages written so far start on
    // their way now, so that the sync at the end does not wait for the whole file at once.
    if (received - m_writtenBack >= writeBackBytes) {
#if defined(Q_OS_LINUX)
        ::sync_file_range(m_file->handle(), m_writtenBack, received - m_writtenBack, SYNC_FILE_RANGE_WRITE);
#endif
        // The next range starts where this one ended, so each byte is queued for write-back once.
        m_writtenBack = received;
    }
    return true;
}

bool HttpBodyFetch::isHttpUrl(const QUrl &url)
{
    // Only absolute http and https URLs qualify.
    return url.isValid() && !url.isRelative()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

void FetchShared::syncToDisk()
{
#if defined(Q_OS_LINUX)
    // On a descriptor of its own, so that an abandon meanwhile does not wait for the disk.
    int descriptor = -1;
    {
        QMutexLocker lock(&m_mutex);
        // After an abandon m_file is null and nothing is synced; a failed dup also skips the sync.
        if (m_file)
            descriptor = ::dup(m_file->handle());
    }
    if (descriptor >= 0) {
        ::fdatasync(descriptor);
        ::close(descriptor);
    }
#endif
}

HttpBodyFetch::HttpBodyFetch(const QUrl &url, int stallMs, std::shared_ptr<FetchShared> shared)
    : m_stallMs(stallMs)
    , m_shared(std::move(shared))
    , m_url(url)
{ }

HttpBodyFetch::~HttpBodyFetch() = default;

void HttpBodyFetch::run()
{
    // One block buffer serves the head and body reads of every hop and is released at the end.
    m_block.resize(FileDownload::blockBytes);
    QUrl url = m_url;
    // With maxRedirects R, up to R redirects are followed. A redirect met after that fails with
    // its status.
    for (int redirectsLeft = FileDownload::maxRedirects;; --redirectsLeft) {
        const Hop hop = exchange(url);
        // Each hop's socket is closed before the next hop connects or run ends.
        m_socket.reset();
        if (hop == Hop::Failed)
            break;
        if (hop == Hop::Done) {
            // Only a completed body is flushed to disk before finished is emitted.
            m_shared->syncToDisk();
            break;
        }
        // A relative Location is resolved against the URL that was just fetched.
        const QUrl to = url.resolved(QUrl::fromEncoded(m_location));
        // Never from https down to http, and never without end.
        if (m_location.isEmpty() || !isHttpUrl(to) || redirectsLeft <= 0
            || (url.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https"))) {
            stop(Failure::HttpStatus, m_status);
            break;
        }
        url = to;
    }
    m_block = QByteArray();
    // An abandon overrides any failure it caused, so the owner sees Cancelled.
    if (m_shared->isAbandoned())
        m_failure = Failure::Cancelled;
    qCDebug(lcWorks) << "fetch ended:" << m_failure << m_status;
    emit finished(m_failure, m_status);
}

HttpBodyFetch::Hop HttpBodyFetch::exchange(const QUrl &url)
{
    // Per-hop results are reset, so a redirect's status, Location and leftover bytes do not leak
    // into the next hop.
    m_status = 0;
    m_location.clear();
    m_pending = 0;
    if (!connectTo(url) || !sendRequest(url) || !readHead())
        return Hop::Failed;
    // The body of a redirect is not read.
    if (SingleExchange::isRedirect(m_status))
        return Hop::Redirected;
    // An error page is not saved.
    if (m_status / 100 != 2) {
        stop(Failure::HttpStatus, m_status);
        return Hop::Failed;
    }
    return readBody() ? Hop::Done : Hop::Failed;
}

bool HttpBodyFetch::connectTo(const QUrl &url)
{
    const bool https = url.scheme() == QLatin1String("https");
    const QNetworkProxy proxy = proxyFor(url);
    // Only plain http is sent to an HTTP proxy as a forward proxy. https and SOCKS go through the
    // socket's own proxy support.
    m_viaHttpProxy = !https
        && (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy);
    m_proxyAuthorization.clear();
    QString host = url.host();
    // The default port is 443 or 80 by scheme unless the URL names one.
    quint16 port = quint16(url.port(https ? 443 : 80));
    if (m_viaHttpProxy) {
        // A plain request goes to the proxy as it is, with the whole address in it.
        host = proxy.hostName();
        port = proxy.port();
    }
    if (https) {
        auto *socket = new QSslSocket;
        m_socket.reset(socket);
        socket->setProxy(proxy);
        // Caps the bytes the TLS socket buffers at one block.
        socket->setReadBufferSize(FileDownload::blockBytes);
        socket->connectToHostEncrypted(host, port);
    } else {
        m_socket = std::make_unique<QTcpSocket>();
        // For a forward proxy the socket connects to the proxy directly; the proxy's role lies in
        // the request line.
        m_socket->setProxy(m_viaHttpProxy ? QNetworkProxy(QNetworkProxy::NoProxy) : proxy);
        // Unbuffered: read() takes the bytes from the socket straight into the block.
        m_socket->connectToHost(host, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }
    if (!waitUntilConnected(https))
        return false;
    // Basic credentials are added only for a plain request through an HTTP proxy that has a user
    // set.
    if (m_viaHttpProxy && !proxy.user().isEmpty())
        m_proxyAuthorization
            = "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64();
    return true;
}

bool HttpBodyFetch::waitUntilConnected(bool encrypted)
{
    QAbstractSocket *socket = m_socket.get();
    QElapsedTimer waited;
    waited.start();
    // Ready means connected and, for https, also the handshake done.
    const auto ready = [socket, encrypted] {
        return socket->state() == QAbstractSocket::ConnectedState
            && (!encrypted || static_cast<QSslSocket *>(socket)->isEncrypted());
    };
    // A stall time of 0 or less waits without a limit.
    const auto outOfTime = [&] { return m_stallMs > 0 && waited.elapsed() >= m_stallMs; };
    const auto settled = [&] {
        return ready() || socket->error() != QAbstractSocket::UnknownSocketError || m_shared->isAbandoned()
            || outOfTime();
    };
    // The name lookup and the connection run on this thread's event loop, which also looks in
    // on the download every wait slice; a blocking wait would sit out the whole time-out.
    QEventLoop loop;
    // These signals wake the loop at once; the timer below checks for abandon and time-out every
    // wait slice.
    if (encrypted)
        connect(static_cast<QSslSocket *>(socket), &QSslSocket::encrypted, &loop, &QEventLoop::quit);
    else
        connect(socket, &QAbstractSocket::connected, &loop, &QEventLoop::quit);
    connect(socket, &QAbstractSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer look;
    connect(&look, &QTimer::timeout, &loop, [&] {
        if (settled())
            loop.quit();
    });
    look.start(waitSliceMs);
    // The loop is re-entered until settled, since a wake-up by timer or signal is only a prompt to
    // check.
    while (!settled())
        loop.exec();

    if (m_shared->isAbandoned())
        return stop(Failure::Cancelled);
    if (ready())
        return true;
    // No socket error after the wait means the clock ran out, so the pending attempt is aborted.
    if (socket->error() == QAbstractSocket::UnknownSocketError) {
        socket->abort();
        qCDebug(lcWorks) << "no connection within" << m_stallMs << "ms";
        return stop(Failure::Stalled);
    }
    qCDebug(lcWorks) << "no connection:" << socket->errorString();
    // The socket's own time-out counts as a stall; any other error means unreachable.
    return stop(
        socket->error() == QAbstractSocket::SocketTimeoutError ? Failure::Stalled : Failure::Unreachable);
}

bool HttpBodyFetch::sendRequest(const QUrl &url)
{
    // To a forward proxy the request names the absolute URL, without credentials or fragment;
    // otherwise it names only the path and query.
    const QByteArray target = m_viaHttpProxy
        ? url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveFragment).toEncoded()
        : url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    QByteArray host = url.host(QUrl::FullyEncoded).toUtf8();
    // An IPv6 literal is bracketed, and the port is added only when the URL names one.
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1)
        host += ':' + QByteArray::number(url.port());
    QByteArray request = "GET " + (target.isEmpty() ? QByteArray("/") : target) + " HTTP/1.1\r\nHost: " + host
        + "\r\n"
          // The bytes as they are, so that the announced length is the length received.
          "Accept-Encoding: identity\r\n"
          "Connection: close\r\n";
    if (!m_proxyAuthorization.isEmpty())
        request += "Proxy-Authorization: " + m_proxyAuthorization + "\r\n";
    // Looked up per hop, so a redirect target gets its own value or none.
    if (const QByteArray key = OwnerKey::valueFor(url); !key.isEmpty())
        request += QByteArray(OwnerKey::headerName) + ": " + key + "\r\n";
    request += "\r\n";
    if (m_socket->write(request) != request.size())
        return stop(Failure::Interrupted);
    QElapsedTimer quiet;
    quiet.start();
    // quiet restarts whenever bytes are written, so only a span with no progress counts as a
    // stall.
    while (m_socket->bytesToWrite() > 0) {
        if (m_shared->isAbandoned())
            return stop(Failure::Cancelled);
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return stop(Failure::Interrupted);
        if (m_stallMs > 0 && quiet.elapsed() >= m_stallMs)
            return stop(Failure::Stalled);
        if (m_socket->waitForBytesWritten(waitSliceMs))
            quiet.restart();
    }
    return true;
}

bool HttpBodyFetch::readHead()
{
    QByteArray head;
    for (;;) {
        const qint64 count = receive(m_block.data(), m_block.size());
        if (count < 0)
            return false;
        // A close before the head is complete means no usable reply.
        if (count == 0)
            return stop(Failure::Interrupted); // closed before a whole head
        const qsizetype searchFrom = std::max<qsizetype>(0, head.size() - 2);
        head.append(m_block.constData(), count);
        qsizetype end = headEnd(head, searchFrom);
        while (end >= 0) {
            if (!parseHead(head.left(end)))
                return false;
            // The parsed head is removed; what follows may be another head or the start of the
            // body.
            head.remove(0, end);
            // An interim reply (100 Continue and the like) is followed by the real one.
            if (m_status >= 200)
                break;
            end = headEnd(head, 0);
        }
        if (m_status >= 200) {
            // What came with the head is the start of the body; it goes first.
            m_pending = head.size();
            std::memcpy(m_block.data(), head.constData(), size_t(m_pending));
            return true;
        }
        // Checked only while no final head is found, to bound memory on a reply without an empty
        // line.
        if (head.size() > maxHeadBytes)
            return stop(Failure::Interrupted);
    }
}

bool HttpBodyFetch::parseHead(const QByteArray &head)
{
    const QList<QByteArray> lines = head.split('\n');
    // "HTTP/1.x NNN reason"
    const QByteArray statusLine = withoutCr(lines.value(0));
    // The status line must have the fixed shape 'HTTP/1.', one digit, a space, three digits, then
    // the end or a space. 'HTTP/1.1 206 Partial Content' passes; 'HTTP/2 200' does not.
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || !isDigits(statusLine.mid(7, 1))
        || statusLine.at(8) != ' ' || !isDigits(statusLine.mid(9, 3))
        || (statusLine.size() > 12 && statusLine.at(12) != ' ')) {
        qCDebug(lcWorks) << "malformed status line" << statusLine.left(80);
        return stop(Failure::Interrupted);
    }
    m_status = statusLine.mid(9, 3).toInt();
    if (m_status < 100)
        return stop(Failure::Interrupted);
    // Framing is reset for each head, because interim heads are parsed too.
    m_framing = Framing::UntilClose;
    m_left = 0;
    m_chunkPhase = ChunkPhase::Size;
    m_line.clear();
    qint64 length = -1;
    bool compressed = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = withoutCr(lines.at(i));
        if (line.isEmpty())
            continue; // the head's last line
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            qCDebug(lcWorks) << "malformed header" << line.left(80);
            return stop(Failure::Interrupted);
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            // Digits only, and the same wherever it is repeated.
            if (!isDigits(value) || value.size() > 18 || (length >= 0 && length != value.toLongLong()))
                return stop(Failure::Interrupted);
            length = value.toLongLong();
        } else if (name == "transfer-encoding") {
            // Asked for the bytes as they are: chunks are the only coding that can come.
            if (value.toLower() != "chunked")
                return stop(Failure::Interrupted);
            m_framing = Framing::Chunked;
        } else if (name == "content-encoding") {
            // Any coding besides identity makes the total unknown.
            compressed = !value.isEmpty() && value.toLower() != "identity";
        } else if (name == "location") {
            m_location = value;
        }
    }
    // Chunked framing wins over a length. With neither, the body runs until the peer closes.
    if (m_framing != Framing::Chunked && length >= 0) {
        m_framing = Framing::Length;
        m_left = length;
    }
    // 204 and 304 replies have no body, whatever their headers say.
    if (m_status == 204 || m_status == 304) {
        m_framing = Framing::Length;
        m_left = 0;
    }
    // A total is published only for an uncompressed, length-framed body; otherwise it is -1.
    m_shared->m_total.store(compressed || m_framing != Framing::Length ? -1 : m_left);
    return true;
}

bool HttpBodyFetch::readBody()
{
    // Bytes that arrived with the head are consumed before any new read.
    if (m_pending > 0 && !consume(m_block.constData(), m_pending))
        return false;
    m_pending = 0;
    for (;;) {
        // Checked before reading, so an empty or finished body never waits on the socket.
        if ((m_framing == Framing::Length && m_left == 0)
            || (m_framing == Framing::Chunked && m_chunkPhase == ChunkPhase::Done))
            return true;
        const qint64 count = receive(m_block.data(), m_block.size());
        if (count < 0)
            return false;
        if (count == 0) {
            // A close ends an until-close body normally. A short length-framed body is Incomplete,
            // and an unfinished chunked one is Interrupted.
            if (m_framing == Framing::UntilClose)
                return true;
            return stop(m_framing == Framing::Length ? Failure::Incomplete : Failure::Interrupted);
        }
        if (!consume(m_block.constData(), count))
            return false;
    }
}

bool HttpBodyFetch::consume(const char *data, qint64 count)
{
    switch (m_framing) {
    case Framing::Chunked:
        return consumeChunked(data, count);
    case Framing::Length: {
        // Bytes past the announced end are not the body's.
        const qint64 part = std::min(count, m_left);
        m_left -= part;
        return save(data, part);
    }
    case Framing::UntilClose:
    case Framing::None:
        return save(data, count);
    }
    return false;
}

bool HttpBodyFetch::consumeChunked(const char *data, qint64 count)
{
    const char *const end = data + count;
    while (data < end && m_chunkPhase != ChunkPhase::Done) {
        if (m_chunkPhase == ChunkPhase::Data) {
            // The copy stops at the end of this chunk's data, even when the buffer holds more.
            const qint64 part = std::min<qint64>(end - data, m_left);
            if (!save(data, part))
                return false;
            data += part;
            m_left -= part;
            if (m_left == 0)
                m_chunkPhase = ChunkPhase::DataEnd;
            continue;
        }
        // The other phases read a line: a chunk's size, the end of its data, or a trailer.
        const char *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(end - data)));
        const char *lineEnd = newline ? newline : end;
        // A partial line is kept in m_line across calls until its LF arrives.
        m_line.append(data, lineEnd - data);
        if (m_line.size() > maxLineBytes)
            return stop(Failure::Interrupted);
        data = newline ? newline + 1 : end;
        if (!newline)
            break;
        const QByteArray line = withoutCr(m_line);
        m_line.clear();
        switch (m_chunkPhase) {
        case ChunkPhase::Size: {
            // Hex digits, then optionally extensions after a ';', which are of no use here.
            const qsizetype semicolon = line.indexOf(';');
            const QByteArray digits = (semicolon < 0 ? line : line.left(semicolon)).trimmed();
            // At most 15 hex digits keeps the size below 2^60, inside qint64.
            bool ok = digits.size() <= 15
                && std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(uchar(c)); });
            const qint64 size = ok ? digits.toLongLong(&ok, 16) : 0;
            if (!ok || digits.isEmpty()) {
                qCDebug(lcWorks) << "malformed chunk size" << line.left(80);
                return stop(Failure::Interrupted);
            }
            m_left = size;
            // A zero-size chunk ends the data; trailer lines follow.
            m_chunkPhase = size == 0 ? ChunkPhase::Trailer : ChunkPhase::Data;
            break;
        }
        case ChunkPhase::DataEnd:
            // The line after a chunk's data must be empty.
            if (!line.isEmpty())
                return stop(Failure::Interrupted);
            m_chunkPhase = ChunkPhase::Size;
            break;
        case ChunkPhase::Trailer:
            // Trailer lines are skipped until the empty line that ends the body.
            if (line.isEmpty())
                m_chunkPhase = ChunkPhase::Done;
            break;
        case ChunkPhase::Data:
        case ChunkPhase::Done:
            break;
        }
    }
    return true;
}

bool HttpBodyFetch::save(const char *data, qint64 count)
{
    // A zero-byte save neither writes nor counts as progress.
    if (count == 0)
        return true;
    bool cannotWrite = false;
    if (!m_shared->write(data, count, &cannotWrite))
        return stop(cannotWrite ? Failure::CannotWrite : Failure::Cancelled);
    m_unposted = true;
    postProgress();
    return true;
}

void HttpBodyFetch::postProgress()
{
    // At most one notice is emitted per postIntervalMs.
    if (!m_unposted || (m_sincePost.isValid() && m_sincePost.elapsed() < postIntervalMs))
        return;
    // With a notice still on its way, the count it reads may be older than these bytes: later.
    if (m_shared->m_progressPosted.exchange(true))
        return;
    m_unposted = false;
    m_sincePost.start();
    emit progressed();
}

qint64 HttpBodyFetch::receive(char *to, qint64 max)
{
    QElapsedTimer quiet;
    quiet.start();
    for (;;) {
        if (m_shared->isAbandoned()) {
            stop(Failure::Cancelled);
            return -1;
        }
        const qint64 count = m_socket->read(to, max);
        if (count > 0)
            return count;
        if (count < 0 || m_socket->state() != QAbstractSocket::ConnectedState) {
            // A close by the peer is reported as 0, which the callers read as end of data.
            if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
                return 0;
            qCDebug(lcWorks) << "connection broke off:" << m_socket->errorString();
            stop(Failure::Interrupted);
            return -1;
        }
        int wait = waitSliceMs;
        if (m_stallMs > 0) {
            // The stall clock counts from the start of this receive, so any arriving bytes reset
            // it for the next call.
            const qint64 left = m_stallMs - quiet.elapsed();
            if (left <= 0) {
                stop(Failure::Stalled);
                return -1;
            }
            wait = int(std::min<qint64>(left, waitSliceMs));
        }
        // Bytes not reported yet are, once their interval is over, however long the peer waits.
        if (m_unposted)
            wait = int(std::clamp<qint64>(postIntervalMs - m_sincePost.elapsed(), 1, wait));
        m_socket->waitForReadyRead(wait);
        postProgress();
    }
}

bool HttpBodyFetch::stop(Failure failure, int status)
{
    m_failure = failure;
    // A status of 0 keeps the one already recorded.
    if (status != 0)
        m_status = status;
    // Always false, so callers can write return stop(...).
    return false;
}
