/*
 * Starts one service over a data folder seeded with a 64 MB patterned video, then drives it with
 * concurrent HTTP callers and raw sockets. Replies are checked byte for byte against the pattern,
 * and the service's resident memory and child processes are watched while requests are in flight.
 * initTestCase must run first: it lays the fixture, starts the shared launcher and gets the guest
 * token that authenticated calls send. Data functions feed each test its rows, and results are
 * read back only after the polled futures are all ready. Only the tools test starts a launcher of
 * its own, so stopping or killing it leaves the shared service running for the rest.
 */
#include "ApiCaller.h"
#include "ChildProcesses.h"
#include "ProcessMemory.h"
#include "RawConnection.h"
#include "ServerLauncher.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <future>
#include <memory>
#include <vector>

// What no peer may do to the service: make it hold a file in memory (whole or by ranges), hold a
// thread by reading slowly or not at all, inflate a compressed body past the limit, start more
// tools than there are cores, leave its tools running after it ends, or reach its private pages
// through another host name. The big file is a fixture laid in the data folder before the
// service starts, as a tutorial video that is then already made.
class ServiceEngineTest : public QObject
{
    Q_OBJECT

    static constexpr qint64 kBigSize = 64 * 1024 * 1024;
    // This is both the URL path that is fetched and the file's place under the data folder;
    // initTestCase writes the fixture to the same relative path, so the two must change together.
    static constexpr const char *kBigPath = "/media/course/1.mp4";

    // The shared service: its url, port, process id and data folder feed every helper below, and
    // it is usable only after initTestCase has started it.
    ServerLauncher m_server;
    QString m_token;

    ApiCaller api() const { return ApiCaller(m_server.url()); }
    int port() const { return m_server.url().port(); }
    // Samples the service process's resident memory through its VmRSS field; the memory checks
    // compare a reading taken before the load with the highest reading seen during or after it.
    double residentMb() const { return processMegabytes(m_server.processId(), QStringLiteral("VmRSS")); }

    // Every 8 bytes of the fixture hold their own offset, so any slice can be checked.
    static QByteArray bigSlice(qint64 first, qint64 length)
    {
        QByteArray out;
        out.reserve(length);
        // Starts at the 8-byte block that holds the first byte and appends each block's offset in
        // the host's byte order until past the wanted end. For first 13 and length 5, blocks 8 and
        // 16 give 16 bytes.
        for (qint64 block = first / 8 * 8; block < first + length; block += 8) {
            const quint64 value = quint64(block);
            out.append(reinterpret_cast<const char *>(&value), 8);
        }
        // Drops the lead-in inside the first block: in the example above, mid(5, 5) leaves bytes
        // 13 to 17 of the file.
        return out.mid(first % 8, length);
    }

    // Keeps the status line and headers, including the last header's CRLF but not the blank line,
    // so the body starts two bytes after this head; with no blank line found it keeps just the
    // first byte.
    static QByteArray headOf(const QByteArray &reply) { return reply.left(reply.indexOf("\r\n\r\n") + 2); }

    static QByteArray headerValue(const QByteArray &head, const QByteArray &name)
    {
        // Splitting on LF alone leaves the CR on each line, which trimmed() removes; the status
        // line has no colon and is skipped.
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            // Names compare case-insensitively and the first match wins; a missing header gives an
            // empty array, which the callers test for.
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return QByteArray();
    }

    // One request on a connection of its own, closed after the reply.
    QByteArray exchange(const QByteArray &requestLine, const QByteArray &headers = QByteArray())
    {
        RawConnection connection(port());
        // Returns an empty reply when the request cannot be sent, so a failed connection shows up
        // as a failed startsWith check rather than a hang.
        if (!connection.send(requestLine + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + headers + "\r\n"))
            return QByteArray();
        return connection.readUntilClosed(20000);
    }

private slots:
    void initTestCase()
    {
        // The fixture must be on disk before start(), so the service finds the video already made
        // instead of making one.
        QVERIFY(QDir(m_server.dataDir()).mkpath(QStringLiteral("media/course")));
        QFile big(m_server.dataDir() + QStringLiteral("/media/course/1.mp4"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        // Writes the file in 64 slices of 1 MB, each carrying its own offsets, so any later range
        // can be rebuilt with bigSlice.
        for (qint64 at = 0; at < kBigSize; at += 1024 * 1024)
            QVERIFY(big.write(bigSlice(at, 1024 * 1024)) == 1024 * 1024);
        big.close();
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // Every call that needs a session sends this token, so an empty one stops the whole run
        // here.
        m_token = api().guestToken(QStringLiteral("engine-user"));
        QVERIFY(!m_token.isEmpty());
    }

    void aBigFileIsStreamedNotCopied_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<qint64>("first"); // -1: the whole file
        QTest::addColumn<qint64>("length");
        QTest::newRow("whole, four at once") << 4 << qint64(-1) << kBigSize;
        // With twenty clients one megabyte apart from 40000001, the last starts at 59922945, well
        // before the clamp at 67107864.
        QTest::newRow("1000 bytes, twenty at once") << 20 << qint64(40000001) << qint64(1000);
        QTest::newRow("64 KB ranges, forty at once") << 40 << qint64(3 * 65536 + 7) << qint64(65536);
        // Here first plus any step passes the clamp, so every client asks for the final byte at
        // 67108863.
        QTest::newRow("the last byte, forty at once") << 40 << kBigSize - 1 << qint64(1);
    }
    void aBigFileIsStreamedNotCopied()
    {
        QFETCH(int, clients);
        QFETCH(qint64, first);
        QFETCH(qint64, length);
        const double before = residentMb();
        QVERIFY(before > 0);
        std::vector<std::future<ApiCaller::Reply>> replies;
        for (int i = 0; i < clients; ++i) {
            // Each client its own place in the file, so no two replies are the same bytes.
            const qint64 at = first < 0 ? -1 : std::min(first + i * 1048576, kBigSize - length);
            replies.push_back(std::async(std::launch::async, [this, at, length] {
                QMap<QString, QString> headers;
                if (at >= 0)
                    headers.insert(
                        QStringLiteral("Range"), QStringLiteral("bytes=%1-%2").arg(at).arg(at + length - 1));
                // Each client runs on its own thread with its own ApiCaller, so the requests
                // overlap on the service.
                return api().fetch(QString::fromLatin1(kBigPath), headers);
            }));
        }
        double peak = before;
        // Polls every future without blocking and samples memory every 20 ms until all are ready,
        // keeping the highest reading as the peak.
        while (std::any_of(replies.begin(), replies.end(), [](auto &reply) {
            return reply.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
        })) {
            peak = std::max(peak, residentMb());
            QThread::msleep(20);
        }
        for (int i = 0; i < clients; ++i) {
            const ApiCaller::Reply reply = replies[size_t(i)].get();
            // Recomputes each client's offset the same way, but uses 0 for the whole-file row,
            // since a whole reply starts at byte 0.
            const qint64 at = first < 0 ? 0 : std::min(first + i * 1048576, kBigSize - length);
            QCOMPARE(reply.status, first < 0 ? 200 : 206);
            QCOMPARE(reply.body.size(), length);
            QVERIFY2(reply.body == bigSlice(at, length), qPrintable(QStringLiteral("client %1").arg(i)));
        }
        // One buffer per reply, never the file: a copy would be 64 MB for each whole reply.
        QVERIFY2(peak - before < 24, qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(before).arg(peak)));
    }

    void fileRepliesHonourValidators()
    {
        const QByteArray whole = exchange("GET /media/tip/thumb.png HTTP/1.1");
        QVERIFY2(whole.startsWith("HTTP/1.1 200"), whole.left(200).constData());
        const QByteArray head = headOf(whole);
        const QByteArray etag = headerValue(head, "ETag");
        const qint64 size = headerValue(head, "Content-Length").toLongLong();
        QVERIFY(!etag.isEmpty());
        QVERIFY(!headerValue(head, "Last-Modified").isEmpty());
        // The body length is the reply minus the head and the blank line's two bytes, and it must
        // equal the declared Content-Length.
        QCOMPARE(whole.size() - head.size() - 2, size);

        const QByteArray headOnly = exchange("HEAD /media/tip/thumb.png HTTP/1.1");
        QVERIFY(headOnly.startsWith("HTTP/1.1 200"));
        QCOMPARE(headerValue(headOnly, "Content-Length").toLongLong(), size);
        // A HEAD reply declares the same length as the GET but must end right after the blank
        // line, with no body.
        QVERIFY(headOnly.endsWith("\r\n\r\n"));

        const QByteArray same
            = exchange("GET /media/tip/thumb.png HTTP/1.1", "Range: bytes=0-9\r\nIf-Range: " + etag + "\r\n");
        QVERIFY(same.startsWith("HTTP/1.1 206"));
        QCOMPARE(headerValue(same, "Content-Range"), QByteArray("bytes 0-9/") + QByteArray::number(size));
        const QByteArray changed
            = exchange("GET /media/tip/thumb.png HTTP/1.1", "Range: bytes=0-9\r\nIf-Range: \"other\"\r\n");
        QVERIFY(changed.startsWith("HTTP/1.1 200"));
        QCOMPARE(headerValue(changed, "Content-Length").toLongLong(), size);

        // A range starting at the file's size names no byte in it, so the answer is 416 with the
        // unsatisfied form of Content-Range.
        const QByteArray past = exchange(
            "GET /media/tip/thumb.png HTTP/1.1", "Range: bytes=" + QByteArray::number(size) + "-\r\n");
        QVERIFY2(past.startsWith("HTTP/1.1 416"), past.left(200).constData());
        QCOMPARE(headerValue(past, "Content-Range"), "bytes */" + QByteArray::number(size));
    }

    void silentReadersHoldNoThread()
    {
        const double before = residentMb();
        // More than any pool of request threads would have, each asking for the big file and
        // reading none of it.
        std::vector<std::unique_ptr<RawConnection>> silent;
        for (int i = 0; i < 150; ++i) {
            silent.push_back(std::make_unique<RawConnection>(port()));
            // Keeps each client's receive buffer small, so little of each reply can sit unread on
            // the client side.
            silent.back()->shrinkReceiveBuffer();
            QVERIFY(silent.back()->send(
                QByteArrayLiteral("GET /media/course/1.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")));
        }
        // These requests must be answered while all 150 silent connections are still open and
        // holding their replies.
        QCOMPARE(api().post(QStringLiteral("/api/user"), {}, m_token).code(), 10000);
        QCOMPARE(api().fetch(QStringLiteral("/")).status, 200);
        const ApiCaller::Reply range = api().fetch(
            QString::fromLatin1(kBigPath), {{QStringLiteral("Range"), QStringLiteral("bytes=5-12")}});
        QCOMPARE(range.status, 206);
        QCOMPARE(range.body, bigSlice(5, 8));
        // A copy of the 64 MB file for even one of the 150 readers would pass this bound.
        QVERIFY2(residentMb() - before < 48,
            qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(before).arg(residentMb())));
    }

    void encodedBodiesAreRefusedUninflated_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::newRow("deflate") << QByteArray("deflate");
        QTest::newRow("gzip") << QByteArray("gzip");
        QTest::newRow("upper case") << QByteArray("GZIP");
    }
    void encodedBodiesAreRefusedUninflated()
    {
        QFETCH(QByteArray, encoding);
        // 64 MB of JSON white space packed into some 64 KB (zlib's stream; a gzip stream would
        // only differ in its header and trailer, which the service never gets to).
        const QByteArray bomb = qCompress(QByteArray(64 * 1024 * 1024, ' '), 9).mid(4);
        // qCompress puts a 4-byte length ahead of the zlib stream, which mid(4) removed above;
        // this check keeps the upload small next to what it would inflate to.
        QVERIFY(bomb.size() < 4 * 1024 * 1024);
        const double before = residentMb();
        RawConnection connection(port());
        QVERIFY(connection.send("POST /api/touristLogin HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/json\r\nContent-Encoding: "
            + encoding + "\r\nContent-Length: " + QByteArray::number(bomb.size()) + "\r\n\r\n"));
        // Its result is not checked, because the service may answer and close before the whole
        // body is sent.
        connection.send(bomb);
        bool closed = false;
        const QByteArray reply = connection.readUntilClosed(10000, &closed);
        QVERIFY2(reply.startsWith("HTTP/1.1 415"), reply.left(200).constData());
        // The service must also close the connection rather than wait for the rest of a body it
        // refuses.
        QVERIFY(closed);
        QVERIFY2(residentMb() - before < 16,
            qPrintable(QStringLiteral("%1 MB -> %2 MB").arg(before).arg(residentMb())));
        // A plain login afterwards shows the refused body left the service working.
        QVERIFY(!api().guestToken(QStringLiteral("after-") + QString::fromLatin1(encoding)).isEmpty());
    }

    void longPollsAndStreamsBlockNoOne()
    {
        const QString qcode
            = api().post(QStringLiteral("/api/getOffWxQr")).data().toObject().value("qcode").toString();
        QVERIFY(!qcode.isEmpty());
        const QByteArray poll = QJsonDocument(QJsonObject{{"qcode", qcode}}).toJson(QJsonDocument::Compact);
        const QByteArray stream = QJsonDocument(
            QJsonObject{{"layout_id", "11"}, {"topic", "会说话的玉佩"}, {"tone", "奇幻"}, {"details", ""},
                {"stream", 1}}).toJson(QJsonDocument::Compact);
        auto post = [this](const QByteArray &path, const QByteArray &body) {
            auto connection = std::make_unique<RawConnection>(port());
            connection->send("POST " + path
                + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: " + m_token.toUtf8()
                + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                + QByteArray::number(body.size()) + "\r\n\r\n" + body);
            return connection;
        };
        std::vector<std::unique_ptr<RawConnection>> polls;
        std::vector<std::unique_ptr<RawConnection>> streams;
        // Sixty held polls and three hundred streams are all opened before anything is read, so
        // they run against the service together.
        for (int i = 0; i < 60; ++i)
            polls.push_back(post("/api/loginByQrOff", poll));
        for (int i = 0; i < 300; ++i)
            streams.push_back(post("/api/layout/send", stream));
        // A plain call must be answered while all of these are open.
        QCOMPARE(api().post(QStringLiteral("/api/user"), {}, m_token).code(), 10000);
        // Every stream runs to its end at its own pace, side by side.
        for (auto &connection : streams) {
            // Streams are read one after another, each with its own time limit, so this passes
            // only if the others kept running while earlier ones were read.
            const QByteArray reply = connection->readUntilClosed(30000);
            QVERIFY2(reply.contains("[DONE]"), reply.left(300).constData());
        }
        // Scanning the code ends the held polls.
        QCOMPARE(api().fetch(QStringLiteral("/dev/qr/%1").arg(qcode)).status, 200);
        // The polls stay held through all the streams and are released only by the scan just
        // above.
        for (auto &connection : polls) {
            const QByteArray reply = connection->readUntilClosed(10000);
            QVERIFY2(reply.contains("\"qr_status\":1"), reply.constData());
        }
    }

    void everyPathAnswersOnlyToTheServicesNames_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("developer page, loopback") << QByteArray("/dev/") << QByteArray("127.0.0.1") << 200;
        // The port in the Host header does not matter; a loopback name with any port is accepted.
        QTest::newRow("developer page, localhost") << QByteArray("/dev/") << QByteArray("localhost:1") << 200;
        QTest::newRow("developer page, IPv6 loopback") << QByteArray("/dev/") << QByteArray("[::1]:8") << 200;
        QTest::newRow("developer page, another name")
            << QByteArray("/dev/") << QByteArray("evil.example") << 421;
        // An empty host sends no Host line at all (see the request built below), which gets 400
        // rather than 421.
        QTest::newRow("developer page, no name") << QByteArray("/dev/") << QByteArray() << 400;
        QTest::newRow("a QR approval, another name")
            << QByteArray("/dev/qr/00000000000000000000000000000000") << QByteArray("evil.example") << 421;
        QTest::newRow("a work's video, another name")
            << QByteArray("/media/work/1.mp4") << QByteArray("rebound.example:80") << 421;
        QTest::newRow("a catalogue picture, another name")
            << QByteArray("/media/tip/thumb.png") << QByteArray("rebound.example") << 421;
        QTest::newRow("the API, another name")
            << QByteArray("/api/userAgreement") << QByteArray("rebound.example") << 421;
    }
    void everyPathAnswersOnlyToTheServicesNames()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        RawConnection connection(port());
        QVERIFY(connection.send("GET " + path + " HTTP/1.1\r\n"
            + (host.isEmpty() ? QByteArray() : "Host: " + host + "\r\n") + "Connection: close\r\n\r\n"));
        const QByteArray reply = connection.readUntilClosed(10000);
        QVERIFY2(reply.startsWith("HTTP/1.1 " + QByteArray::number(status)), reply.left(200).constData());
    }

    void onDemandMediaRunAtMostOneToolPerCore()
    {
        const QJsonArray voices = api()
                                      .post(QStringLiteral("/api/video/config"), {}, m_token)
                                      .data()
                                      .toObject()
                                      .value("commentators")
                                      .toArray();
        QVERIFY(!voices.isEmpty());
        std::vector<std::future<ApiCaller::Reply>> samples;
        for (int i = 0; i < 30; ++i) {
            const qint64 voice = voices.at(i % voices.size()).toObject().value("commentator_id").toInteger();
            // Each request names a different sample: with four voices, requests 0 to 3 ask for s5,
            // 4 to 7 for s6 and so on, so none can be served from another's result.
            const QString path
                = QStringLiteral("/media/voice/c%1-s%2.mp3").arg(voice).arg(5 + i / voices.size());
            samples.push_back(std::async(std::launch::async, [this, path] { return api().fetch(path); }));
        }
        qsizetype most = 0;
        while (std::any_of(samples.begin(), samples.end(), [](auto &sample) {
            return sample.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready;
        })) {
            // Counts the service's child processes every 5 ms while any sample is outstanding,
            // keeping the largest count seen.
            most = std::max(most, childrenOf(m_server.processId()).size());
            QThread::msleep(5);
        }
        for (auto &sample : samples) {
            const ApiCaller::Reply reply = sample.get();
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.contentType, QByteArray("audio/mpeg"));
        }
        QVERIFY(most >= 1);
        // At least one tool must have been seen, and never more at once than there are cores, with
        // one as the lowest allowed ceiling.
        QVERIFY2(most <= std::max(1, QThread::idealThreadCount()), qPrintable(QString::number(most)));
    }

    void toolsEndWithTheService_data()
    {
        QTest::addColumn<bool>("killed");
        QTest::newRow("stopped") << false;
        QTest::newRow("killed") << true;
    }
    void toolsEndWithTheService()
    {
        QFETCH(bool, killed);
        // Uses a launcher of its own, so stopping or killing it leaves the shared service up for
        // the other tests.
        ServerLauncher server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const qint64 pid = server.processId();
        // A tutorial video nobody has asked for yet: ffmpeg makes it for a few seconds.
        auto video = std::async(std::launch::async,
            [url = server.url()] { return ApiCaller(url).fetch(QStringLiteral("/media/course/2.mp4")); });
        QList<qint64> tools;
        // Waits up to 15 s for the first child process to appear, which shows that making the
        // video has started.
        QDeadlineTimer deadline(15000);
        while (tools.isEmpty() && !deadline.hasExpired()) {
            tools = childrenOf(pid);
            QThread::msleep(10);
        }
        QVERIFY(!tools.isEmpty());
        // Both ways of ending the service, an orderly stop and a kill, must take its tools with
        // it.
        if (killed) {
            server.kill();
        } else {
            QVERIFY(server.stop());
        }
        // Ended at once, not when their work is done a few seconds later.
        for (qint64 tool : tools)
            QTRY_VERIFY_WITH_TIMEOUT(!isRunningProcess(tool), 1500);
        // Waits for the fetch thread to return before the local launcher goes out of scope.
        video.wait();
    }
};

// Runs the tests under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(ServiceEngineTest)
#include "ServiceEngineTest.moc"
