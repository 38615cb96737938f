/*
 * Checks the session-gated paths: which tab taps need a sign-in, guarded pages against agreement
 * pages, the profile refresh, guest sign-in and the device report. Each test builds a
 * ClientFixture whose responder answers requests from a queue of scripted replies and records
 * every request it receives, which requestsTo filters by path. Navigator, AppModel, ApiClient and
 * Toast are reached through their instance() accessors, and QSignalSpy objects count the sign-in
 * prompts, pushes and web-page requests Navigator emits. Refresh, sign-in and the device report
 * answer asynchronously, so their results are polled with the QTRY macros.
 */
#include "AgreementLinks.h"
#include "ClientFixture.h"
#include "TabModel.h"

#include <QSignalSpy>
#include <QTest>

class TestSessionRequests : public QObject
{
    Q_OBJECT

private slots:
    void tabRule_data();
    void tabRule();
    void guardedPagesNeedASession();
    void agreementsOpenSignedOut_data();
    void agreementsOpenSignedOut();
    void refreshUserUpdatesTheRecord();
    void refusedRefreshLeavesTheRecordAlone_data();
    void refusedRefreshLeavesTheRecordAlone();
    void guestSignInStoresTheSession();
    void guestSignInWithAnotherCodeChangesNothing();
    void deviceReportKeysInOrder();
};

void TestSessionRequests::tabRule_data()
{
    // tapped is the tab tapped, index the current tab expected afterwards, signInPrompts how often
    // signInRequested must fire.
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<int>("tapped");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("signInPrompts");
    // Signed out, tapping the tab already shown (0) neither moves nor prompts; tapping tab 1 stays
    // on 0 and prompts once; signed in, tab 1 is selected with no prompt.
    QTest::newRow("same tab, signed out") << false << 0 << 0 << 0;
    QTest::newRow("other tab, signed out") << false << 1 << 0 << 1;
    QTest::newRow("other tab, signed in") << true << 1 << 1 << 0;
}

void TestSessionRequests::tabRule()
{
    QFETCH(bool, signedIn);
    QFETCH(int, tapped);
    QFETCH(int, index);
    QFETCH(int, signInPrompts);
    ClientFixture f;
    if (signedIn)
        f.session->setToken(QStringLiteral("tok"));
    TabModel tabs;
    // The spy exists before the tap so a prompt emitted synchronously by tap is counted.
    QSignalSpy prompts(Navigator::instance(), &Navigator::signInRequested);
    tabs.tap(tapped);
    QCOMPARE(tabs.currentIndex(), index);
    QCOMPARE(prompts.count(), signInPrompts);
}

void TestSessionRequests::guardedPagesNeedASession()
{
    ClientFixture f;
    QSignalSpy prompts(Navigator::instance(), &Navigator::signInRequested);
    QSignalSpy pushes(Navigator::instance(), &Navigator::pushRequested);
    const QUrl page(QStringLiteral("qrc:/Qirvo/Support/WebPage.qml"));
    // Signed out: one prompt and no push.
    Navigator::instance()->openGuardedPage(page);
    QCOMPARE(prompts.count(), 1);
    QCOMPARE(pushes.count(), 0);
    f.session->setToken(QStringLiteral("tok"));
    // Signed in, the same page is pushed; the property map travels with it.
    Navigator::instance()->openGuardedPage(page, {{"title", "x"}});
    QCOMPARE(pushes.count(), 1);
    // The first argument of pushRequested is the page URL.
    QCOMPARE(pushes.constFirst().at(0).toUrl(), page);

    f.session->signOut();
    // openPage skips the session check: after sign-out the push count goes to 2 while the prompt
    // count stays 1.
    Navigator::instance()->openPage(page); // agreements need no session
    QCOMPARE(pushes.count(), 2);
    QCOMPARE(prompts.count(), 1);
}

void TestSessionRequests::agreementsOpenSignedOut_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("path");
    // which selects the link; title and path are the expected page title and the request path on
    // the responder.
    QTest::newRow("user") << "user"
                          << "用户协议"
                          << "/api/userAgreement";
    QTest::newRow("privacy") << "privacy"
                             << "隐私协议"
                             << "/api/privacyAgreement";
    // An unrecognised name falls back to the user agreement, title and path alike.
    QTest::newRow("unknown link") << "other"
                                  << "用户协议"
                                  << "/api/userAgreement";
}

void TestSessionRequests::agreementsOpenSignedOut()
{
    QFETCH(QString, which);
    QFETCH(QString, title);
    QFETCH(QString, path);

    ClientFixture f;
    QSignalSpy prompts(Navigator::instance(), &Navigator::signInRequested);
    QSignalSpy webPages(Navigator::instance(), &Navigator::webPageRequested);
    AgreementLinks links;
    links.open(which);
    // No sign-in prompt: agreements open while signed out.
    QCOMPARE(prompts.count(), 0);
    QCOMPARE(webPages.count(), 1);
    QCOMPARE(webPages.constFirst().at(0).toString(), title);
    // On the primary host, which the fixture points at its responder.
    QCOMPARE(QUrl(webPages.constFirst().at(1).toString()), f.responder.url(path));
}

void TestSessionRequests::refreshUserUpdatesTheRecord()
{
    ClientFixture f;
    // Success means code 10000 as a JSON number, with the new record under data.
    f.responder.enqueue(ScriptedReply::json(R"({"code":10000,"data":{"user_id":9,"phone":"13800138000"}})"));
    bool done = false;
    // refreshUser returns a future that finishes either way; the callback runs only on success,
    // which the refusal rows below rely on.
    QFuture<void> future = f.session->refreshUser(this, [&] { done = true; });
    QTRY_VERIFY(future.isFinished());
    QVERIFY(done);
    QCOMPARE(AppModel::instance()->user().value("user_id").toInt(), 9);
    // The refreshed record has a phone, so a zh_CN locale counts it as bound.
    QVERIFY(f.session->hasBoundPhone(QStringLiteral("zh_CN")));
    // The refresh posts an empty JSON object.
    QCOMPARE(f.requestsTo("/api/user").constFirst().body, QByteArray("{}"));
}

void TestSessionRequests::refusedRefreshLeavesTheRecordAlone_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    // None of these counts as success: a refusal code, an HTTP 503 and a code of "10000" as text,
    // which is not the number 10000.
    QTest::newRow("refused code") << QByteArray(R"({"code":40001,"message":"请先登录"})") << 200;
    QTest::newRow("transport failure") << QByteArray("{}") << 503;
    QTest::newRow("code as text") << QByteArray(R"({"code":"10000","data":{"user_id":1}})") << 200;
}

void TestSessionRequests::refusedRefreshLeavesTheRecordAlone()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    ClientFixture f;
    const QString record = QStringLiteral(R"({"user_id":5})");
    f.session->setUserInfo(record);
    AppModel::instance()->setUser({{"user_id", 5}});
    f.responder.enqueue(ScriptedReply::json(reply, status));
    bool done = false;
    QFuture<void> future = f.session->refreshUser(this, [&] { done = true; });
    QTRY_VERIFY(future.isFinished());
    // On any of the three the callback is not run.
    QVERIFY(!done);
    // Both the stored record and the model keep the user_id 5 set before the refresh.
    QCOMPARE(f.session->userInfoJson(), record);
    QCOMPARE(AppModel::instance()->user().value("user_id").toInt(), 5);
    QCOMPARE(Toast::instance()->kind(), Toast::None); // silent
}

void TestSessionRequests::guestSignInStoresTheSession()
{
    ClientFixture f;
    // The token and the user record sit at the top level of the reply, beside code.
    f.responder.enqueue(ScriptedReply::json(R"({"code":10000,"token":"tok-guest","user":{"user_id":3}})"));
    QVariantMap signedInUser;
    f.session->guestSignIn(
        [&](const QVariantMap &user) { signedInUser = user; }, [] { QFAIL("no failure expected"); });
    QTRY_COMPARE(signedInUser.value("user_id").toInt(), 3);
    QVERIFY(f.session->isSignedIn());
    // The new token is on the client at once, along with the language header "zh".
    QCOMPARE(ApiClient::instance()->header("Authorization"), QByteArray("tok-guest"));
    QCOMPARE(ApiClient::instance()->header("language"), QByteArray("zh"));
    QTRY_COMPARE(f.requestsTo("/api/appSign").size(), 1); // the device report follows
    // The device report already carries the guest token, so the headers are set before the report
    // is sent.
    QCOMPARE(f.requestsTo("/api/appSign").constFirst().header("Authorization"), QByteArray("tok-guest"));
    // The token also reached the preference file.
    QCOMPARE(f.preferences.textOr(QStringLiteral("token")), QStringLiteral("tok-guest"));
}

void TestSessionRequests::guestSignInWithAnotherCodeChangesNothing()
{
    ClientFixture f;
    // Code 40000 is not success even though a token and a user record are present; neither is
    // taken.
    f.responder.enqueue(ScriptedReply::json(R"({"code":40000,"message":"no","token":"tok-x","user":{}})"));
    bool called = false;
    f.session->guestSignIn([&](const QVariantMap &) { called = true; }, [&] { called = true; });
    // Wait for the single request so the checks below run after the reply was handled.
    QTRY_VERIFY(f.responder.requests().size() == 1);
    // The refusal is silent: no toast, no callback and still no session.
    QTRY_COMPARE(Toast::instance()->kind(), Toast::None);
    QVERIFY(!called);
    QVERIFY(!f.session->isSignedIn());
}

void TestSessionRequests::deviceReportKeysInOrder()
{
    ClientFixture f;
    // reportDevice is called directly, with no session.
    f.session->reportDevice();
    QTRY_COMPARE(f.requestsTo("/api/appSign").size(), 1);
    const QByteArray body = f.requestsTo("/api/appSign").constFirst().body;
    QStringList keys;
    // Drops the outer braces, splits on commas and keeps the text before each colon without
    // quotes: {"platform":"x","app_name":"y"} gives platform, app_name.
    for (const QByteArray &part : body.mid(1, body.size() - 2).split(','))
        keys << QString::fromUtf8(part.split(':').constFirst()).remove('"');
    // The comparison is ordered, so the body must list exactly these thirteen keys in this order.
    QCOMPARE(keys,
        (QStringList{"platform", "app_name", "app_bundle", "app_version", "channel", "version", "model",
            "idfa", "idfv", "oaid", "imei", "imei2", "androidid"}));
}

QTEST_MAIN(TestSessionRequests)
#include "tst_sessionrequests.moc"
