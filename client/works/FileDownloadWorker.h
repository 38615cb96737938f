#pragma once

#include "FileDownload.h"
#include "FileDownloadPart.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkRequest>
#include <QObject>
#include <QUrl>

#include <memory>

class FileDownloadSink;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// The network half of a FileDownload, on the download's own thread with a network access
// manager of its own there, so that a large body goes from Qt's network stack straight into
// the part file and never through the GUI thread. Each request is one exchange
// (SingleExchange), each redirect hop another, never sent again; a reply that cannot continue
// the part (its validator changed, a range that does not fit) has the body start over in one
// more exchange. It ends with finished(), or when its thread is told to quit.
class FileDownloadWorker : public QObject
{
    Q_OBJECT

public:
    // Bytes Qt holds for the reply before it stops reading the socket, and bytes taken from it
    // at a time into one reused block.
    static constexpr qint64 readBufferBytes = 4 * 1024 * 1024;
    static constexpr qint64 blockBytes = 1024 * 1024;
    // New bytes are made known to the GUI thread at most this often, so that it is not woken
    // for every block; it reports them on its own, slower clock.
    static constexpr int postIntervalMs = 25;

    // `resume`: the part to continue, if any. `stallMs`: no byte for this long ends the save
    // as Stalled (0: no limit).
    FileDownloadWorker(const QUrl &url, const std::optional<FileDownloadPart::Resume> &resume, int stallMs,
        std::shared_ptr<FileDownloadSink> sink);
    ~FileDownloadWorker() override;

    // On the download's thread: sends the first request.
    void start();

    // The one request of a save's exchange: no header of the service's API, the body asked for
    // as it is (no compression), and the rest only when a part is continued.
    static QNetworkRequest requestFor(const QUrl &url, const std::optional<FileDownloadPart::Resume> &resume);
    // What tells this body from a changed one: a strong ETag, else the Last-Modified date.
    static QByteArray validatorOf(const QNetworkReply *reply);

signals:
    // New bytes are in the part; not posted again until the receiver took this one.
    void progressed();
    void finished(FileDownload::Failure failure, int status);

private:
    void send(const QUrl &url);
    void takeHead();
    void takeBody();
    void exchangeEnded();
    // Whether the reply's framing is one a saved file can trust: no transfer coding but
    // chunked, and at most one announced length, a number. Qt reads such replies more loosely.
    bool framingIsSound() const;
    // Whether the 206 reply continues the part: the range starts where it ends, the whole has
    // the stored length, and its validator, when given, is the stored one.
    bool continuesPart() const;
    void postProgress(bool now);
    void end(FileDownload::Failure failure, int status = 0);

    const std::shared_ptr<FileDownloadSink> m_sink;
    const int m_stallMs;
    std::optional<FileDownloadPart::Resume> m_resume;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QUrl m_url;
    int m_redirectsLeft = FileDownload::maxRedirects;
    bool m_restarted = false; // the body started over in an exchange of its own
    bool m_startOver = false; // the reply cannot continue the part: ask for the whole
    bool m_refused = false; // the reply's framing cannot be trusted
    bool m_accepting = false; // the reply's body goes into the part
    bool m_cannotWrite = false;
    qint64 m_length = -1; // of the whole body, -1 when unknown
    QByteArray m_block;
    bool m_unposted = false; // bytes written that no progress notice covers yet
    QElapsedTimer m_sincePost;
    QTimer *m_postTimer = nullptr;
};
