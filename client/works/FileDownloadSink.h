#pragma once

#include <QFile>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

// The part file of one save, shared by the download's thread, which writes it and finally gives
// it the target's name, and the GUI thread, which may abandon it: once abandon() returns, the
// download's thread never touches the file again. The counts and the mark that a progress
// notice is on its way are shared the same way.
class FileDownloadSink
{
public:
    // Bytes written between two hand-overs of the file's pages to the disk.
    static constexpr qint64 writeBackBytes = 8 * 1024 * 1024;

    explicit FileDownloadSink(QString target);
    ~FileDownloadSink();
    FileDownloadSink(const FileDownloadSink &) = delete;
    FileDownloadSink &operator=(const FileDownloadSink &) = delete;

    QString target() const { return m_target; }

    // Before the download's thread starts: opens the part, keeping its first `keep` bytes.
    bool open(qint64 keep);

    // From the download's thread. Each is false once the sink was abandoned.
    // Empties the part, for a body that starts over.
    bool restart(bool *cannotWrite);
    // Appends to the part; a failed write sets `cannotWrite`.
    bool write(const char *data, qint64 count, bool *cannotWrite);
    // Whether a part kept now could be continued by a later save.
    void setResumable(bool resumable) { m_resumable.store(resumable); }
    void setTotal(qint64 total) { m_total.store(total); }
    enum class Outcome { Saved, Abandoned, CannotWrite, WrongLength };
    // Syncs the part to the disk, checks its length against `length` (unless -1) and gives it
    // the target's name, over an older file of that name.
    Outcome complete(qint64 length);
    // Closes the part after a failure: kept for a later save when `keep` and resumable.
    void close(bool keep);

    // From the GUI thread: lets go of the file, kept for a later save when `keep` and
    // resumable. False when the file had already taken the target's name.
    bool abandon(bool keep);
    bool isAbandoned() const { return m_abandoned.load(); }

    // Bytes in the part, from the start of the body, and the whole body's length (-1: unknown).
    qint64 received() const { return m_received.load(); }
    qint64 total() const { return m_total.load(); }
    // Marks a progress notice as on its way; false when one already is.
    bool markProgressPosted() { return !m_progressPosted.exchange(true); }
    // The notice arrived: the next bytes post another.
    void takeProgress() { m_progressPosted.store(false); }

private:
    // With m_mutex held.
    void closeFile(bool keep);

    const QString m_target;
    QMutex m_mutex; // held while the file is used, and to abandon it
    std::unique_ptr<QFile> m_file; // guarded by m_mutex; null once closed or abandoned
    qint64 m_writtenBack = 0; // guarded by m_mutex
    std::atomic<bool> m_abandoned{false};
    std::atomic<bool> m_resumable{false};
    std::atomic<bool> m_saved{false};
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_total{-1};
    std::atomic<bool> m_progressPosted{false};
};
