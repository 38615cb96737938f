#pragma once

#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <memory>

class FetchShared;
class QThread;

// One plain HTTP GET of an absolute URL into a file, with none of the service's headers, sent
// once (never re-sent). The exchange runs on a thread of its own (HttpBodyFetch), with the
// network access manager's transfer time-out and the application's proxy. The body streams into
// a temporary file next to the target, which takes the target's name only once the body is
// complete; a failure, a stall or a cancel leaves nothing behind. progress() gives the bytes so
// far and the announced total, or -1 when none is announced or the body is compressed: at once
// for the first bytes, then at most once per progressIntervalMs, and the last count only once
// the file is in place.
class FileDownload : public QObject
{
    Q_OBJECT

public:
    enum class Failure {
        None,
        InvalidUrl,
        NoFolder,
        CannotWrite,
        Unreachable, // no connection could be made
        Stalled, // no byte for the network's transfer time-out
        Interrupted, // the connection broke off
        HttpStatus,
        Incomplete,
        Cancelled,
    };
    Q_ENUM(Failure)

    static constexpr int maxRedirects = 5;
    static constexpr int progressIntervalMs = 100;
    // Bytes read from the network and written to the file at a time.
    static constexpr qint64 blockBytes = 512 * 1024;

    explicit FileDownload(QObject *parent = nullptr);
    ~FileDownload() override;

    // Starts the download; returns false (and emits nothing) when it cannot start.
    bool start(const QString &url, const QString &filePath);
    // Abandons the download: the partial file goes and finished(false) follows with Cancelled.
    void cancel();
    bool isRunning() const { return m_shared != nullptr; }
    // Bytes written to the file so far.
    qint64 received() const { return m_received; }
    Failure failure() const { return m_failure; }
    // What went wrong, in words for the user.
    QString errorString() const;

signals:
    void progress(qint64 received, qint64 total);
    // Once per started download.
    void finished(bool ok);

private:
    void takeProgress();
    // Reports the count now, or once the interval since the last report has passed.
    void reportProgress();
    void emitProgress();
    void fetched(Failure failure, int status);
    void fail(Failure failure, int status = 0);
    // Lets go of the fetch under way; it stops on its own and never touches the file again.
    void abandonFetch();

    // Shared with the fetch while it runs; null otherwise.
    std::shared_ptr<FetchShared> m_shared;
    QPointer<QThread> m_thread; // the latest fetch's; it deletes itself when over
    std::unique_ptr<QSaveFile> m_file;
    Failure m_failure = Failure::None;
    int m_status = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_reported = 0; // the count last reported
    Timer m_progressTimer;
};
