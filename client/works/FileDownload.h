#pragma once

#include "Clock.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QUrl>

#include <memory>

// One plain HTTP GET of an absolute URL into a file, over the client's one network access
// manager but with none of the service's headers, sent once (never re-sent by Qt). The body
// streams into a temporary file next to the target, which takes the target's name only once
// the body is complete; a failure, a stall or a cancel leaves nothing behind. progress() gives
// the bytes so far and the announced total, or -1 when none is announced or the body is
// compressed: at once for the first bytes, then at most once per progressIntervalMs, and the
// last count only once the file is in place.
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
    // Bytes written between two hand-overs of the file's pages to the disk.
    static constexpr qint64 writeBackBytes = 8 * 1024 * 1024;

    explicit FileDownload(QObject *parent = nullptr);
    ~FileDownload() override;

    // Starts the download; returns false (and emits nothing) when it cannot start.
    bool start(const QString &url, const QString &filePath);
    // Abandons the download: the partial file goes and finished(false) follows with Cancelled.
    void cancel();
    bool isRunning() const { return m_reply != nullptr; }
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
    void send(const QUrl &url);
    void write();
    void writeBack();
    // Reports the count now, or once the interval since the last report has passed.
    void reportProgress();
    void emitProgress();
    void complete();
    // True when the reply was a redirect that is being followed.
    bool followRedirect();
    void fail(Failure failure, int status = 0);
    void dropReply();

    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QSaveFile> m_file;
    Failure m_failure = Failure::None;
    int m_status = 0;
    int m_redirectsLeft = maxRedirects;
    qint64 m_received = 0;
    qint64 m_total = -1;
    qint64 m_writtenBack = 0; // bytes handed to the disk
    qint64 m_reported = 0; // the count last reported
    // One block, allocated once per download and reused for every read.
    QByteArray m_block;
    Timer m_progressTimer;
};
