#include "FileDownloadWorker.h"

#include "FileDownloadSink.h"
#include "SingleExchange.h"
#include "WorksLogging.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>

using Failure = FileDownload::Failure;

namespace {

// Whether a part cut off by this failure is worth keeping: the same body can still come.
bool keepsPart(Failure failure, int status)
{
    switch (failure) {
    case Failure::Unreachable:
    case Failure::Stalled:
    case Failure::Interrupted:
    case Failure::Incomplete:
        return true;
    case Failure::HttpStatus:
        return status >= 500;
    default:
        return false;
    }
}

// The failure of an exchange that ended before any reply came.
Failure failureBeforeReply(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::RemoteHostClosedError:
    // The connection dropped before the reply, and the request was not sent again.
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::UnknownContentError:
        return Failure::Interrupted;
    default:
        return Failure::Unreachable;
    }
}

} // namespace

FileDownloadWorker::FileDownloadWorker(const QUrl &url, const std::optional<FileDownloadPart::Resume> &resume,
    int stallMs, std::shared_ptr<FileDownloadSink> sink)
    : m_sink(std::move(sink))
    , m_stallMs(stallMs)
    , m_resume(resume)
    , m_url(url)
{ }

FileDownloadWorker::~FileDownloadWorker() = default;

QNetworkRequest FileDownloadWorker::requestFor(
    const QUrl &url, const std::optional<FileDownloadPart::Resume> &resume)
{
    // Where a save needs headers of its own (to the service on this computer, say), they are
    // added here, for each hop's address.
    QNetworkRequest request(url);
    // Set by hand, so that Qt neither asks for a compressed body nor inflates one: the saved
    // file is the body as served, and its length the announced one.
    request.setRawHeader("Accept-Encoding", "identity");
    // A plain request goes to an HTTP proxy whole, and its credentials with it at once: Qt
    // would send them only when asked, in a second exchange.
    if (url.scheme() == QLatin1String("http")) {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
        const QNetworkProxy proxy = proxies.value(0);
        if ((proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy)
            && !proxy.user().isEmpty())
            request.setRawHeader("Proxy-Authorization",
                "Basic " + (proxy.user() + QLatin1Char(':') + proxy.password()).toUtf8().toBase64());
    }
    if (resume) {
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resume->offset) + '-');
        // The rest only of the same body; a changed one comes whole (200).
        request.setRawHeader("If-Range", resume->validator);
    }
    return request;
}

QByteArray FileDownloadWorker::validatorOf(const QNetworkReply *reply)
{
    const QByteArray etag = reply->rawHeader("ETag").trimmed();
    // A weak ETag cannot guard a range.
    if (etag.startsWith('"'))
        return etag;
    return reply->rawHeader("Last-Modified").trimmed();
}

void FileDownloadWorker::start()
{
    if (m_sink->isAbandoned())
        return; // its thread is over at once
    m_network = new QNetworkAccessManager(this);
    // Each hop is an exchange of its own, sent from here.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network->setTransferTimeout(m_stallMs);
    m_postTimer = new QTimer(this);
    m_postTimer->setSingleShot(true);
    connect(m_postTimer, &QTimer::timeout, this, [this] { postProgress(false); });
    m_block.resize(blockBytes);
    send(m_url);
}

void FileDownloadWorker::send(const QUrl &url)
{
    m_url = url;
    m_accepting = false;
    m_startOver = false;
    m_reply = SingleExchange::get(m_network, requestFor(url, m_resume));
    m_reply->setParent(this);
    m_reply->setReadBufferSize(readBufferBytes);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &FileDownloadWorker::takeHead);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownloadWorker::takeBody);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownloadWorker::exchangeEnded);
}

void FileDownloadWorker::takeHead()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 206 && m_resume) {
        if (!continuesPart()) {
            qCDebug(lcWorks) << "the reply does not continue the part:" << m_reply->rawHeader("Content-Range")
                             << validatorOf(m_reply);
            m_startOver = true;
            m_reply->abort();
            return;
        }
        m_length = m_resume->length;
        m_sink->setTotal(m_length);
        m_sink->setResumable(true);
        m_accepting = true;
        m_unposted = true;
        postProgress(true);
        return;
    }
    if (status == 416 && m_resume) {
        m_startOver = true;
        return;
    }
    if (status < 200 || status >= 300 || status == 206)
        return;
    if (!framingIsSound()) {
        qCDebug(lcWorks) << "a reply framed unsoundly:" << m_reply->rawHeader("Transfer-Encoding")
                         << m_reply->rawHeader("Content-Length");
        m_refused = true;
        m_reply->abort();
        return;
    }

    // A whole body: from the start of the part, whatever it held.
    if (m_sink->received() > 0 && !m_sink->restart(&m_cannotWrite)) {
        m_reply->abort();
        return;
    }
    m_resume.reset();
    const QByteArray coding = m_reply->rawHeader("Content-Encoding").trimmed().toLower();
    const QVariant announced = m_reply->header(QNetworkRequest::ContentLengthHeader);
    m_length
        = (coding.isEmpty() || coding == "identity") && announced.isValid() ? announced.toLongLong() : -1;
    const QByteArray validator = validatorOf(m_reply);
    const bool resumable = m_length > 0 && !validator.isEmpty()
        && FileDownloadPart::storeInfo(m_sink->target(), validator, m_length);
    if (!resumable)
        FileDownloadPart::removeInfo(m_sink->target());
    m_sink->setResumable(resumable);
    m_sink->setTotal(m_length);
    m_accepting = true;
}

bool FileDownloadWorker::framingIsSound() const
{
    const QByteArray coding = m_reply->rawHeader("Transfer-Encoding").trimmed().toLower();
    if (!coding.isEmpty() && coding != "chunked")
        return false;
    // Qt gives the values of a repeated header joined by commas.
    const QByteArray lengths = m_reply->rawHeader("Content-Length");
    if (lengths.isNull())
        return true;
    const QList<QByteArray> values = lengths.split(',');
    const QByteArray first = values.constFirst().trimmed();
    return std::all_of(values.cbegin(), values.cend(), [&first](const QByteArray &value) {
        const QByteArray length = value.trimmed();
        return !length.isEmpty() && length == first
            && std::all_of(length.cbegin(), length.cend(), [](char c) { return c >= '0' && c <= '9'; });
    });
}

bool FileDownloadWorker::continuesPart() const
{
    static const QRegularExpression contentRange(QStringLiteral("^bytes (\\d+)-(\\d+)/(\\d+)$"));
    const QRegularExpressionMatch match
        = contentRange.match(QString::fromLatin1(m_reply->rawHeader("Content-Range").trimmed()));
    if (!match.hasMatch())
        return false;
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).toLongLong();
    const qint64 whole = match.captured(3).toLongLong();
    if (first != m_resume->offset || whole != m_resume->length || last != whole - 1)
        return false;
    const bool byTag = m_resume->validator.startsWith('"');
    const QByteArray given = m_reply->rawHeader(byTag ? "ETag" : "Last-Modified").trimmed();
    return given.isEmpty() || given == m_resume->validator;
}

void FileDownloadWorker::takeBody()
{
    while (m_reply->bytesAvailable() > 0) {
        const qint64 count = m_reply->read(m_block.data(), m_block.size());
        if (count <= 0)
            break;
        if (!m_accepting)
            continue;
        if (!m_sink->write(m_block.constData(), count, &m_cannotWrite)) {
            m_accepting = false;
            m_reply->abort();
            return;
        }
        m_unposted = true;
    }
    postProgress(false);
}

void FileDownloadWorker::postProgress(bool now)
{
    if (!m_unposted)
        return;
    const qint64 wait = now || !m_sincePost.isValid() ? 0 : postIntervalMs - m_sincePost.elapsed();
    // Still too soon, or the last notice not taken yet: bytes that come later post it, or,
    // when none come, the timer.
    if (wait > 0 || !m_sink->markProgressPosted()) {
        if (!m_postTimer->isActive())
            m_postTimer->start(int(qMax<qint64>(wait, postIntervalMs / 5)));
        return;
    }
    m_postTimer->stop();
    m_unposted = false;
    m_sincePost.start();
    emit progressed();
}

void FileDownloadWorker::exchangeEnded()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    if (m_accepting)
        takeBody();
    m_reply = nullptr;
    reply->deleteLater();
    if (m_sink->isAbandoned())
        return;
    if (m_cannotWrite) {
        end(Failure::CannotWrite);
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_refused) {
        end(Failure::Interrupted);
        return;
    }
    if (m_startOver) {
        // Once: a second reply that will not fit is not asked for again.
        if (m_restarted) {
            end(Failure::Interrupted);
            return;
        }
        m_restarted = true;
        qCDebug(lcWorks) << "the save starts over";
        if (m_sink->received() > 0 && !m_sink->restart(&m_cannotWrite)) {
            end(m_cannotWrite ? Failure::CannotWrite : Failure::Interrupted);
            return;
        }
        FileDownloadPart::removeInfo(m_sink->target());
        m_sink->setResumable(false);
        m_resume.reset();
        send(m_url);
        return;
    }
    if (SingleExchange::isRedirect(status)) {
        const QUrl next = m_url.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        // Never from an encrypted connection down to a plain one.
        const bool downgrade
            = m_url.scheme() == QLatin1String("https") && next.scheme() != QLatin1String("https");
        if (m_redirectsLeft-- <= 0 || !FileDownload::isHttpUrl(next) || downgrade) {
            end(Failure::HttpStatus, status);
            return;
        }
        qCDebug(lcWorks) << "redirected to" << next.host();
        send(next);
        return;
    }
    if (status >= 300 || (status == 206 && !m_accepting)) {
        end(Failure::HttpStatus, status);
        return;
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error == QNetworkReply::OperationCanceledError) {
        // Nothing here aborts a reply without noting why: this was the transfer time-out.
        end(Failure::Stalled);
        return;
    }
    if (error != QNetworkReply::NoError || status == 0) {
        qCDebug(lcWorks) << "the exchange failed:" << error << reply->errorString();
        if (status == 0)
            end(failureBeforeReply(error));
        else
            end(m_length >= 0 && m_sink->received() < m_length ? Failure::Incomplete : Failure::Interrupted);
        return;
    }
    switch (m_sink->complete(m_length)) {
    case FileDownloadSink::Outcome::Saved:
        end(Failure::None);
        return;
    case FileDownloadSink::Outcome::Abandoned:
        return;
    case FileDownloadSink::Outcome::CannotWrite:
        end(Failure::CannotWrite);
        return;
    case FileDownloadSink::Outcome::WrongLength:
        end(Failure::Incomplete);
        return;
    }
}

void FileDownloadWorker::end(Failure failure, int status)
{
    if (failure != Failure::None)
        m_sink->close(keepsPart(failure, status));
    emit finished(failure, status);
    thread()->quit();
}
