#pragma once

#include "Clock.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>

class FileDownloadSink;
class QThread;

// One plain HTTP GET of an absolute URL into a file, with none of the service's headers, each
// exchange sent once (never re-sent). The exchange runs on a thread of its own
// (FileDownloadWorker) with the network access manager's transfer time-out and the
// application's proxy. The body streams into a part file next to the target ("<name>.part"),
// which takes the target's name only once the body is complete and of its announced length. A
// save that is cut off (connection lost, stalled, the program closed) keeps its part, and the
// next save of the same target asks for the rest only; a cancel, or a reply that cannot be
// continued, leaves no part. progress() gives the bytes so far (the part's included) and the
// whole body's length, or -1 when none is announced or the body is compressed: at once for the
// first bytes, then at most once per progressIntervalMs, and the last count only once the file
// is in place.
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

    // An absolute http or https address.
    static bool isHttpUrl(const QUrl &url);

    explicit FileDownload(QObject *parent = nullptr);
    // A save under way stops; its part is kept for the next one.
    ~FileDownload() override;

    // Starts the download; returns false (and emits nothing) when it cannot start.
    bool start(const QString &url, const QString &filePath);
    // Abandons the download: the part goes and finished(false) follows with Cancelled.
    void cancel();
    bool isRunning() const { return m_sink != nullptr; }
    // Bytes of the body in the file so far, from a continued part on, and the whole body's
    // length when known (-1 otherwise); both known from start() when a part is continued.
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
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
    void succeed();
    void fail(Failure failure, int status = 0);
    // Lets go of the exchange under way, which then never touches the file again, and has its
    // thread end. False when the file had already taken its name.
    bool abandon(bool keepPart);

    // Shared with the worker while it runs; null otherwise.
    std::shared_ptr<FileDownloadSink> m_sink;
    QPointer<QThread> m_thread; // the latest worker's; it deletes itself when over
    Failure m_failure = Failure::None;
    int m_status = 0;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_reported = 0; // the count last reported
    Timer m_progressTimer;
};
