/*
 * Starts one server in owner mode and checks what it lets through: raw HTTP requests written to
 * sockets, and ApiCaller calls, show that every kind of path needs the right Host header and the
 * owner key, and that a POST without a JSON content type is refused before it acts. The tests also
 * check that the server can prove it holds the key without sending it, and that phone codes reach
 * only the owner's message box. The shared server in m_server is started once in initTestCase, and
 * every owned test reads its port and key from it, so initTestCase must succeed first. Two tests
 * start processes of their own: a second server on the same data folder, and a server whose life
 * follows a parent process and an attached process. main runs this class and then a class with a
 * server started without arguments, and adds up their failures.
 */
#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>

namespace {

// One request as raw bytes over a socket of its own; the status of the answer, 0 for none.
int statusOf(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // 0 stands for no answer. Callers that compare against a real status then fail, and the key
    // test rejects 0 explicitly.
    if (!socket.waitForConnected(5000))
        return 0;
    socket.write(request);
    QByteArray reply;
    // Reads until the status line is complete, that is, until a CRLF has arrived. A 5 s wait with
    // no data ends the loop with whatever came, possibly nothing.
    while (!reply.contains("\r\n") && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    // The status is the second space-separated word of the first line: "HTTP/1.1 403 Forbidden"
    // gives 403. A reply without CRLF is used whole, and a missing or non-numeric word gives 0.
    const QList<QByteArray> line = reply.left(reply.indexOf("\r\n")).split(' ');
    return line.size() >= 2 ? line.at(1).toInt() : 0;
}

QByteArray requestWith(const QByteArray &method, const QByteArray &path, const QByteArray &headers,
    const QByteArray &body = QByteArrayLiteral("{}"))
{
    // The caller's headers come first, each already ending in CRLF, so a request can carry a
    // wrong, doubled or absent Host. Connection: close follows them.
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\n" + headers + "Connection: close\r\n";
    // Only POST carries a body: the default "{}" gives Content-Length: 2. A GET just ends the
    // header block with the blank line.
    if (method == "POST")
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    else
        request += "\r\n";
    return request;
}

// Every kind of path the service has: the API, media, the developer page and its forms, the
// agreement pages, the owner's own paths and a path that does not exist.
const QList<std::pair<QByteArray, QByteArray>> everyPath{
    {"POST", "/api/user"},
    {"POST", "/api/touristLogin"},
    {"GET", "/api/getOffWxQr"},
    {"POST", "/api/user/delete"},
    {"GET", "/media/course/1.mp4"},
    {"GET", "/media/work/1/video.mp4"},
    {"GET", "/dev/"},
    {"POST", "/dev/wechat-code"},
    {"GET", "/api/userAgreement"},
    {"GET", "/local/messages"},
    {"POST", "/local/attach"},
    {"GET", "/nothing-here"},
};

} // namespace

// The service that a client starts belongs to the user who started it: nobody else on this
// computer, and no web page, gets anything from it.
class OwnerAccessTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every owned test; port(), ownHost(), keyHeader()
    // and owner() all read it.
    std::unique_ptr<ServerLauncher> m_server;
    // The owner key taken from the launcher after start. Tests send it whole, cut short, or
    // replace it with a wrong value.
    QByteArray m_key;

    quint16 port() const { return quint16(m_server->url().port()); }
    QByteArray ownHost() const { return "Host: 127.0.0.1:" + QByteArray::number(port()) + "\r\n"; }
    QByteArray keyHeader() const { return "X-Qirvo-Owner: " + m_key + "\r\n"; }
    // An API client that sends the owner key with each call, for steps that must get past the
    // owner check.
    ApiCaller owner() const { return ApiCaller(m_server->url(), m_key); }

private slots:
    void initTestCase()
    {
        // No extra arguments, in owner mode; the key and host checks below depend on that mode.
        m_server = std::make_unique<ServerLauncher>(QStringList(), ServerLauncher::Answers::Owner);
        QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        m_key = m_server->ownerKey();
        QVERIFY(m_key.size() >= 32);
        // Made for this user alone.
        QCOMPARE(QFile::permissions(QDir(m_server->dataDir()).filePath(QStringLiteral("owner.key")))
                & (QFile::ReadGroup | QFile::ReadOther),
            QFile::Permissions());
    }

    void everyPathWantsTheKey()
    {
        // For each path, with the right Host, a missing key, a wrong key and a truncated key must
        // all get 403. Then the real key must get past both checks.
        for (const auto &[method, path] : everyPath) {
            const QByteArray json = "Content-Type: application/json\r\n";
            QCOMPARE(statusOf(port(), requestWith(method, path, ownHost() + json)), 403);
            QCOMPARE(
                statusOf(port(), requestWith(method, path, ownHost() + json + "X-Qirvo-Owner: wrong\r\n")),
                403);
            // The key with its last byte removed: a prefix of the real key is refused like any
            // wrong key.
            QCOMPARE(statusOf(port(),
                         requestWith(
                             method, path, ownHost() + json + "X-Qirvo-Owner: " + m_key.chopped(1) + "\r\n")),
                403);
            const int withKey = statusOf(port(), requestWith(method, path, ownHost() + json + keyHeader()));
            // Any status but 403 (key), 421 (host) or 0 (no answer) passes, because what each
            // path's own handler answers differs from path to path.
            QVERIFY2(withKey != 403 && withKey != 421 && withKey != 0,
                qPrintable(QStringLiteral("%1 %2: %3").arg(method, path).arg(withKey)));
        }
    }

    void everyPathWantsItsOwnHost_data()
    {
        // Each row pairs a Host header with the status every path must give for it, even though
        // the real key is sent.
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("another name (rebinding)") << QByteArray("Host: attacker.example:8787\r\n") << 421;
        QTest::newRow("a name that only starts like ours")
            << QByteArray("Host: 127.0.0.1.evil.example\r\n") << 421;
        QTest::newRow("user info") << QByteArray("Host: 127.0.0.1:1@evil.example\r\n") << 400;
        QTest::newRow("two hosts") << QByteArray("Host: 127.0.0.1\r\nHost: evil.example\r\n") << 400;
        QTest::newRow("none") << QByteArray() << 400;
    }
    void everyPathWantsItsOwnHost()
    {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        for (const auto &[method, path] : everyPath) {
            QCOMPARE(
                statusOf(port(),
                    requestWith(method, path, host + "Content-Type: application/json\r\n" + keyHeader())),
                status);
        }
    }

    void aPostThatIsNotJsonChangesNothing_data()
    {
        // No row has application/json; the empty row sends no Content-Type line at all.
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("text/plain") << QByteArray("Content-Type: text/plain\r\n");
        QTest::newRow("form") << QByteArray("Content-Type: application/x-www-form-urlencoded\r\n");
        QTest::newRow("multipart") << QByteArray("Content-Type: multipart/form-data; boundary=x\r\n");
        QTest::newRow("none") << QByteArray();
    }
    void aPostThatIsNotJsonChangesNothing()
    {
        QFETCH(QByteArray, contentType);
        const QString token = owner().guestToken(QStringLiteral("owner-keeps-account"));
        QVERIFY(!token.isEmpty());
        // Right host, right key and a valid token, so the 415 can only come from the content type.
        // The body is the default "{}".
        QCOMPARE(
            statusOf(port(),
                requestWith("POST", "/api/user/delete",
                    ownHost() + keyHeader() + contentType + "Authorization: " + token.toUtf8() + "\r\n")),
            415);
        // The account is still there.
        QCOMPARE(owner().post(QStringLiteral("/api/user"), {}, token).code(), 10000);
    }

    void provesItHoldsTheKeyWithoutIt()
    {
        // 32 'a' bytes as hex give "61" repeated, 64 characters; left(64) keeps them all, giving a
        // well-formed nonce.
        const QByteArray nonce = QByteArray(32, 'a').toHex().left(64);
        // Called without the owner key: any caller may ask for the proof, but only a holder of the
        // key can produce it.
        const ApiCaller::Reply reply = ApiCaller(m_server->url())
                                           .get(QStringLiteral("/local/owner"),
                                               {{QStringLiteral("nonce"), QString::fromLatin1(nonce)}});
        QCOMPARE(reply.status, 200);
        // The expected proof is HMAC-SHA256 in hex, keyed with the owner key, over a fixed prefix,
        // the nonce and the port joined by colons. A client holding the key can recompute it and
        // compare.
        const QByteArray expected = QMessageAuthenticationCode::hash(
            "qirvo-owner:" + nonce + ':' + QByteArray::number(port()), m_key, QCryptographicHash::Sha256)
                                        .toHex();
        QCOMPARE(reply.json.value(QStringLiteral("proof")).toString().toLatin1(), expected);
        // A malformed nonce such as "xyz" gets 400 instead of a proof.
        QCOMPARE(ApiCaller(m_server->url())
                     .get(QStringLiteral("/local/owner"), {{QStringLiteral("nonce"), QStringLiteral("xyz")}})
                     .status,
            400);
    }

    // With no SMS gateway the code goes to the owner's client alone: not to the console.
    void theSmsCodeReachesOnlyTheOwnersClient()
    {
        const QString token = owner().guestToken(QStringLiteral("owner-binds-phone"));
        const QString phone = QStringLiteral("13800138123");
        QCOMPARE(owner()
                     .post(QStringLiteral("/api/auth/sendSms"), {{QStringLiteral("phone"), phone}}, token)
                     .code(),
            10000);
        // The message box refuses a request that has the right host but no key.
        QCOMPARE(statusOf(port(), requestWith("GET", "/local/messages", ownHost())), 403);
        const QJsonArray messages
            = owner().get(QStringLiteral("/local/messages")).json.value(QStringLiteral("messages")).toArray();
        // Exactly one message, because no other test in this class sends a code.
        QCOMPARE(messages.size(), 1);
        const QString text = messages.at(0).toObject().value(QStringLiteral("text")).toString();
        // The code is the five digits after the fixed prefix. Those digits must not appear in the
        // launcher's console output.
        const QRegularExpressionMatch code
            = QRegularExpression(QStringLiteral("验证码 (\\d{5})")).match(text);
        QVERIFY2(code.hasMatch(), qPrintable(text));
        QVERIFY(!m_server->console().contains(code.captured(1)));
        // Taken once.
        QVERIFY(owner()
                    .get(QStringLiteral("/local/messages"))
                    .json.value(QStringLiteral("messages"))
                    .toArray()
                    .isEmpty());
        // Binding with the code read from the message succeeds, so the message held the live code.
        QCOMPARE(
            owner()
                .post(QStringLiteral("/api/user/bindPhone"),
                    {{QStringLiteral("phone"), phone}, {QStringLiteral("code"), code.captured(1)}}, token)
                .json.value(QStringLiteral("message"))
                .toString(),
            QStringLiteral("绑定成功"));
    }

    void aSecondServiceOnTheFolderRefusesToStart()
    {
        // A second server on the first server's data folder, with port 0. It must exit with an
        // error within 20 s, and its output must name the running process id and port.
        QProcess second;
        // Merged channels, so the refusal text is read whether it went to stdout or stderr.
        second.setProcessChannelMode(QProcess::MergedChannels);
        second.start(QStringLiteral(QIRVO_SERVER_BINARY),
            {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), m_server->dataDir()});
        QVERIFY(second.waitForFinished(20000));
        QVERIFY(second.exitCode() != 0);
        const QString said = QString::fromUtf8(second.readAll());
        QVERIFY2(said.contains(QStringLiteral("process %1").arg(m_server->processId()))
                && said.contains(QStringLiteral("port %1").arg(port())),
            qPrintable(said));
        // The first one goes on untouched.
        QCOMPARE(owner().get(QStringLiteral("/api/userAgreement")).status, 200);
    }

    // The service stops with the last of the clients that use it, not with the first.
    void keepsRunningWhileAnAttachedClientRuns()
    {
        // Two sleep processes that last 60 s: the starter is passed as parent, and the other is
        // attached later.
        QProcess starter;
        QProcess other;
        starter.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        other.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        QVERIFY(starter.waitForStarted() && other.waitForStarted());
        ServerLauncher server({QStringLiteral("--parent-pid"), QString::number(starter.processId())},
            ServerLauncher::Answers::Owner);
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ApiCaller caller(server.url(), server.ownerKey());
        // Attaching the other process must succeed, and attaching pid 0 must be refused with 409.
        QCOMPARE(
            caller.post(QStringLiteral("/local/attach"), {{QStringLiteral("pid"), other.processId()}}).status,
            200);
        QCOMPARE(caller.post(QStringLiteral("/local/attach"), {{QStringLiteral("pid"), 0}}).status, 409);

        // The starter dies first. After a one-second wait the server must still run, because the
        // attached process lives.
        starter.kill();
        starter.waitForFinished();
        QTest::qWait(1000);
        QVERIFY(server.isRunning());
        other.kill();
        other.waitForFinished();
        // Once the last attached process is gone the server must stop; QTRY polls for up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(!server.isRunning(), 10000);
    }
};

// Started by hand, without a key, the service is the developer's own, as before; its page still
// takes no form from a page elsewhere.
class HandStartedServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void developerFormsOnlyFromItsOwnPage()
    {
        ServerLauncher server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ApiCaller caller(server.url());
        // No owner key is sent, yet the page answers 200.
        QCOMPARE(caller.get(QStringLiteral("/api/userAgreement")).status, 200);
        QCOMPARE(caller
                     .postForm(QStringLiteral("/dev/wechat-code"),
                         {{QStringLiteral("nickname"), QStringLiteral("a")}})
                     .status,
            200);
        // The same form sent with a foreign origin (the third argument) gets 415.
        QCOMPARE(caller
                     .postForm(QStringLiteral("/dev/wechat-code"),
                         {{QStringLiteral("nickname"), QStringLiteral("a")}},
                         QStringLiteral("http://attacker.example"))
                     .status,
            415);
        // A raw keyless POST to the API with text/plain also gets 415, so the JSON rule holds
        // without a key.
        QCOMPARE(statusOf(quint16(server.url().port()),
                     requestWith("POST", "/api/touristLogin",
                         "Host: 127.0.0.1\r\nContent-Type: text/plain\r\n", R"({"tourist_id":"x"})")),
            415);
    }
};

// Runs both classes itself instead of QTEST_MAIN and returns the sum of their failure counts.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int failed = 0;
    {
        // Scoped, so the owned test and its launcher are destroyed before the hand-started test
        // begins.
        OwnerAccessTest owned;
        failed += QTest::qExec(&owned, argc, argv);
    }
    HandStartedServiceTest byHand;
    failed += QTest::qExec(&byHand, argc, argv);
    return failed;
}

#include "OwnerAccessTest.moc"
