#include "ApiCaller.h"
#include "Artist.h"
#include "MediaFile.h"
#include "RawConnection.h"
#include "ServerLauncher.h"

#include <QDir>
#include <QJsonObject>
#include <QProcess>
#include <QThread>
#include <QtTest>

#include <httplib.h>

#include <chrono>
#include <future>
#include <thread>

// What the service refuses and how far it lets one client go: byte ranges, body sizes whatever
// their framing, requests that arrive slowly or never, held QR polls, the accept queue, media
// names of no kind, and the address inside cached QR pictures.
class ServiceLimitsTest : public QObject
{
    Q_OBJECT

    using Connection = RawConnection;

    ServerLauncher m_server{{QStringLiteral("--poll-hold"), QStringLiteral("50")}};
    QString m_token;

    ApiCaller api() const { return ApiCaller(m_server.url()); }
    int port() const { return m_server.url().port(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        m_token = api().guestToken(QStringLiteral("limits-user"));
        QVERIFY(!m_token.isEmpty());
    }

    void rangesNeverMakeMoreThanTheFile_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("length"); // -1: to the end of the file
        QStringList many;
        for (int i = 0; i < 2000; ++i)
            many << QStringLiteral("0-");
        QTest::newRow("two thousand whole ranges")
            << "bytes=" + many.join(QLatin1Char(',')) << 200 << 0 << -1;
        QTest::newRow("overlapping ranges") << "bytes=0-10,5-20" << 200 << 0 << -1;
        QTest::newRow("two ranges apart") << "bytes=0-1,100-101" << 200 << 0 << -1;
        QTest::newRow("one range") << "bytes=10-19" << 206 << 10 << 10;
        QTest::newRow("one range past the end") << "bytes=0-99999999" << 206 << 0 << -1;
        QTest::newRow("the last bytes") << "bytes=-16" << 206 << -16 << 16;
    }
    void rangesNeverMakeMoreThanTheFile()
    {
        QFETCH(QString, range);
        QFETCH(int, status);
        QFETCH(int, first);
        QFETCH(int, length);
        const QString path = QStringLiteral("/media/tip/thumb.png");
        const ApiCaller::Reply whole = api().fetch(path);
        QCOMPARE(whole.status, 200);
        const ApiCaller::Reply reply = api().fetch(path, {{QStringLiteral("Range"), range}});
        QCOMPARE(reply.status, status);
        const qsizetype start = first < 0 ? whole.body.size() + first : first;
        const QByteArray part = whole.body.mid(start, length);
        QCOMPARE(reply.body, part);
        QCOMPARE(reply.contentType, QByteArray("image/png"));
        if (status == 206)
            QCOMPARE(reply.contentRange,
                QStringLiteral("bytes %1-%2/%3")
                    .arg(start)
                    .arg(start + part.size() - 1)
                    .arg(whole.body.size())
                    .toLatin1());
        else
            QVERIFY(reply.contentRange.isEmpty());
    }

    void aChunkedBodyIsNotReadPastTheLimit()
    {
        Connection connection(port());
        QVERIFY(connection.isConnected());
        QVERIFY(connection.send(QByteArrayLiteral("POST /api/feedback HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                  "Authorization: ")
            + m_token.toUtf8()
            + QByteArrayLiteral("\r\nContent-Type: application/json\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n")));
        // 64 MB offered in 64 KB chunks; the service stops reading a little past the limit.
        const QByteArray chunk = QByteArrayLiteral("10000\r\n") + QByteArray(0x10000, ' ') + "\r\n";
        qint64 sent = 0;
        while (sent < 64 * 1024 * 1024 && connection.send(chunk))
            sent += 0x10000;
        // What the socket buffers take in, besides; far from all of it.
        QVERIFY2(sent < 32 * 1024 * 1024, qPrintable(QString::number(sent)));
        const QByteArray reply = connection.readUntilClosed(10000);
        QVERIFY2(reply.startsWith("HTTP/1.1 413"), reply.left(200).constData());
    }

    void aLengthOverTheLimitIsRefusedBeforeItsBody_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("just over the limit") << QByteArray("32769");
        QTest::newRow("a terabyte") << QByteArray("1000000000000");
    }
    void aLengthOverTheLimitIsRefusedBeforeItsBody()
    {
        QFETCH(QByteArray, length);
        Connection connection(port());
        QVERIFY(connection.send("POST /api/feedback HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/json\r\nContent-Length: "
            + length + "\r\n\r\n{"));
        // The body never comes; the answer does, long before the library's 30 s read timeout.
        bool closed = false;
        const QByteArray reply = connection.readUntilClosed(8000, &closed);
        QVERIFY2(reply.startsWith("HTTP/1.1 413"), reply.left(200).constData());
        QVERIFY(closed);
    }

    void aRequestThatComesTooSlowlyIsCutOff()
    {
        Connection connection(port());
        QVERIFY(connection.send("GET /api/userAgreement HTTP/1.1\r\n"));
        // One header line a second, for longer than a request may take to arrive.
        bool closed = false;
        QByteArray reply;
        for (int i = 0; i < 25 && !closed; ++i) {
            if (!connection.send(QStringLiteral("X-Slow-%1: 1\r\n").arg(i).toLatin1())) {
                // The service answered and closed between two lines: the answer is still there.
                reply += connection.readUntilClosed(1000, &closed);
                break;
            }
            reply += connection.readUntilClosed(1000, &closed);
        }
        QVERIFY2(closed || reply.startsWith("HTTP/1.1 408"), reply.constData());
        QVERIFY2(reply.startsWith("HTTP/1.1 408"), reply.constData());
    }

    void aBodyStoppedShortPastTheDeadlineIsCutOff()
    {
        // Many bodies pouring in as the request's deadline (10 s) passes, whichever read each is
        // in, then stopping one byte short: the deadline ends every one of them.
        constexpr int kConnections = 100; // within the budget for bodies in flight
        constexpr int kSenders = 4;
        constexpr int kLength = 256 * 1024; // a submission's limit
        std::vector<std::unique_ptr<Connection>> connections;
        for (int i = 0; i < kConnections; ++i) {
            connections.push_back(std::make_unique<Connection>(port()));
            QVERIFY(connections.back()->send("POST /api/video/worksSubmit HTTP/1.1\r\nHost: "
                                             "127.0.0.1\r\nContent-Type: application/json\r\n"
                                             "Authorization: "
                + m_token.toUtf8() + "\r\nContent-Length: " + QByteArray::number(kLength) + "\r\n\r\n"));
        }
        const auto start = std::chrono::steady_clock::now();
        // From just before the deadline to just after it, as fast as they go: a read that never
        // waits for data is never waiting when the deadline comes, so cancelling it finds nothing.
        std::this_thread::sleep_until(start + std::chrono::milliseconds(9900));
        std::vector<std::thread> senders;
        for (int first = 0; first < kSenders; ++first) {
            senders.emplace_back([&connections, first, start] {
                const QByteArray piece(64 * 1024, ' ');
                std::vector<int> sent(connections.size(), 0);
                while (std::chrono::steady_clock::now() < start + std::chrono::milliseconds(10600)) {
                    for (size_t i = size_t(first); i < connections.size(); i += kSenders) {
                        const int n = std::min<int>(int(piece.size()), kLength - 1 - sent[i]);
                        // A send fails once the service has closed the connection; part of it may
                        // have gone, so that connection gets no more.
                        if (n > 0)
                            sent[i] = connections[i]->send(piece.left(n)) ? sent[i] + n : kLength;
                    }
                }
            });
        }
        for (std::thread &sender : senders)
            sender.join();
        // The stream's own deadline is a second past the request's.
        const QDeadlineTimer allClosed(4000);
        int open = 0;
        for (const auto &connection : connections) {
            bool closed = false;
            const QByteArray reply = connection->readUntilClosed(int(allClosed.remainingTime()), &closed);
            QVERIFY2(reply.isEmpty() || reply.startsWith("HTTP/1.1 408"), reply.left(200).constData());
            open += closed ? 0 : 1;
        }
        QCOMPARE(open, 0);
    }

    void aBodyWithoutASessionIsNotRead_data()
    {
        QTest::addColumn<QByteArray>("authorization");
        QTest::newRow("no token") << QByteArray();
        QTest::newRow("an unknown token") << QByteArray("Authorization: 0123456789abcdef\r\n");
    }
    void aBodyWithoutASessionIsNotRead()
    {
        QFETCH(QByteArray, authorization);
        Connection connection(port());
        // The head alone: the refusal must not wait for a body that is not coming.
        QVERIFY(connection.send("POST /api/feedback HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                "application/json\r\n"
            + authorization + "Content-Length: 30000\r\n\r\n{"));
        bool closed = false;
        const QByteArray reply = connection.readUntilClosed(3000, &closed);
        QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.left(200).constData());
        QVERIFY2(reply.contains("\"code\":40001"), reply.constData());
        QVERIFY(closed);
    }

    void theConnectionCapAnswersBeforeItCloses()
    {
        ServerLauncher capped({QStringLiteral("--max-connections"), QStringLiteral("2")});
        QVERIFY2(capped.start(), qPrintable(capped.errorString()));
        const int cappedPort = capped.url().port();
        Connection first(cappedPort);
        Connection second(cappedPort);
        QVERIFY(first.send("GET /api/userAgreement HTTP/1.1\r\n"));
        QVERIFY(second.send("GET /api/userAgreement HTTP/1.1\r\n"));
        QThread::msleep(200);
        // Head and body apart, as many clients send them: the body arrives after the 503.
        Connection third(cappedPort);
        QVERIFY(third.send("POST /api/feedback HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                           "application/json\r\nContent-Length: 20000\r\n\r\n"));
        QThread::msleep(300);
        QVERIFY(third.send(QByteArray(20000, ' ')));
        bool closed = false;
        const QByteArray reply = third.readUntilClosed(5000, &closed);
        QVERIFY2(reply.startsWith("HTTP/1.1 503"), reply.left(200).constData());
        QVERIFY(reply.contains("Retry-After: 1"));
        QVERIFY(closed);
    }

    void heldPollsAndSlowSendersLeaveRoomForOthers()
    {
        const QString qcode
            = api().post(QStringLiteral("/api/getOffWxQr")).data().toObject().value("qcode").toString();
        QVERIFY(!qcode.isEmpty());
        // Half of the 128 request threads may hold a poll; these are more.
        constexpr int kPolls = 70;
        constexpr int kHeld = 64;
        std::vector<std::future<ApiCaller::Reply>> polls;
        for (int i = 0; i < kPolls; ++i)
            polls.push_back(std::async(std::launch::async, [this, qcode] {
                return api().post(QStringLiteral("/api/loginByQrOff"), {{"qcode", qcode}});
            }));
        std::vector<std::unique_ptr<Connection>> slow;
        for (int i = 0; i < 40; ++i) {
            slow.push_back(std::make_unique<Connection>(port()));
            QVERIFY(slow.back()->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
        }
        auto takeAnswered = [&] {
            std::vector<ApiCaller::Reply> replies;
            for (auto it = polls.begin(); it != polls.end();) {
                if (it->wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
                    replies.push_back(it->get());
                    it = polls.erase(it);
                } else {
                    ++it;
                }
            }
            return replies;
        };
        std::vector<ApiCaller::Reply> answered;
        QDeadlineTimer deadline(20000);
        while (answered.size() < size_t(kPolls - kHeld) && !deadline.hasExpired()) {
            for (ApiCaller::Reply &reply : takeAnswered())
                answered.push_back(std::move(reply));
            QTest::qWait(50);
        }
        // The polls beyond the limit were told the code's status as it is.
        QCOMPARE(int(answered.size()), kPolls - kHeld);
        for (const ApiCaller::Reply &reply : answered) {
            QCOMPARE(reply.code(), 10000);
            QCOMPARE(reply.data().toObject().value("qr_status").toInt(), 0);
        }
        // Everyone else is still served while those polls and the slow senders are held.
        QCOMPARE(api().post(QStringLiteral("/api/user"), {}, m_token).code(), 10000);
        QCOMPARE(api().fetch(QStringLiteral("/")).status, 200);
        QVERIFY(takeAnswered().empty());

        // Scanning the code ends the held polls with its new status.
        QCOMPARE(api().fetch(QStringLiteral("/dev/qr/%1").arg(qcode)).status, 200);
        for (auto &poll : polls) {
            const ApiCaller::Reply reply = poll.get();
            QCOMPARE(reply.code(), 10000);
            QCOMPARE(reply.data().toObject().value("qr_status").toInt(), 1);
        }
    }

    void theAcceptQueueIsLong()
    {
        QProcess ss;
        ss.start(QStringLiteral("ss"), {QStringLiteral("-Hltn"), QStringLiteral("sport = :%1").arg(port())});
        if (!ss.waitForStarted(5000))
            QSKIP("ss (iproute2) is not installed");
        QVERIFY(ss.waitForFinished(5000));
        // For a listening socket, ss shows the accept queue's length as Send-Q.
        const QStringList columns
            = QString::fromLatin1(ss.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY(columns.size() >= 3);
        QVERIFY2(columns.at(2).toInt() >= 128, qPrintable(columns.join(QLatin1Char(' '))));
    }

    void mediaNamesOfNoKindCreateNoFolder_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("unknown") << "nothing";
        QTest::newRow("near a kind") << "styles";
        QTest::newRow("upper case") << "Style";
    }
    void mediaNamesOfNoKindCreateNoFolder()
    {
        QFETCH(QString, kind);
        QCOMPARE(api().fetch(QStringLiteral("/media/%1/x.png").arg(kind)).status, 404);
        QVERIFY(!QDir(m_server.dataDir() + QStringLiteral("/media/") + kind).exists());
    }

    void qrPicturesLeadToTheServiceWhateverTheHost()
    {
        // Another of the service's own names (a page elsewhere gets nothing at all).
        const QMap<QString, QString> otherName{{QStringLiteral("Host"), QStringLiteral("localhost:1")}};
        const QString own = m_server.address();
        // The first asker names the service otherwise; the kept picture still leads here.
        const ApiCaller::Reply tip = api().fetch(QStringLiteral("/media/tip/qrcode.png"), otherName);
        QCOMPARE(tip.status, 200);
        QCOMPARE(tip.body, MediaFile::png(Artist::qrCode((own + QLatin1Char('/')).toUtf8(), 330)));
        QCOMPARE(api().fetch(QStringLiteral("/media/tip/qrcode.png")).body, tip.body);

        const QString qcode
            = api().post(QStringLiteral("/api/getOffWxQr")).data().toObject().value("qcode").toString();
        const ApiCaller::Reply signIn = api().fetch(QStringLiteral("/media/qr/%1.png").arg(qcode), otherName);
        QCOMPARE(signIn.status, 200);
        QCOMPARE(signIn.body,
            MediaFile::png(Artist::qrCode(QStringLiteral("%1/dev/qr/%2").arg(own, qcode).toUtf8(), 400)));
    }
};

QTEST_MAIN(ServiceLimitsTest)
#include "ServiceLimitsTest.moc"
