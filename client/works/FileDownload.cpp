#include "FileDownload.h"

#include "ApiClient.h"
#include "DownloadPaths.h"
#include "FileDownloadPart.h"
#include "FileDownloadSink.h"
#include "FileDownloadWorker.h"
#include "WorksLogging.h"

#include <QDeadlineTimer>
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
    abandon(true);
    // The program may be closing, and the worker's thread must not outlive the application
    // object; it ends at its next event.
    if (running && m_thread)
        m_thread->wait(QDeadlineTimer(2000));
}

bool FileDownload::isHttpUrl(const QUrl &url)
{
    return url.isValid() && !url.isRelative()
        && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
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
    if (m_sink)
        return false;
    const QUrl address(url);
    if (!isHttpUrl(address)) {
        m_failure = Failure::InvalidUrl;
        return false;
    }
    if (filePath.isEmpty() || !DownloadPaths::makeFolder(QFileInfo(filePath).absolutePath())) {
        m_failure = Failure::NoFolder;
        return false;
    }
    const std::optional<FileDownloadPart::Resume> resume = FileDownloadPart::resumeOf(filePath);
    auto sink = std::make_shared<FileDownloadSink>(filePath);
    if (!sink->open(resume ? resume->offset : 0)) {
        m_failure = Failure::CannotWrite;
        FileDownloadPart::remove(filePath);
        return false;
    }
    sink->setResumable(resume.has_value());
    if (resume) {
        sink->setTotal(resume->length);
        qCDebug(lcWorks) << "continuing a part of" << resume->offset << "of" << resume->length << "bytes";
    }
    m_sink = sink;
    m_failure = Failure::None;
    m_status = 0;
    m_received = sink->received();
    m_total = sink->total();
    m_reported = m_received;
    m_progressTimer.stop();

    auto *worker = new FileDownloadWorker(
        address, resume, ApiClient::instance()->network()->transferTimeout(), m_sink);
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("qirvo download"));
    worker->moveToThread(thread);
    m_thread = thread;
    // Both go once the thread is over, whether or not anyone still listens: the worker (and
    // its network access manager with it) on its own thread as that ends.
    connect(thread, &QThread::started, worker, &FileDownloadWorker::start);
    connect(thread, &QThread::finished, worker, &QObject::deleteLater);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // What an abandoned worker still posts is not about the download under way, if any.
    const std::weak_ptr<FileDownloadSink> weak = m_sink;
    connect(worker, &FileDownloadWorker::progressed, this, [this, weak] {
        if (weak.lock() == m_sink)
            takeProgress();
    });
    connect(worker, &FileDownloadWorker::finished, this, [this, weak](Failure failure, int status) {
        if (weak.lock() == m_sink)
            fetched(failure, status);
    });
    thread->start();
    return true;
}

void FileDownload::cancel()
{
    if (!m_sink)
        return;
    if (abandon(false))
        fail(Failure::Cancelled);
    else
        succeed(); // the file had just taken its name
}

void FileDownload::takeProgress()
{
    if (!m_sink)
        return;
    m_sink->takeProgress();
    m_received = m_sink->received();
    m_total = m_sink->total();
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
    if (!m_sink)
        return;
    if (failure != Failure::None) {
        fail(failure, status);
        return;
    }
    succeed();
}

void FileDownload::succeed()
{
    m_received = m_sink->received();
    m_total = m_sink->total();
    m_sink.reset();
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
    // The worker has closed the part already, kept or not, unless the failure is a cancel.
    m_sink.reset();
    m_progressTimer.stop();
    emit finished(false);
}

bool FileDownload::abandon(bool keepPart)
{
    if (!m_sink)
        return true;
    const bool abandoned = m_sink->abandon(keepPart);
    if (m_thread)
        m_thread->quit();
    if (abandoned)
        m_sink.reset();
    return abandoned;
}
