/*
 * Drives a running server's sign-in endpoints over HTTP: QR-code sign-in through scan, approval,
 * cancel and expiry, guest and developer-page WeChat-code sign-in, input refusal, the session
 * check on account endpoints, and shutdown. Three launchers with different hold, lifetime and
 * auto-approve settings all start once in initTestCase, and each test picks the one whose timing
 * it needs. The helpers newCode and poll wrap the two QR calls that most tests chain: get a code,
 * then poll it while the server holds or answers. A successful reply carries code 10000, and
 * refusals still come back as HTTP 200 with their own code and a message.
 */
#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QtTest>

#include <future>

// QR sign-in, guest and WeChat-code sign-in, and the session every other endpoint needs.
class SignInApiTest : public QObject
{
    Q_OBJECT

private:
    // Polls on this server are held for 20 s, so a quick answer can only come from a decision on
    // the code.
    ServerLauncher m_server{{QStringLiteral("--poll-hold"), QStringLiteral("20")}};
    // Polls here are held 1 s and codes have a lifetime of 3, so undecided statuses and expiry
    // show up within a few polls.
    ServerLauncher m_shortServer{{QStringLiteral("--poll-hold"), QStringLiteral("1"),
        QStringLiteral("--qr-lifetime"), QStringLiteral("3")}};
    // This server approves a code by itself after 1, with no page visit, so no phone or nickname
    // is ever given.
    ServerLauncher m_autoServer{{QStringLiteral("--approve-after"), QStringLiteral("1")}};

    // Returns an empty string if the reply has no "qcode", which makes later calls on that code
    // fail rather than crash.
    static QString newCode(const ApiCaller &api)
    {
        return api.post(QStringLiteral("/api/getOffWxQr"))
            .data()
            .toObject()
            .value(QStringLiteral("qcode"))
            .toString();
    }
    // third_login_type is sent as the string "1", not a number.
    static ApiCaller::Reply poll(const ApiCaller &api, const QString &qcode)
    {
        return api.post(QStringLiteral("/api/loginByQrOff"),
            {{QStringLiteral("qcode"), qcode}, {QStringLiteral("third_login_type"), QStringLiteral("1")}});
    }

private slots:
    // A failure here stops the whole test case, and the launcher's own error text is shown.
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        QVERIFY2(m_shortServer.start(), qPrintable(m_shortServer.errorString()));
        QVERIFY2(m_autoServer.start(), qPrintable(m_autoServer.errorString()));
    }

    void qrCodeComesWithAPicture()
    {
        const ApiCaller api(m_server.url());
        const ApiCaller::Reply reply = api.post(QStringLiteral("/api/getOffWxQr"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), 10000);
        const QJsonObject data = reply.data().toObject();
        QVERIFY(data.value(QStringLiteral("qcode")).isString());
        // The picture URL has to point at the loopback host, and only its path is fetched again
        // through the same caller.
        const QUrl picture(data.value(QStringLiteral("qr_img_url")).toString());
        QCOMPARE(picture.host(), QStringLiteral("127.0.0.1"));
        const ApiCaller::Reply png = api.fetch(picture.path());
        QCOMPARE(png.status, 200);
        QCOMPARE(png.contentType, QByteArray("image/png"));
        const QImage image = QImage::fromData(png.body, "PNG");
        QVERIFY(!image.isNull());
        QCOMPARE(image.width(), image.height());
    }

    void scanThenApprovalWakesTheHeldPoll()
    {
        const ApiCaller api(m_server.url());
        const QString qcode = newCode(api);
        // Opening the code's page is the scan.
        QCOMPARE(api.fetch(QStringLiteral("/dev/qr/") + qcode).status, 200);

        QElapsedTimer held;
        held.start();
        // The poll runs on another thread so this one can approve the code while the poll is still
        // held.
        auto approvedPoll = std::async(std::launch::async, [&] { return poll(api, qcode); });
        // A scanned code has no answer yet: the poll is held rather than answered.
        QCOMPARE(approvedPoll.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
        // A 303 is expected because the approval form redirects instead of answering with a page.
        const ApiCaller::Reply page = api.postForm(QStringLiteral("/dev/qr/%1/approve").arg(qcode),
            {{QStringLiteral("nickname"), QStringLiteral("小测")}});
        QCOMPARE(page.status, 303);
        const ApiCaller::Reply approved = approvedPoll.get();
        // The hold is 20 s: an answer long before that came from the approval, not the hold.
        QVERIFY(held.elapsed() < 10000);
        QCOMPARE(approved.code(), 10000);
        QCOMPARE(approved.data().toObject().value(QStringLiteral("qr_status")).toInt(), 2);
        const QString token = approved.json.value(QStringLiteral("token")).toString();
        // Only the token's length is checked, at least 32 characters. Its content is not.
        QVERIFY(token.size() >= 32);
        const QJsonObject user = approved.json.value(QStringLiteral("user")).toObject();
        QVERIFY(user.value(QStringLiteral("user_id")).isDouble());
        QCOMPARE(user.value(QStringLiteral("nickname")).toString(), QStringLiteral("小测"));
        // An approval from the page gives a nickname but no phone, so the phone comes back empty.
        QCOMPARE(user.value(QStringLiteral("phone")).toString(), QString());

        // The token has to open a session at once: /api/user must report the same user_id as the
        // approval did.
        const ApiCaller::Reply me = api.post(QStringLiteral("/api/user"), {}, token);
        QCOMPARE(me.code(), 10000);
        QCOMPARE(
            me.data().toObject().value(QStringLiteral("user_id")), user.value(QStringLiteral("user_id")));

        // The approval is handed out once.
        const ApiCaller::Reply again = poll(api, qcode);
        QVERIFY(again.code() != 10000);
        QVERIFY(!again.json.value(QStringLiteral("message")).toString().isEmpty());
        QVERIFY(!again.json.contains(QStringLiteral("token")));
    }

    void cancelOnThePageReportsStatusThree()
    {
        const ApiCaller api(m_server.url());
        const QString qcode = newCode(api);
        // The page is fetched first so that the cancel applies to a scanned code.
        api.fetch(QStringLiteral("/dev/qr/") + qcode);
        QCOMPARE(api.postForm(QStringLiteral("/dev/qr/%1/cancel").arg(qcode), {}).status, 303);
        const ApiCaller::Reply reply = poll(api, qcode);
        QCOMPARE(reply.code(), 10000);
        QCOMPARE(reply.data().toObject().value(QStringLiteral("qr_status")).toInt(), 3);
        // A cancelled code reports status 3 with code 10000, but carries no token.
        QVERIFY(!reply.json.contains(QStringLiteral("token")));
        // A decided code cannot be approved afterwards.
        QCOMPARE(api.postForm(QStringLiteral("/dev/qr/%1/approve").arg(qcode), {}).status, 409);
    }

    void heldPollEndsWithTheUndecidedStatus()
    {
        const ApiCaller api(m_shortServer.url());
        const QString qcode = newCode(api);
        // With the 1 s hold, an unscanned code's poll ends with status 0 instead of waiting for a
        // decision.
        const ApiCaller::Reply waiting = poll(api, qcode);
        QCOMPARE(waiting.code(), 10000);
        QCOMPARE(waiting.data().toObject().value(QStringLiteral("qr_status")).toInt(), 0);
        api.fetch(QStringLiteral("/dev/qr/") + qcode);
        // After the page fetch the same hold ends with status 1, scanned but not decided.
        const ApiCaller::Reply scanned = poll(api, qcode);
        QCOMPARE(scanned.code(), 10000);
        QCOMPARE(scanned.data().toObject().value(QStringLiteral("qr_status")).toInt(), 1);
    }

    void codeExpires()
    {
        const ApiCaller api(m_shortServer.url());
        const QString qcode = newCode(api);
        ApiCaller::Reply reply;
        // The loop stops at the first reply that is not 10000, and every reply before it must
        // still show 0. If all ten polls succeed, the check after the loop fails.
        for (int i = 0; i < 10; ++i) {
            reply = poll(api, qcode);
            if (reply.code() != 10000)
                break;
            QCOMPARE(reply.data().toObject().value(QStringLiteral("qr_status")).toInt(), 0);
        }
        QCOMPARE(reply.code(), 40005);
        QCOMPARE(reply.json.value(QStringLiteral("message")).toString(),
            QStringLiteral("二维码已过期，请重新获取"));
        // An expired code is treated as decided, so a late approval gets 409 as well.
        QCOMPARE(api.postForm(QStringLiteral("/dev/qr/%1/approve").arg(qcode), {}).status, 409);
    }

    void approveAfterSignsInWithoutAPhone()
    {
        const ApiCaller api(m_autoServer.url());
        const QString qcode = newCode(api);
        ApiCaller::Reply reply;
        // Up to five polls, stopping as soon as status 2 shows.
        for (int i = 0; i < 5; ++i) {
            reply = poll(api, qcode);
            if (reply.data().toObject().value(QStringLiteral("qr_status")).toInt() == 2)
                break;
        }
        QCOMPARE(reply.code(), 10000);
        QCOMPARE(reply.data().toObject().value(QStringLiteral("qr_status")).toInt(), 2);
        const QString token = reply.json.value(QStringLiteral("token")).toString();
        QCOMPARE(api.post(QStringLiteral("/api/user"), {}, token).code(), 10000);
    }

    void badCodesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << QByteArray("{}") << 40000;
        // A path-like value, a number, an array and broken JSON are all refused with 40000. Only a
        // well-formed 32-digit hex code the server never issued gets 40004.
        QTest::newRow("not hex") << QByteArray(R"({"qcode":"../../etc/passwd"})") << 40000;
        QTest::newRow("number") << QByteArray(R"({"qcode":12})") << 40000;
        QTest::newRow("unknown") << QByteArray(R"({"qcode":"0123456789abcdef0123456789abcdef"})") << 40004;
        QTest::newRow("not json") << QByteArray("{qcode:") << 40000;
        QTest::newRow("array") << QByteArray("[1,2]") << 40000;
    }
    void badCodesAreRefused()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        // postRaw is used so that malformed bodies reach the server exactly as written.
        const ApiCaller::Reply reply
            = ApiCaller(m_server.url()).postRaw(QStringLiteral("/api/loginByQrOff"), body);
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.code(), code);
        QVERIFY(!reply.json.value(QStringLiteral("message")).toString().isEmpty());
    }

    void guestSignInKeepsOneUserPerIdentity()
    {
        const ApiCaller api(m_server.url());
        // The same tourist_id must map to one user_id but get a fresh token on each sign-in. A
        // request with no tourist_id gets 40000.
        const ApiCaller::Reply first = api.post(QStringLiteral("/api/touristLogin"),
            {{QStringLiteral("tourist_id"), QStringLiteral("device-a")}});
        const ApiCaller::Reply second = api.post(QStringLiteral("/api/touristLogin"),
            {{QStringLiteral("tourist_id"), QStringLiteral("device-a")}});
        QCOMPARE(first.code(), 10000);
        QCOMPARE(first.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("user_id")),
            second.json.value(QStringLiteral("user")).toObject().value(QStringLiteral("user_id")));
        QVERIFY(first.json.value(QStringLiteral("token")) != second.json.value(QStringLiteral("token")));
        QCOMPARE(api.post(QStringLiteral("/api/touristLogin"), {}).code(), 40000);
    }

    void wechatCodeFromTheDeveloperPageSignsInOnce()
    {
        const ApiCaller api(m_server.url());
        // The nickname holds markup: the page must show it escaped, while the account keeps the
        // text exactly as given.
        const ApiCaller::Reply page = api.postForm(QStringLiteral("/dev/wechat-code"),
            {{QStringLiteral("nickname"), QStringLiteral("<b>阿明</b>")}});
        QCOMPARE(page.status, 200);
        QVERIFY(!page.body.contains("<b>阿明</b>"));
        // The code is taken from the page as 32 lowercase hex digits inside a code element.
        const QRegularExpressionMatch found
            = QRegularExpression(QStringLiteral("<code>([0-9a-f]{32})</code>"))
                  .match(QString::fromUtf8(page.body));
        QVERIFY(found.hasMatch());
        const ApiCaller::Reply signedIn
            = api.post(QStringLiteral("/api/wechatLogin"), {{QStringLiteral("code"), found.captured(1)}});
        QCOMPARE(signedIn.code(), 10000);
        QCOMPARE(signedIn.json.value(QStringLiteral("user"))
                     .toObject()
                     .value(QStringLiteral("nickname"))
                     .toString(),
            QStringLiteral("<b>阿明</b>"));
        // A second sign-in with the same code gets 40004, so each code works once.
        QCOMPARE(api.post(QStringLiteral("/api/wechatLogin"), {{QStringLiteral("code"), found.captured(1)}})
                     .code(),
            40004);
    }

    void everyAccountEndpointNeedsASession_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("token");
        const QStringList posts{"/api/user", "/api/user/delete", "/api/auth/sendSms", "/api/user/bindPhone",
            "/api/appSign", "/api/appAsa", "/api/feedback", "/api/tool/config", "/api/video/config",
            "/api/video/voiceDemo", "/api/video/bgm", "/api/video/checkSensitiveWords",
            "/api/video/worksSubmit", "/api/video/works", "/api/video/worksDelete", "/api/layout",
            "/api/layout/detail", "/api/layout/send", "/api/video/course"};
        const QStringList gets{"/api/course/list", "/api/course/book", "/api/tip/floating"};
        // Every path is tried with both an empty token and an unknown one: (19 POST + 3 GET) × 2 =
        // 44 rows, named for example "POST /api/user empty".
        for (const QString &token : {QString(), QStringLiteral("not-a-token")}) {
            const char *tokenName = token.isEmpty() ? "empty" : "unknown";
            for (const QString &path : posts)
                QTest::addRow("POST %s %s", qPrintable(path), tokenName)
                    << QStringLiteral("POST") << path << token;
            for (const QString &path : gets)
                QTest::addRow("GET %s %s", qPrintable(path), tokenName)
                    << QStringLiteral("GET") << path << token;
        }
    }
    void everyAccountEndpointNeedsASession()
    {
        QFETCH(QString, method);
        QFETCH(QString, path);
        QFETCH(QString, token);
        const ApiCaller api(m_server.url());
        const ApiCaller::Reply reply
            = method == QLatin1String("GET") ? api.get(path, {}, token) : api.post(path, {}, token);
        QCOMPARE(reply.status, 200);
        // Both missing and unknown tokens must give 40001 with the fixed re-login message, still
        // over HTTP 200.
        QCOMPARE(reply.code(), 40001);
        QCOMPARE(
            reply.json.value(QStringLiteral("message")).toString(), QStringLiteral("登录已失效，请重新登录"));
    }

    void serviceStopsCleanlyOnSigterm()
    {
        // A separate launcher with default arguments is used, so stopping it does not touch the
        // shared servers.
        ServerLauncher server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        QVERIFY(server.stop());
        // Passes only if stop() succeeds and the console output has the server's stopped line.
        QVERIFY(server.console().contains(QStringLiteral("qirvo-server stopped")));
    }
};

QTEST_GUILESS_MAIN(SignInApiTest)
#include "SignInApiTest.moc"
