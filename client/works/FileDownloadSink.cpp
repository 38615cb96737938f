#include "FileDownloadSink.h"

#include "FileDownloadPart.h"
#include "WorksLogging.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

#if defined(Q_OS_WIN)
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A descriptor of its own for `handle`'s file, so that a sync on it does not hold up an abandon.
int duplicate(int handle)
{
#if defined(Q_OS_WIN)
    return ::_dup(handle);
#else
    return ::dup(handle);
#endif
}

// Waits until what was written through `descriptor` is on the disk, and closes it.
void syncAndClose(int descriptor)
{
    if (descriptor < 0)
        return;
#if defined(Q_OS_WIN)
    ::_commit(descriptor);
    ::_close(descriptor);
#else
    ::fdatasync(descriptor);
    ::close(descriptor);
#endif
}

// Renames over an existing file in one step (rename(2), MoveFileEx with replacement).
bool replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(QFileInfo(from).filesystemFilePath(), QFileInfo(to).filesystemFilePath(), error);
    if (error)
        qCDebug(lcWorks) << "cannot rename" << from << "to" << to << error.message().c_str();
    return !error;
}

} // namespace

FileDownloadSink::FileDownloadSink(QString target)
    : m_target(std::move(target))
{ }

FileDownloadSink::~FileDownloadSink() = default;

bool FileDownloadSink::open(qint64 keep)
{
    QMutexLocker lock(&m_mutex);
    m_file = std::make_unique<QFile>(FileDownloadPart::partPath(m_target));
    // Blocks go to the disk as they are: one write each, no copy into a file buffer.
    QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::Unbuffered;
    mode |= keep > 0 ? QIODevice::Append : QIODevice::Truncate;
    if (!m_file->open(mode) || (keep > 0 && m_file->size() != keep)) {
        qCDebug(lcWorks) << "cannot write" << m_file->fileName() << m_file->errorString();
        m_file.reset();
        return false;
    }
    m_received.store(keep);
    m_writtenBack = keep;
    return true;
}

bool FileDownloadSink::restart(bool *cannotWrite)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file)
        return false;
    if (!m_file->resize(0)) {
        qCDebug(lcWorks) << "cannot empty" << m_file->fileName() << m_file->errorString();
        *cannotWrite = true;
        return false;
    }
    m_received.store(0);
    m_writtenBack = 0;
    return true;
}

bool FileDownloadSink::write(const char *data, qint64 count, bool *cannotWrite)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file)
        return false;
    if (m_file->write(data, count) != count) {
        qCDebug(lcWorks) << "cannot write" << m_file->fileName() << m_file->errorString();
        *cannotWrite = true;
        return false;
    }
    const qint64 received = m_received.load() + count;
    m_received.store(received);
    // The part is synced to the disk before it takes its name; the pages written so far start
    // on their way now, so that the sync at the end does not wait for the whole file at once.
    if (received - m_writtenBack >= writeBackBytes) {
#if defined(Q_OS_LINUX)
        ::sync_file_range(m_file->handle(), m_writtenBack, received - m_writtenBack, SYNC_FILE_RANGE_WRITE);
#endif
        m_writtenBack = received;
    }
    return true;
}

FileDownloadSink::Outcome FileDownloadSink::complete(qint64 length)
{
    int descriptor = -1;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_file)
            return Outcome::Abandoned;
        if (length >= 0 && m_file->size() != length) {
            qCDebug(lcWorks) << "part of" << m_file->size() << "bytes, announced" << length;
            return Outcome::WrongLength;
        }
        descriptor = duplicate(m_file->handle());
    }
    syncAndClose(descriptor);
    QMutexLocker lock(&m_mutex);
    if (!m_file)
        return Outcome::Abandoned;
    m_file->close();
    const bool renamed = m_file->error() == QFileDevice::NoError
        && replaceFile(FileDownloadPart::partPath(m_target), m_target);
    m_file.reset();
    if (!renamed)
        return Outcome::CannotWrite;
    FileDownloadPart::removeInfo(m_target);
    m_saved.store(true);
    return Outcome::Saved;
}

void FileDownloadSink::close(bool keep)
{
    QMutexLocker lock(&m_mutex);
    closeFile(keep);
}

bool FileDownloadSink::abandon(bool keep)
{
    QMutexLocker lock(&m_mutex);
    m_abandoned.store(true);
    closeFile(keep);
    return !m_saved.load();
}

void FileDownloadSink::closeFile(bool keep)
{
    if (!m_file)
        return;
    m_file->close();
    m_file.reset();
    if (!keep || !m_resumable.load())
        FileDownloadPart::remove(m_target);
}
