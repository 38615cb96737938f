/*
 * Tests the account side of the server's HTTP API by driving a server process from ServerLauncher
 * through ApiCaller, as a client would. The tests cover the user record, SMS codes and phone
 * binding, phone and feedback validation, JSON nesting depth, the developer page and account
 * deletion. Each test signs in as a guest under its own tourist id. SMS codes are read from the
 * server's console output, never from a reply. initTestCase must start the shared server first.
 * One deletion test runs a server of its own, and the last test restarts the shared one to check
 * what was stored.
 */
#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// The user's record, SMS codes and phone binding, device reports, feedback, account deletion,
// and a restart that keeps what was stored.
class AccountApiTest : public QObject
{
    Q_OBJECT

private:
    // Shared by every test except deletingTheAccountLeavesNothingOfTheUser, which launches its own
    // server. QtTest runs slots in declaration order, so the restart in the last test cannot
    // disturb the earlier ones.
    ServerLauncher m_server;

    // Blocks in waitForConsole until the server prints the code line for this exact phone, then
    // returns the five digits. It returns an empty string when nothing matched, which makes the
    // callers' size check of 5 fail instead of passing on a blank code. The phone is placed into
    // the pattern as is, so it must contain only digits.
    QString smsCodeFor(const QString &phone)
    {
        const QRegularExpressionMatch line = m_server.waitForConsole(
            QRegularExpression(QStringLiteral("^短信验证码 %1: (\\d{5})$").arg(phone)));
        return line.hasMatch() ? line.captured(1) : QString();
    }

    // Builds a worksSubmit body with a single text. "texts" is a JSON array serialised to a
    // compact string, not a nested array, and the ids are sent as strings.
    // restartKeepsUsersSessionsAndWorks reads this one text back as first_text.
    static QJsonObject submission()
    {
        const QJsonArray texts{QJsonObject{
            {"text", "第一段文字，讲一个小故事的开头。"}, {"is_sensitive", false}, {"description", ""}}};
        return QJsonObject{{"texts", QString::fromUtf8(QJsonDocument(texts).toJson(QJsonDocument::Compact))},
            {"style_id", "1"}, {"commentator_id", "1"}, {"voice_speed", "1.0"}, {"bgm_id", "0"},
            {"size_id", "1"}, {"is_description", false}, {"is_subtitles", true}};
    }

private slots:
    // QVERIFY2 here aborts the whole run with the launcher's error text, because no other test can
    // work without the server.
    void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

    // A fresh guest has no phone yet, so phone must still be a string, but an empty one. Only the
    // avatar URL's path is fetched, so the request reaches the test server whatever host the URL
    // names.
    void userRecordHasTheDocumentedTypes()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("record-user"));
        const ApiCaller::Reply reply = api.post(QStringLiteral("/api/user"), {}, token);
        QCOMPARE(reply.code(), 10000);
        const QJsonObject user = reply.data().toObject();
        QVERIFY(user.value(QStringLiteral("user_id")).isDouble());
        QVERIFY(user.value(QStringLiteral("phone")).isString());
        QCOMPARE(user.value(QStringLiteral("phone")).toString(), QString());
        QVERIFY(!user.value(QStringLiteral("nickname")).toString().isEmpty());
        QCOMPARE(api.fetch(QUrl(user.value(QStringLiteral("avatar")).toString()).path()).contentType,
            QByteArray("image/png"));
    }

    // A different phone from aCodeTakesOnlyAFewGuesses, so that test's send does not run into this
    // number's per-minute limit.
    void smsCodeBindsThePhone()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("binder"));
        const QString phone = QStringLiteral("13800138000");
        const ApiCaller::Reply sent
            = api.post(QStringLiteral("/api/auth/sendSms"), {{"phone", phone}}, token);
        QCOMPARE(sent.code(), 10000);
        const QString code = smsCodeFor(phone);
        QCOMPARE(code.size(), 5);
        // The code must appear only on the console and the developer page, never in the sendSms
        // reply itself.
        QVERIFY(!sent.body.contains(code.toUtf8()));
        QVERIFY(QString::fromUtf8(api.fetch(QStringLiteral("/dev/")).body).contains(code));

        // One request per number per minute.
        const ApiCaller::Reply tooSoon
            = api.post(QStringLiteral("/api/auth/sendSms"), {{"phone", phone}}, token);
        // Sent straight after the first request for the same number, so it falls inside the
        // one-minute window.
        QCOMPARE(tooSoon.code(), 40029);
        QVERIFY(!tooSoon.json.value(QStringLiteral("message")).toString().isEmpty());

        // Picks a wrong code that is sure to differ from the real one: 11111 if the real code
        // happens to be 00000, otherwise 00000.
        const QString wrong
            = code == QLatin1String("00000") ? QStringLiteral("11111") : QStringLiteral("00000");
        const ApiCaller::Reply refused
            = api.post(QStringLiteral("/api/user/bindPhone"), {{"phone", phone}, {"code", wrong}}, token);
        QCOMPARE(refused.code(), 40023);
        QCOMPARE(
            refused.json.value(QStringLiteral("message")).toString(), QStringLiteral("验证码错误或已过期"));

        const ApiCaller::Reply bound
            = api.post(QStringLiteral("/api/user/bindPhone"), {{"phone", phone}, {"code", code}}, token);
        // A successful bind is expected to answer 1001, not the 10000 the other calls return.
        QCOMPARE(bound.code(), 1001);
        QCOMPARE(api.post(QStringLiteral("/api/user"), {}, token)
                     .data()
                     .toObject()
                     .value(QStringLiteral("phone"))
                     .toString(),
            phone);
        // A code is good once.
        QCOMPARE(
            api.post(QStringLiteral("/api/user/bindPhone"), {{"phone", phone}, {"code", code}}, token).code(),
            40023);
    }

    // Five wrong guesses must each be refused. After them the correct code is refused too, and the
    // phone stays unbound.
    void aCodeTakesOnlyAFewGuesses()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("guesser"));
        const QString phone = QStringLiteral("13900139000");
        QCOMPARE(api.post(QStringLiteral("/api/auth/sendSms"), {{"phone", phone}}, token).code(), 10000);
        const QString code = smsCodeFor(phone);
        QCOMPARE(code.size(), 5);
        const QString wrong
            = code == QLatin1String("00000") ? QStringLiteral("11111") : QStringLiteral("00000");
        for (int i = 0; i < 5; ++i)
            QCOMPARE(
                api.post(QStringLiteral("/api/user/bindPhone"), {{"phone", phone}, {"code", wrong}}, token)
                    .code(),
                40023);
        // Five misses use the code up: five digits must not be open to guessing.
        QCOMPARE(
            api.post(QStringLiteral("/api/user/bindPhone"), {{"phone", phone}, {"code", code}}, token).code(),
            40023);
        QCOMPARE(api.post(QStringLiteral("/api/user"), {}, token)
                     .data()
                     .toObject()
                     .value(QStringLiteral("phone"))
                     .toString(),
            QString());
    }

    // Five malformed phone forms are added for each of the two endpoints, with the path in the row
    // name to keep names unique. The "missing" row holds a default QJsonValue, which is Null, and
    // the test function reads that as leaving the key out.
    void badNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("phone");
        for (const char *path : {"/api/auth/sendSms", "/api/user/bindPhone"}) {
            QTest::addRow("%s ten digits", path) << QString::fromLatin1(path) << QJsonValue("1380013800");
            QTest::addRow("%s starts with 2", path) << QString::fromLatin1(path) << QJsonValue("23800138000");
            QTest::addRow("%s letters", path) << QString::fromLatin1(path) << QJsonValue("1380013800a");
            QTest::addRow("%s missing", path) << QString::fromLatin1(path) << QJsonValue();
            QTest::addRow("%s object", path)
                << QString::fromLatin1(path) << QJsonValue(QJsonObject{{"a", 1}});
        }
    }
    void badNumbersAreRefused()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, phone);
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("bad-numbers"));
        // A well-formed code is always sent, so on bindPhone the expected phone-format message
        // shows the phone is checked before the code is compared.
        QJsonObject body{{"code", "12345"}};
        // Null means leave the key out: the "missing" rows send no phone at all rather than an
        // explicit null.
        if (!phone.isNull())
            body.insert(QStringLiteral("phone"), phone);
        const ApiCaller::Reply reply = api.post(path, body, token);
        QCOMPARE(reply.code(), 40000);
        QCOMPARE(reply.json.value(QStringLiteral("message")).toString(), QStringLiteral("手机号格式错误"));
    }

    void reportsAndFeedbackAreStored()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("reporter"));
        // Both device reports must be accepted, including an empty asa_data string.
        QCOMPARE(
            api.post(QStringLiteral("/api/appSign"), {{"platform", "Windows"}, {"app_name", "Qirvo"}}, token)
                .code(),
            10000);
        QCOMPARE(
            api.post(QStringLiteral("/api/appAsa"), {{"app_name", "Qirvo"}, {"asa_data", ""}}, token).code(),
            10000);
        QCOMPARE(api.post(QStringLiteral("/api/feedback"),
                        {{"device", "d1"}, {"content", "画面有问题"}, {"contact", "wx123"}}, token)
                     .code(),
            10000);
        // Content is the one required feedback field here: an empty string is refused, while the
        // same contact and device pass.
        QCOMPARE(api.post(QStringLiteral("/api/feedback"),
                        {{"device", "d1"}, {"content", ""}, {"contact", "wx123"}}, token)
                     .code(),
            40000);
    }

    // Unlike badNumbersAreRefused_data, Undefined is the marker for a missing key here, so Null
    // can be sent as a real JSON null. Missing, null and numeric values are accepted, while
    // arrays, objects and booleans are refused.
    void feedbackWithoutContactOrDeviceIsStoredOrRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value"); // undefined: the key is left out
        QTest::addColumn<int>("code");
        for (const char *key : {"contact", "device"}) {
            const QString name = QLatin1String(key);
            QTest::addRow("%s missing", key) << name << QJsonValue(QJsonValue::Undefined) << 10000;
            QTest::addRow("%s null", key) << name << QJsonValue(QJsonValue::Null) << 10000;
            QTest::addRow("%s a number", key) << name << QJsonValue(13800000000.0) << 10000;
            QTest::addRow("%s an array", key) << name << QJsonValue(QJsonArray{"wx"}) << 40000;
            QTest::addRow("%s an object", key) << name << QJsonValue(QJsonObject{{"wx", 1}}) << 40000;
            QTest::addRow("%s a boolean", key) << name << QJsonValue(true) << 40000;
        }
    }
    void feedbackWithoutContactOrDeviceIsStoredOrRefused()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        QFETCH(int, code);
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("feedback-body"));
        QJsonObject body{{"device", "d1"}, {"content", "画面有问题"}, {"contact", "wx123"}};
        // The key is removed first, so an Undefined row really leaves it absent rather than
        // keeping the default value.
        body.remove(key);
        if (!value.isUndefined())
            body.insert(key, value);
        const ApiCaller::Reply reply = api.post(QStringLiteral("/api/feedback"), body, token);
        QCOMPARE(reply.code(), code);
        // A message is expected whether the feedback was stored or refused.
        QVERIFY(!reply.json.value(QStringLiteral("message")).toString().isEmpty());
    }

    // The depth limit lies between 64 and 65. With 64 levels, the body object plus 63 nested
    // arrays is accepted; with 65, the 64 arrays are refused. The deeper rows check that very deep
    // input is refused the same way.
    void deeplyNestedBodiesAreNotJson_data()
    {
        QTest::addColumn<int>("levels"); // the body's own object included
        QTest::addColumn<int>("code");
        QTest::newRow("64 levels") << 64 << 10000;
        QTest::newRow("65 levels") << 65 << 40000;
        QTest::newRow("1023 levels") << 1023 << 40000;
        QTest::newRow("2000 levels") << 2000 << 40000;
    }
    void deeplyNestedBodiesAreNotJson()
    {
        QFETCH(int, levels);
        QFETCH(int, code);
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("nesting"));
        // Built as raw bytes and sent with postRaw, so the nesting reaches the server exactly as
        // written. levels - 1 brackets on each side, plus the outer object, give the total in the
        // row.
        const QByteArray body = R"({"device":"d1","content":"画面有问题","contact":"wx","extra":)"
            + QByteArray(levels - 1, '[') + QByteArray(levels - 1, ']') + "}";
        const ApiCaller::Reply reply = api.postRaw(QStringLiteral("/api/feedback"), body, token);
        QCOMPARE(reply.code(), code);
        // The fixed invalid-JSON message is checked only on refused rows.
        if (code != 10000)
            QCOMPARE(reply.json.value(QStringLiteral("message")).toString(),
                QStringLiteral("请求内容不是有效的 JSON 对象"));
    }

    // Gives the account a work and a booking (course 102) before deleting it, so the fresh
    // account's empty lists prove both were removed.
    void deletingTheAccountRemovesItsSessionsAndWorks()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("leaver"));
        QCOMPARE(api.post(QStringLiteral("/api/video/worksSubmit"), submission(), token).code(), 10000);
        QCOMPARE(api.get(QStringLiteral("/api/course/book"), {{"course_id", "102"}, {"device", "d"}}, token)
                     .code(),
            10000);
        const ApiCaller::Reply deleted = api.post(QStringLiteral("/api/user/delete"), {}, token);
        QCOMPARE(deleted.code(), 10000);
        // The old token must stop working once the account is gone.
        QCOMPARE(api.post(QStringLiteral("/api/user"), {}, token).code(), 40001);
        // The same device signing in again is a new, empty account.
        const QString again = api.guestToken(QStringLiteral("leaver"));
        const ApiCaller::Reply works = api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, again);
        QCOMPARE(works.code(), 10000);
        QCOMPARE(works.data().toObject().value(QStringLiteral("data")).toArray().size(), 0);
        // The course list sits under data.content; every entry must show no booking for the new
        // account.
        const QJsonArray live = api.get(QStringLiteral("/api/course/list"), {}, again)
                                    .data()
                                    .toObject()
                                    .value("content")
                                    .toArray();
        for (const QJsonValue &item : live)
            QCOMPARE(item.toObject().value(QStringLiteral("is_book")).toInt(), 0);
    }

    // Content with markup and an ampersand must appear HTML-escaped on the developer page, and the
    // raw tag must not appear.
    void complaintsAreListedOnTheDeveloperPage()
    {
        const ApiCaller api(m_server.url());
        const QString token = api.guestToken(QStringLiteral("complainer"));
        QCOMPARE(
            api.post(QStringLiteral("/api/feedback"),
                   {{"device", "dev-9"}, {"content", "第3集<b>字幕</b>错位 & 卡顿"}, {"contact", "wx_9"}},
                   token)
                .code(),
            10000);
        const ApiCaller::Reply page = api.fetch(QStringLiteral("/dev/"));
        QCOMPARE(page.status, 200);
        const QString html = QString::fromUtf8(page.body);
        QVERIFY2(
            html.contains(QStringLiteral("第3集&lt;b&gt;字幕&lt;/b&gt;错位 &amp; 卡顿")), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<b>字幕")));
        QVERIFY(html.contains(QStringLiteral("wx_9")));
        QVERIFY(html.contains(QStringLiteral("dev-9")));
    }

    // A finished work of each of two users; one deletes the account. Seen from outside, nothing
    // of that user is left (media, session, works, complaint), and the other user keeps all.
    void deletingTheAccountLeavesNothingOfTheUser()
    {
        // Starts its own server with --media-scale 0.25 and restarts it later, so the shared
        // m_server is left as it was. The server stops being used when this test returns.
        ServerLauncher server({QStringLiteral("--media-scale"), QStringLiteral("0.25")});
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ApiCaller api(server.url());

        // One user as the test sees them: the session token and the URL paths of all media that
        // belong to that user's work.
        struct Account
        {
            QString token;
            QStringList media; // paths of every picture and video of the account's work
        };
        // Submits a work, then polls the works list every 50 ms until that work reaches status 2
        // or 90 s pass. On timeout it returns with no media, so the size checks fail instead of
        // the test hanging. Otherwise it collects the video and cover paths, then every repaint
        // candidate's painting path for each frame.
        const auto produce = [&api](const QString &touristId) {
            Account account{api.guestToken(touristId), {}};
            const qint64 workId
                = api.post(QStringLiteral("/api/video/worksSubmit"), submission(), account.token)
                      .data()
                      .toObject()
                      .value("work_id")
                      .toInteger();
            QJsonObject work;
            QDeadlineTimer deadline(90000);
            // An empty object gives status 0, so the loop always polls at least once.
            while (work.value("status").toInt() != 2 && !deadline.hasExpired()) {
                // qWait keeps the event loop running between polls instead of blocking the thread.
                QTest::qWait(50);
                const QJsonArray works
                    = api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, account.token)
                          .data()
                          .toObject()
                          .value("data")
                          .toArray();
                for (const QJsonValue &item : works) {
                    if (item.toObject().value("work_id").toInteger() == workId)
                        work = item.toObject();
                }
            }
            // Returning without media here makes the later check of at least three paths fail.
            if (work.value("status").toInt() != 2)
                return account;
            account.media << QUrl(work.value("video_url").toString()).path()
                          << QUrl(work.value("video_cover_url").toString()).path();
            const QJsonArray frames
                = api.post(QStringLiteral("/api/video/worksDetailList"), {{"work_id", workId}}, account.token)
                      .data()
                      .toObject()
                      .value("list")
                      .toArray();
            for (const QJsonValue &frame : frames) {
                const qint64 detailId = frame.toObject().value("detail_id").toInteger();
                const QJsonArray candidates = api.post(QStringLiteral("/api/video/worksDetailRepaintList"),
                                                     {{"detail_id", detailId}}, account.token)
                                                  .data()
                                                  .toObject()
                                                  .value("list")
                                                  .toArray();
                for (const QJsonValue &candidate : candidates)
                    account.media << QUrl(candidate.toObject().value("painting_url").toString()).path();
            }
            return account;
        };

        const Account leaver = produce(QStringLiteral("deleted-with-media"));
        const Account stayer = produce(QStringLiteral("kept-with-media"));
        // At least three paths means the video, the cover and at least one painting.
        QVERIFY(leaver.media.size() >= 3);
        QVERIFY(stayer.media.size() >= 3);
        // Every path is served before the deletion, so a 404 afterwards can only come from
        // deleting the account.
        for (const QString &path : leaver.media + stayer.media)
            QVERIFY2(api.fetch(path).status == 200, qPrintable(path));
        // A complaint from the leaver, whose contact must later vanish from the developer page.
        QCOMPARE(api.post(QStringLiteral("/api/feedback"),
                        {{"device", "d"}, {"content", "即将注销的用户的投诉"}, {"contact", "wx_leaver"}},
                        leaver.token)
                     .code(),
            10000);

        QCOMPARE(api.post(QStringLiteral("/api/user/delete"), {}, leaver.token).code(), 10000);

        // A picture whose row is still there is painted again on request, so 404 also says the
        // rows are gone.
        for (const QString &path : leaver.media)
            QVERIFY2(api.fetch(path).status == 404, qPrintable(path));
        // The other user's media must survive the deletion untouched.
        for (const QString &path : stayer.media)
            QVERIFY2(api.fetch(path).status == 200, qPrintable(path));
        QCOMPARE(api.post(QStringLiteral("/api/user"), {}, leaver.token).code(), 40001);
        // A second delete with the dead token is refused like any other call.
        QCOMPARE(api.post(QStringLiteral("/api/user/delete"), {}, leaver.token).code(), 40001);
        QVERIFY(!QString::fromUtf8(api.fetch(QStringLiteral("/dev/")).body)
                     .contains(QStringLiteral("wx_leaver")));
        // Signing in again with the same tourist id gives a new account with no works, while the
        // other user still has exactly one.
        const QString again = api.guestToken(QStringLiteral("deleted-with-media"));
        QCOMPARE(api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, again)
                     .data()
                     .toObject()
                     .value("data")
                     .toArray()
                     .size(),
            0);
        QCOMPARE(api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, stayer.token)
                     .data()
                     .toObject()
                     .value("data")
                     .toArray()
                     .size(),
            1);

        // Nothing comes back after a restart either (the start-up sweep has nothing to find).
        QVERIFY2(server.restart(), qPrintable(server.errorString()));
        // A new caller is made from server.url() after the restart rather than reusing the old
        // one.
        const ApiCaller restarted(server.url());
        for (const QString &path : leaver.media)
            QVERIFY2(restarted.fetch(path).status == 404, qPrintable(path));
        // The deleted session stays invalid after the restart as well.
        QCOMPARE(restarted.post(QStringLiteral("/api/user"), {}, leaver.token).code(), 40001);
    }

    // Records the user id and a submitted work before the restart, then checks that the same token
    // still reaches the same user and work afterwards.
    void restartKeepsUsersSessionsAndWorks()
    {
        const ApiCaller before(m_server.url());
        const QString token = before.guestToken(QStringLiteral("stayer"));
        const qint64 userId = before.post(QStringLiteral("/api/user"), {}, token)
                                  .data()
                                  .toObject()
                                  .value("user_id")
                                  .toInteger();
        const ApiCaller::Reply submitted
            = before.post(QStringLiteral("/api/video/worksSubmit"), submission(), token);
        QCOMPARE(submitted.code(), 10000);

        // The shared server is restarted here; nothing after this test relies on its earlier
        // state.
        QVERIFY2(m_server.restart(), qPrintable(m_server.errorString()));
        const ApiCaller after(m_server.url());
        const ApiCaller::Reply me = after.post(QStringLiteral("/api/user"), {}, token);
        QCOMPARE(me.code(), 10000);
        QCOMPARE(me.data().toObject().value(QStringLiteral("user_id")).toInteger(), userId);
        const QJsonArray works = after.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, token)
                                     .data()
                                     .toObject()
                                     .value("data")
                                     .toArray();
        QCOMPARE(works.size(), 1);
        const QJsonObject work = works.first().toObject();
        // QJsonValue values are compared as a whole, so the work id must keep both its value and
        // its JSON type.
        QCOMPARE(work.value(QStringLiteral("work_id")),
            submitted.data().toObject().value(QStringLiteral("work_id")));
        // Still to be made: the line takes it up again after the restart.
        const int status = work.value(QStringLiteral("status")).toInt();
        // Status 0 or 1 both mean the work is not finished yet; the printed status shows which
        // other value came back.
        QVERIFY2(status == 0 || status == 1, qPrintable(QString::number(status)));
        QCOMPARE(work.value(QStringLiteral("first_text")).toString(),
            QStringLiteral("第一段文字，讲一个小故事的开头。"));
        // created_at must be a string containing a space.
        QVERIFY(work.value(QStringLiteral("created_at")).toString().contains(QLatin1Char(' ')));
    }
};

// Runs the tests under a QCoreApplication without a GUI. The .moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(AccountApiTest)
#include "AccountApiTest.moc"
