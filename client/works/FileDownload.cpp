#include "FileDownload.h"

#include "ApiClient.h"
#include "HttpBodyFetch.h"
#include "WorksLogging.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>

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
    const bool running = isRunning();
    abandonFetch();
    // The fetch notices within a wait slice. The program may be closing, and the fetch's thread
    // must not outlive the application object.
    if (running && m_thread)
        m_thread->wait(QDeadlineTimer(1000));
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
    if (m_shared)
        return false;
    const QUrl address(url);
    if (!HttpBodyFetch::isHttpUrl(address)) {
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
    m_received = 0;
    m_total = -1;
    m_reported = 0;
    m_progressTimer.stop();

    // The fetch writes to the file until it ends or is abandoned; the file stays ours.
    m_shared = std::make_shared<FetchShared>(m_file.get());
    auto *fetch = new HttpBodyFetch(address, ApiClient::instance()->network()->transferTimeout(), m_shared);
    auto *thread = QThread::create([fetch] { fetch->run(); });
    thread->setObjectName(QStringLiteral("qirvo download"));
    m_thread = thread;
    // Both live here and go once the thread is over, whether or not anyone still listens.
    connect(thread, &QThread::finished, fetch, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // What an abandoned fetch still posts is not about the download under way, if any.
    const std::weak_ptr<FetchShared> shared = m_shared;
    connect(
        fetch, &HttpBodyFetch::progressed, this,
        [this, shared] {
            if (shared.lock() == m_shared)
                takeProgress();
        },
        Qt::QueuedConnection);
    connect(
        fetch, &HttpBodyFetch::finished, this,
        [this, shared](Failure failure, int status) {
            if (shared.lock() == m_shared)
                fetched(failure, status);
        },
        Qt::QueuedConnection);
    thread->start();
    return true;
}

void FileDownload::cancel()
{
    if (m_shared)
        fail(Failure::Cancelled);
}

void FileDownload::takeProgress()
{
    if (!m_shared)
        return;
    m_shared->takeProgress();
    m_received = m_shared->received();
    m_total = m_shared->total();
    reportProgress();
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

void FileDownload::fetched(Failure failure, int status)
{
    if (!m_shared)
        return;
    if (failure != Failure::None) {
        fail(failure, status);
        return;
    }
    m_received = m_shared->received();
    m_total = m_shared->total();
    m_shared.reset();
    if (!m_file->commit()) {
        qCDebug(lcWorks) << "cannot keep" << m_file->fileName() << m_file->errorString();
        m_file.reset();
        fail(Failure::CannotWrite);
        return;
    }
    m_file.reset();
    m_progressTimer.stop();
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
    qCDebug(lcWorks) << "download failed:" << failure << status;
    abandonFetch();
    if (m_file)
        m_file->cancelWriting();
    m_file.reset();
    m_progressTimer.stop();
    emit finished(false);
}

void FileDownload::abandonFetch()
{
    if (!m_shared)
        return;
    m_shared->abandon();
    m_shared.reset();
}
