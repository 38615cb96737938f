#include "FileDownload.h"

#include "ApiClient.h"
#include "SingleExchange.h"
#include "WorksLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#endif

namespace {
bool isHttp(const QUrl &url)
{
    return url.isValid() && !url.isRelative()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

FileDownload::FileDownload(QObject *parent)
    : QObject(parent)
{
    m_progressTimer.setSingleShot(true);
    connect(&m_progressTimer, &Timer::timeout, this, [this] {
        // A window with nothing new closes; the next bytes are then reported at once.
        if (m_received != m_reported && (m_total < 0 || m_received < m_total))
            emitProgress();
    });
}

FileDownload::~FileDownload()
{
    dropReply();
    // An unfinished QSaveFile removes its temporary file when destroyed.
}

QString FileDownload::errorString() const
{
    switch (m_failure) {
    case Failure::None:
        return {};
    case Failure::InvalidUrl:
        return QStringLiteral("链接无效");
    case Failure::NoFolder:
        return QStringLiteral("无法创建保存目录");
    case Failure::CannotWrite:
        return QStringLiteral("无法写入文件");
    case Failure::Unreachable:
        return QStringLiteral("无法连接服务器");
    case Failure::Stalled:
        return QStringLiteral("网络超时，%1秒没有收到数据").arg(ApiClient::transferTimeoutMs / 1000);
    case Failure::Interrupted:
        return QStringLiteral("连接中断");
    case Failure::HttpStatus:
        return QStringLiteral("服务器返回错误（%1）").arg(m_status);
    case Failure::Incomplete:
        return QStringLiteral("下载不完整");
    case Failure::Cancelled:
        return QStringLiteral("已取消下载");
    }
    return {};
}

bool FileDownload::start(const QString &url, const QString &filePath)
{
    if (m_reply)
        return false;
    const QUrl address(url);
    if (!isHttp(address)) {
        m_failure = Failure::InvalidUrl;
        return false;
    }
    if (filePath.isEmpty() || !QDir().mkpath(QFileInfo(filePath).absolutePath())) {
        m_failure = Failure::NoFolder;
        return false;
    }
    m_file = std::make_unique<QSaveFile>(filePath);
    m_file->setDirectWriteFallback(false);
    // Blocks go to the disk as they are: one write each, no copy into a file buffer.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCDebug(lcWorks) << "cannot write" << filePath << m_file->errorString();
        m_failure = Failure::CannotWrite;
        m_file.reset();
        return false;
    }
    m_failure = Failure::None;
    m_status = 0;
    m_redirectsLeft = maxRedirects;
    m_received = 0;
    m_writtenBack = 0;
    m_reported = 0;
    m_progressTimer.stop();
    m_block.resize(blockBytes);
    send(address);
    return true;
}

void FileDownload::send(const QUrl &url)
{
    QNetworkRequest request(url);
    // Redirects are looked at here: each hop is one exchange of its own.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Ask for the bytes as they are, so that the announced length is the length received.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = SingleExchange::get(ApiClient::instance()->network(), request);
    m_reply->setParent(this);
    // What the network holds for us at most: the socket is read as fast as the disk takes it.
    SingleExchange::limitReadBuffer(m_reply, blockBytes);
    m_total = -1;
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::write);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::complete);
}

void FileDownload::cancel()
{
    if (m_reply)
        fail(Failure::Cancelled);
}

void FileDownload::write()
{
    if (!m_reply || !m_file)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An error page is not saved; complete() reports its status once the reply ends.
    if (status / 100 != 2) {
        m_reply->skip(m_reply->bytesAvailable());
        return;
    }
    if (m_received == 0) {
        const QByteArray encoding = m_reply->rawHeader("Content-Encoding").toLower();
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        const bool compressed = !encoding.isEmpty() && encoding != "identity";
        m_total = compressed || !length.isValid() ? -1 : length.toLongLong();
    }
    const qint64 before = m_received;
    for (;;) {
        const qint64 count = m_reply->read(m_block.data(), m_block.size());
        if (count <= 0)
            break;
        if (m_file->write(m_block.constData(), count) != count) {
            qCDebug(lcWorks) << "cannot write" << m_file->fileName() << m_file->errorString();
            fail(Failure::CannotWrite);
            return;
        }
        m_received += count;
    }
    writeBack();
    if (m_received != before)
        reportProgress();
}

void FileDownload::writeBack()
{
    // The file is synced to the disk before it takes its name; the pages written so far start on
    // their way now, so that the sync at the end does not wait for the whole file at once.
    if (m_received - m_writtenBack < writeBackBytes)
        return;
#if defined(Q_OS_LINUX)
    ::sync_file_range(m_file->handle(), m_writtenBack, m_received - m_writtenBack, SYNC_FILE_RANGE_WRITE);
#endif
    m_writtenBack = m_received;
}

void FileDownload::reportProgress()
{
    // The full count waits for the file to be in place, so that a full bar means saved.
    if (m_progressTimer.isActive() || (m_total >= 0 && m_received >= m_total))
        return;
    emitProgress();
}

void FileDownload::emitProgress()
{
    m_reported = m_received;
    m_progressTimer.start(progressIntervalMs);
    emit progress(m_received, m_total);
}

bool FileDownload::followRedirect()
{
    const QUrl from = m_reply->url();
    const QUrl to = from.resolved(QUrl::fromEncoded(m_reply->rawHeader("Location")));
    // Never from https down to http, and never without end.
    if (m_reply->rawHeader("Location").isEmpty() || !isHttp(to) || m_redirectsLeft <= 0
        || (from.scheme() == QLatin1String("https") && to.scheme() != QLatin1String("https")))
        return false;
    --m_redirectsLeft;
    dropReply();
    send(to);
    return true;
}

void FileDownload::complete()
{
    if (!m_reply)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() == QNetworkReply::NoError && isRedirect(status)) {
        if (!followRedirect())
            fail(Failure::HttpStatus, status);
        return;
    }
    if (m_reply->error() == QNetworkReply::NoError) {
        write();
        if (!m_reply)
            return; // failed while writing the last bytes
    }
    switch (m_reply->error()) {
    case QNetworkReply::NoError:
        break;
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        // Not aborted here, so the network's transfer time-out ended it.
        fail(Failure::Stalled);
        return;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        fail(Failure::Unreachable);
        return;
    default:
        if (status != 0 && status / 100 != 2)
            fail(Failure::HttpStatus, status);
        else
            fail(Failure::Interrupted);
        return;
    }
    if (status / 100 != 2) {
        fail(Failure::HttpStatus, status);
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && m_reply->rawHeader("Content-Encoding").isEmpty()
        && length.toLongLong() != m_received) {
        fail(Failure::Incomplete);
        return;
    }
    if (!m_file->commit()) {
        qCDebug(lcWorks) << "cannot keep" << m_file->fileName() << m_file->errorString();
        m_file.reset();
        fail(Failure::CannotWrite);
        return;
    }
    m_file.reset();
    dropReply();
    m_progressTimer.stop();
    m_block.clear();
    if (m_reported != m_received) {
        m_reported = m_received;
        emit progress(m_received, m_total);
    }
    emit finished(true);
}

void FileDownload::fail(Failure failure, int status)
{
    m_failure = failure;
    m_status = status;
    qCDebug(lcWorks) << "download failed:" << failure << status
                     << (m_reply ? m_reply->errorString() : QString());
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    dropReply();
    m_progressTimer.stop();
    m_block.clear();
    emit finished(false);
}

void FileDownload::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    // A finished reply (an HTTP error) has nothing to stop; aborting it reports its error twice.
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}
