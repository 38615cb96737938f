#pragma once

#include "FileDownload.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QUrl>

#include <atomic>
#include <memory>

class QFileDevice;
class QTcpSocket;

// What a fetch and its download share across their threads.
class FetchShared
{
public:
    // Bytes written between two hand-overs of the file's pages to the disk.
    static constexpr qint64 writeBackBytes = 8 * 1024 * 1024;

    explicit FetchShared(QFileDevice *file)
        : m_file(file)
    { }

    // From the download's thread: once this returns, the fetch never touches the file again
    // and stops at its next look (within HttpBodyFetch::waitSliceMs).
    void abandon();
    bool isAbandoned() const { return m_abandoned.load(); }
    // Bytes in the file so far, and the announced total (-1: none, or a compressed body).
    qint64 received() const { return m_received.load(); }
    qint64 total() const { return m_total.load(); }
    // Waits until what was written is on the disk, so that the sync before the rename, on the
    // download's thread, has nothing left to wait for.
    void syncToDisk();
    // Clears the mark that a progress notice is on its way; the next bytes post another.
    void takeProgress() { m_progressPosted.store(false); }

private:
    friend class HttpBodyFetch;
    // Appends to the file; false when abandoned or the write failed (`cannotWrite`).
    bool write(const char *data, qint64 count, bool *cannotWrite);

    QMutex m_mutex; // held while the file is written, and to abandon
    QFileDevice *m_file; // guarded by m_mutex; null once abandoned
    qint64 m_writtenBack = 0; // guarded by m_mutex
    std::atomic<bool> m_abandoned{false};
    std::atomic<qint64> m_received{0};
    std::atomic<qint64> m_total{-1};
    std::atomic<bool> m_progressPosted{false};
};

// The network half of a FileDownload: one GET on a thread of its own, read from a blocking
// socket into one reused block and written to the file from there, so that a large video costs
// one copy in and one copy out and no hand-over between threads per block. Each redirect hop is
// one exchange on a connection of its own, never sent again. The reply is read strictly: a
// malformed status line, header or chunk size ends the fetch as Interrupted.
class HttpBodyFetch : public QObject
{
    Q_OBJECT

public:
    // How often a wait looks whether the download was abandoned.
    static constexpr int waitSliceMs = 100;
    // New bytes are made known to the download's thread at most this often, so that it is not
    // woken for every block; it reports them on its own, slower clock.
    static constexpr int postIntervalMs = 25;

    // An absolute http or https address.
    static bool isHttpUrl(const QUrl &url);

    // `stallMs`: no byte for this long ends the fetch as Stalled (0: no limit).
    HttpBodyFetch(const QUrl &url, int stallMs, std::shared_ptr<FetchShared> shared);
    ~HttpBodyFetch() override;

    // The whole fetch, on the calling thread; finished() once at its end.
    void run();

signals:
    // New bytes are in the file; not posted again until the receiver took this one.
    void progressed();
    void finished(FileDownload::Failure failure, int status);

private:
    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Hop { Done, Redirected, Failed };

    Hop exchange(const QUrl &url);
    bool connectTo(const QUrl &url);
    // Until the socket is connected (and encrypted), fails, the download is abandoned or the
    // stall time passes; false with the failure noted.
    bool waitUntilConnected(bool encrypted);
    bool sendRequest(const QUrl &url);
    bool readHead();
    bool parseHead(const QByteArray &head);
    bool readBody();
    // Takes bytes of the body as they came off the wire.
    bool consume(const char *data, qint64 count);
    bool consumeChunked(const char *data, qint64 count);
    bool save(const char *data, qint64 count);
    void postProgress();
    // Waits for bytes: > 0 read, 0 when the peer closed, -1 on failure (set).
    qint64 receive(char *to, qint64 max);
    // Notes the failure; always false.
    bool stop(FileDownload::Failure failure, int status = 0);

    const int m_stallMs;
    const std::shared_ptr<FetchShared> m_shared;
    QUrl m_url;
    std::unique_ptr<QTcpSocket> m_socket;
    bool m_viaHttpProxy = false; // a plain request sent to an HTTP proxy, whole address and all
    QByteArray m_proxyAuthorization;
    // One block, allocated once per fetch and reused for every read.
    QByteArray m_block;
    qint64 m_pending = 0; // body bytes at the start of m_block, read with the head

    FileDownload::Failure m_failure = FileDownload::Failure::None;
    int m_status = 0;
    QByteArray m_location;
    Framing m_framing = Framing::None;
    qint64 m_left = 0; // of the body (Length) or of the current chunk (Chunked)
    enum class ChunkPhase { Size, Data, DataEnd, Trailer, Done } m_chunkPhase = ChunkPhase::Size;
    QByteArray m_line; // a chunk-size or trailer line not yet complete
    bool m_unposted = false; // bytes saved that no progress notice covers yet
    QElapsedTimer m_sincePost;
};
