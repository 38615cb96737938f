#include "FileDownload.h"

#include "WorksLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QUrl>

namespace {
// Bytes held in memory at most: the socket is read as fast as the disk takes them.
constexpr qint64 readBuffer = 512 * 1024;
} // namespace

FileDownload::FileDownload(QObject *parent)
    : QObject(parent)
{
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

FileDownload::~FileDownload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
    // An unfinished QSaveFile removes its temporary file when destroyed.
}

bool FileDownload::start(const QString &url, const QString &filePath)
{
    if (m_reply)
        return false;
    const QUrl address(url);
    if (!address.isValid() || address.isRelative()
        || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https"))) {
        m_error = QStringLiteral("链接无效");
        return false;
    }
    if (filePath.isEmpty() || !QDir().mkpath(QFileInfo(filePath).absolutePath())) {
        m_error = QStringLiteral("无法创建保存目录");
        return false;
    }
    m_file = std::make_unique<QSaveFile>(filePath);
    m_file->setDirectWriteFallback(false);
    if (!m_file->open(QIODevice::WriteOnly)) {
        m_error = m_file->errorString();
        m_file.reset();
        return false;
    }
    m_error.clear();
    m_received = 0;
    QNetworkRequest request(address);
    // Ask for the bytes as they are, so that the announced length is the length received.
    request.setRawHeader("Accept-Encoding", "identity");
    m_reply = m_network.get(request);
    m_reply->setReadBufferSize(readBuffer);
    connect(m_reply, &QNetworkReply::readyRead, this, &FileDownload::write);
    connect(m_reply, &QNetworkReply::finished, this, &FileDownload::complete);
    return true;
}

void FileDownload::cancel()
{
    if (!m_reply)
        return;
    fail(QStringLiteral("cancel"));
}

void FileDownload::write()
{
    if (!m_reply || !m_file)
        return;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status / 100 != 2) {
        fail(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    const QByteArray chunk = m_reply->readAll();
    if (chunk.isEmpty())
        return;
    if (m_file->write(chunk) != chunk.size()) {
        fail(m_file->errorString());
        return;
    }
    m_received += chunk.size();
    const bool compressed = !m_reply->rawHeader("Content-Encoding").isEmpty()
        && m_reply->rawHeader("Content-Encoding").toLower() != "identity";
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit progress(m_received, compressed || !length.isValid() ? -1 : length.toLongLong());
}

void FileDownload::complete()
{
    if (!m_reply)
        return;
    write();
    if (!m_reply)
        return; // failed while writing the last bytes
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_reply->error() != QNetworkReply::NoError) {
        fail(m_reply->errorString());
        return;
    }
    if (status / 100 != 2) {
        fail(QStringLiteral("HTTP %1").arg(status));
        return;
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && m_reply->rawHeader("Content-Encoding").isEmpty()
        && length.toLongLong() != m_received) {
        fail(QStringLiteral("下载不完整"));
        return;
    }
    if (!m_file->commit()) {
        const QString error = m_file->errorString();
        m_file.reset();
        fail(error);
        return;
    }
    m_file.reset();
    m_reply->deleteLater();
    m_reply = nullptr;
    emit finished(true);
}

void FileDownload::fail(const QString &error)
{
    m_error = error;
    qCDebug(lcWorks) << "download failed:" << error;
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    if (m_reply) {
        QNetworkReply *reply = m_reply;
        m_reply = nullptr;
        reply->disconnect(this);
        // A finished reply (an HTTP error) has nothing to stop; aborting it reports its error twice.
        if (!reply->isFinished())
            reply->abort();
        reply->deleteLater();
    }
    emit finished(false);
}
