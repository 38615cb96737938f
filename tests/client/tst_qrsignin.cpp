/*
 * Tests QrSignIn, which, once the agreement is accepted, asks /api/getOffWxQr for a code, opens
 * the QR dialog and then polls /api/loginByQrOff with that code one request at a time until a
 * reply ends the chain. The helpers below build the scripted replies, and ClientFixture's
 * responder records every request, so tests can count polls, read their bodies and see how many
 * are under way or held open. Approval stores the token and user in the session, the app model and
 * the API client's Authorization header; other outcomes show a toast, close the dialog or end
 * silently. Closing or destroying the panel must end the chain, give back any held connection and
 * clear the loading indicator.
 */
#include "ApiCall.h"
#include "ClientFixture.h"
#include "EventBus.h"
#include "QrSignIn.h"

#include <QSignalSpy>
#include <QTest>

using Mode = ScriptedReply::Mode;

namespace {

// A successful code reply: the qcode bytes are pasted between quotes as given, so they must
// contain no quote or backslash, and the image address is fixed.
ScriptedReply qrCode(const QByteArray &qcode)
{
    return ScriptedReply::json(R"({"code":10000,"message":"ok","data":{"qcode":")" + qcode
        + R"(","qr_img_url":"http://127.0.0.1:1/qr.png"}})");
}

// A poll reply with a numeric qr_status; 0 and 1 keep the chain polling, which
// pollsOneAtATimeUntilApproved relies on.
ScriptedReply status(int value)
{
    return ScriptedReply::json(
        R"({"code":10000,"message":"ok","data":{"qr_status":)" + QByteArray::number(value) + "}}");
}

// Status 2 with the token and user beside data at the top level, which is what signs in; the
// user's phone is empty.
ScriptedReply approved()
{
    return ScriptedReply::json(
        R"({"code":10000,"message":"ok","data":{"qr_status":2},"token":"tok-qr-1","user":{"user_id":42,"phone":""}})");
}

} // namespace

// Each test creates its own ClientFixture and QrSignIn, so no chain outlives the test that started
// it.
class TestQrSignIn : public QObject
{
    Q_OBJECT

private slots:
    void asksForTheAgreementFirst();
    void pollsOneAtATimeUntilApproved();
    void approvalSignsIn();
    void pollOutcomes_data();
    void pollOutcomes();
    void codeRequestFailures_data();
    void codeRequestFailures();
    void codeReplyWithoutItsDataOnlyEndsTheIndicator_data();
    void codeReplyWithoutItsDataOnlyEndsTheIndicator();
    void aDroppedPollIsNotSentAgain();
    void closingThePanelStopsTheChainAtTheNextReply();
    void closingThePanelAbandonsTheHeldPoll_data();
    void closingThePanelAbandonsTheHeldPoll();
    void aSecondTapStartsAnIndependentChain();
    void panelGoneDuringTheCodeRequestLeavesNoIndicator();
};

void TestQrSignIn::asksForTheAgreementFirst()
{
    ClientFixture f;
    QrSignIn signIn;
    QSignalSpy prompt(&signIn, &QrSignIn::agreementRequired);
    // Without the agreement nothing is sent; only the prompt signal fires.
    signIn.signInWithWechat();
    QCOMPARE(prompt.count(), 1);
    QCOMPARE(f.underWay(), 0);
    QVERIFY(f.responder.requests().isEmpty());
}

void TestQrSignIn::pollsOneAtATimeUntilApproved()
{
    ClientFixture f;
    int polls = 0;
    // One handler answers both chains: code requests always get q-1, and polls are counted in
    // arrival order.
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target == "/api/getOffWxQr")
            return qrCode("q-1");
        ++polls;
        if (polls == 1)
            return ScriptedReply::withMode(Mode::Hold); // a held poll: nothing else may leave meanwhile
        // Polls 2 to 5 get statuses 0, 1, 0, 1 and the sixth is approved, so the second chain
        // stops after five polls of its own.
        return polls < 6 ? status(polls % 2) : approved();
    });
    QrSignIn signIn;
    signIn.setAgreed(true);
    QSignalSpy dialog(&signIn, &QrSignIn::qrDialogRequested);
    signIn.signInWithWechat();
    // The first chain has sent one poll and is now blocked on the held reply.
    QTRY_COMPARE(polls, 1);
    QCOMPARE(dialog.count(), 1);
    // The image address comes from the code reply, before any poll returns.
    QCOMPARE(signIn.qrImageUrl(), QStringLiteral("http://127.0.0.1:1/qr.png"));
    // Only the held poll is under way: the chain waits for its reply.
    QCOMPARE(f.underWay(), 1);
    QCOMPARE(polls, 1);

    // A second chain on the same panel proves nothing is rate-limited by a timer: replies to it
    // arrive back to back and each is followed at once by the next poll.
    QrSignIn other;
    // The second chain also receives q-1, so every poll body below checks the same qcode.
    other.setAgreed(true);
    QSignalSpy signedIn(&other, &QrSignIn::signedIn);
    other.signInWithWechat();
    QTRY_COMPARE(signedIn.count(), 1);
    // Six polls in all: the held one from the first chain plus five from the second, each sent
    // only after the previous reply.
    QCOMPARE(polls, 6);
    const auto pollRequests = f.requestsTo("/api/loginByQrOff");
    // Every poll carries the qcode and the login type, and the raw JSON starts with the qcode key.
    for (const RecordedRequest &request : pollRequests) {
        const QVariantMap body = ClientFixture::body(request);
        QCOMPARE(body.value("qcode").toString(), QStringLiteral("q-1"));
        QCOMPARE(body.value("third_login_type").toString(), QrSignIn::thirdLoginType());
        QVERIFY(request.body.startsWith(R"({"qcode":)"));
    }
}

void TestQrSignIn::approvalSignsIn()
{
    ClientFixture f;
    // Replies are used in order: the code, one waiting status, then approval, so exactly two polls
    // are sent.
    f.responder.enqueue(qrCode("q-2"));
    f.responder.enqueue(status(0));
    f.responder.enqueue(approved());
    QrSignIn signIn;
    signIn.setAgreed(true);
    QSignalSpy closeDialog(&signIn, &QrSignIn::qrDialogCloseRequested);
    QSignalSpy signedIn(&signIn, &QrSignIn::signedIn);
    QStringList events;
    QObject listener;
    // The account event bus is watched separately from the signal; the event may arrive later,
    // hence the QTRY below.
    accountEvents().on(Events::signedIn, &listener, [&](const QVariant &) { events << "signed in"; });

    signIn.signInWithWechat();
    QTRY_COMPARE(signedIn.count(), 1);
    QCOMPARE(closeDialog.count(), 1);
    // Approval writes the token and the user into the session as stored JSON.
    QCOMPARE(f.session->token(), QStringLiteral("tok-qr-1"));
    QCOMPARE(QJsonDocument::fromJson(f.session->userInfoJson().toUtf8())
                 .toVariant()
                 .toMap()
                 .value("user_id")
                 .toInt(),
        42);
    // The same user reaches the app model, and the token becomes the Authorization header for
    // later requests.
    QCOMPARE(AppModel::instance()->user().value("user_id").toInt(), 42);
    QCOMPARE(ApiClient::instance()->header("Authorization"), QByteArray("tok-qr-1"));
    QCOMPARE(Toast::instance()->text(), QStringLiteral("微信登录成功"));
    // The success toast is masked, so the screen is blocked while signing in completes.
    QVERIFY(Toast::instance()->masked());
    QTRY_COMPARE(events, QStringList{"signed in"});
    QCOMPARE(f.requestsTo("/api/loginByQrOff").size(), 2);
}

void TestQrSignIn::pollOutcomes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("dialogClosed");

    // Status 3 shows the cancel toast and closes the dialog.
    QTest::newRow("3: cancelled on the phone")
        << QByteArray(R"({"code":10000,"data":{"qr_status":3}})") << 200 << "已经扫码并且点击取消" << true;
    // Statuses other than the handled ones end the chain with no toast and leave the dialog open.
    QTest::newRow("unknown status: nothing")
        << QByteArray(R"({"code":10000,"data":{"qr_status":9}})") << 200 << "" << false;
    QTest::newRow("status as text that is no number")
        << QByteArray(R"({"code":10000,"data":{"qr_status":"x"}})") << 200 << "" << false;
    // A code other than 10000 shows the service's message and closes the dialog.
    QTest::newRow("refused code") << QByteArray(R"({"code":40003,"message":"二维码已过期"})") << 200
                                  << "二维码已过期" << true;
    // A 500 reply gives the generic transport message but leaves the dialog open.
    QTest::newRow("transport failure") << QByteArray(R"({"code":10000})") << 500 << "response error" << false;
    // Only a JSON integer 2 approves: the string "2", 2.5, and 2 + 2^32 (which would read as 2 if
    // cut to 32 bits) all end silently even with a token present.
    QTest::newRow("status 2 as text: nothing")
        << QByteArray(R"({"code":10000,"data":{"qr_status":"2"},"token":"tok-t","user":{"user_id":1}})")
        << 200 << "" << false;
    QTest::newRow("status 2 with a fraction: nothing")
        << QByteArray(R"({"code":10000,"data":{"qr_status":2.5},"token":"tok-t","user":{"user_id":1}})")
        << 200 << "" << false;
    QTest::newRow("status 2 plus 2^32: nothing")
        << QByteArray(R"({"code":10000,"data":{"qr_status":4294967298},"token":"tok-t","user":{}})") << 200
        << "" << false;
    // An empty body and a code sent as a string both end the chain with nothing shown.
    QTest::newRow("empty 200 body: nothing") << QByteArray() << 200 << "" << false;
    QTest::newRow("code as text: nothing")
        << QByteArray(R"({"code":"40003","message":"二维码已过期"})") << 200 << "" << false;
}

void TestQrSignIn::pollOutcomes()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(QString, toast);
    QFETCH(bool, dialogClosed);

    ClientFixture f;
    f.responder.enqueue(qrCode("q-3"));
    f.responder.enqueue(ScriptedReply::json(reply, status));
    f.responder.enqueue(approved()); // never asked for: the chain has stopped
    QrSignIn signIn;
    signIn.setAgreed(true);
    QSignalSpy closeDialog(&signIn, &QrSignIn::qrDialogCloseRequested);
    signIn.signInWithWechat();
    QTRY_COMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
    // The reply has been handled and nothing followed it.
    QTRY_COMPARE(f.underWay(), 0);
    QCOMPARE(Toast::instance()->text(), toast);
    QCOMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
    QCOMPARE(closeDialog.count(), dialogClosed ? 1 : 0);
    // No row signs in, whatever token the reply carries.
    QVERIFY(!f.session->isSignedIn());
}

void TestQrSignIn::codeRequestFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<int>("kind");
    // A refusal with status 200 shows the service's own message as a plain Message.
    QTest::newRow("refused") << 200 << "请稍后再试" << int(Toast::Message);
    // The same body with 502 is treated as a transport failure: generic text, Error kind.
    QTest::newRow("transport") << 502 << "response error" << int(Toast::Error);
}

void TestQrSignIn::codeRequestFailures()
{
    QFETCH(int, status);
    QFETCH(QString, toast);
    QFETCH(int, kind);
    ClientFixture f;
    f.responder.enqueue(ScriptedReply::json(R"({"code":50000,"message":"请稍后再试"})", status));
    QrSignIn signIn;
    signIn.setAgreed(true);
    QSignalSpy dialog(&signIn, &QrSignIn::qrDialogRequested);
    signIn.signInWithWechat();
    // The loading indicator is up synchronously, before the reply.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QTRY_COMPARE(Toast::instance()->text(), toast);
    // In both rows the dialog never opens and no poll is sent.
    QCOMPARE(int(Toast::instance()->kind()), kind);
    QCOMPARE(dialog.count(), 0);
    QCOMPARE(f.underWay(), 0);
    QVERIFY(f.requestsTo("/api/loginByQrOff").isEmpty());
}

void TestQrSignIn::codeReplyWithoutItsDataOnlyEndsTheIndicator_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("empty 200 body") << QByteArray("application/json") << QByteArray();
    QTest::newRow("HTML page") << QByteArray("text/html") << QByteArray("<html><body>维护中</body></html>");
    QTest::newRow("code as text") << QByteArray("application/json")
                                  << QByteArray(R"({"code":"50000","message":"请稍后再试"})");
    QTest::newRow("data is a list") << QByteArray("application/json")
                                    << QByteArray(R"({"code":10000,"data":["q-1"]})");
    QTest::newRow("data missing") << QByteArray("application/json") << QByteArray(R"({"code":10000})");
}

void TestQrSignIn::codeReplyWithoutItsDataOnlyEndsTheIndicator()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    ClientFixture f;
    f.responder.enqueue(ScriptedReply::text(body, contentType));
    QrSignIn signIn;
    signIn.setAgreed(true);
    QSignalSpy dialog(&signIn, &QrSignIn::qrDialogRequested);
    signIn.signInWithWechat();
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    // Replies missing a usable code only end the indicator: kind None with no text.
    QTRY_COMPARE(Toast::instance()->kind(), Toast::None);
    QVERIFY2(Toast::instance()->text().isEmpty(), qPrintable(Toast::instance()->text()));
    QCOMPARE(dialog.count(), 0);
    QCOMPARE(f.underWay(), 0);
    QVERIFY(f.requestsTo("/api/loginByQrOff").isEmpty());
}

void TestQrSignIn::aDroppedPollIsNotSentAgain()
{
    ClientFixture f;
    f.responder.enqueue(qrCode("q-6"));
    f.responder.enqueue(ScriptedReply::withMode(Mode::CloseWithoutReply));
    // A poll sent again would be approved.
    f.responder.setHandler([](const RecordedRequest &) { return approved(); });
    QrSignIn signIn;
    signIn.setAgreed(true);
    signIn.signInWithWechat();
    // The dropped connection is reported with ApiCall's no-connection message as an Error, and the
    // poll is not sent again.
    QTRY_COMPARE(Toast::instance()->text(), ApiCall::noConnectionMessage());
    QCOMPARE(Toast::instance()->kind(), Toast::Error);
    QCOMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
    QVERIFY(!f.session->isSignedIn());
}

void TestQrSignIn::closingThePanelStopsTheChainAtTheNextReply()
{
    ClientFixture f;
    f.responder.enqueue(qrCode("q-4"));
    ScriptedReply late = approved();
    late.fragments.first().first = 300; // the approval arrives after the panel has closed
    f.responder.enqueue(late);
    QrSignIn signIn;
    signIn.setAgreed(true);
    QSignalSpy signedIn(&signIn, &QrSignIn::signedIn);
    signIn.signInWithWechat();
    QTRY_COMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
    // Closed while the poll waits for its delayed approval.
    signIn.close();
    // The poll has ended, given up or answered too late.
    QTRY_COMPARE(f.underWay(), 0);
    // The late approval is ignored: no signal and no session.
    QCOMPARE(signedIn.count(), 0);
    QVERIFY(!f.session->isSignedIn());
    QCOMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
}

void TestQrSignIn::closingThePanelAbandonsTheHeldPoll_data()
{
    QTest::addColumn<bool>("destroyed");
    QTest::newRow("panel closed") << false;
    QTest::newRow("panel destroyed") << true;
}

void TestQrSignIn::closingThePanelAbandonsTheHeldPoll()
{
    QFETCH(bool, destroyed);
    ClientFixture f;
    f.responder.enqueue(qrCode("q-7"));
    f.responder.enqueue(ScriptedReply::withMode(Mode::Hold)); // a long poll the service holds
    auto signIn = std::make_unique<QrSignIn>();
    signIn->setAgreed(true);
    signIn->signInWithWechat();
    QTRY_COMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
    // Waits until the held poll has an open connection, so closing happens while the service holds
    // it.
    QTRY_COMPARE(f.responder.openConnections(), 1);

    // Destroying the panel must act like closing it.
    if (destroyed)
        signIn.reset();
    else
        signIn->close();
    // The client gives the held connection back instead of waiting for the service's answer.
    QTRY_COMPARE(f.responder.openConnections(), 0);
    // Giving up the held poll shows nothing.
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    QCOMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
}

void TestQrSignIn::aSecondTapStartsAnIndependentChain()
{
    ClientFixture f;
    int codes = 0;
    // Each code request gets a new qcode, q-1, q-2 and so on, and every poll is held.
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target == "/api/getOffWxQr")
            return qrCode("q-" + QByteArray::number(++codes));
        return ScriptedReply::withMode(Mode::Hold);
    });
    QrSignIn signIn;
    signIn.setAgreed(true);
    signIn.signInWithWechat();
    QTRY_COMPARE(f.requestsTo("/api/loginByQrOff").size(), 1);
    // A second tap while the first poll is still held starts another chain rather than being
    // refused.
    signIn.signInWithWechat();
    QTRY_COMPARE(f.requestsTo("/api/loginByQrOff").size(), 2);
    QStringList polled;
    for (const RecordedRequest &request : f.requestsTo("/api/loginByQrOff"))
        polled << ClientFixture::body(request).value("qcode").toString();
    // Each chain polls with its own code, in the order the taps were made.
    QCOMPARE(polled, (QStringList{"q-1", "q-2"}));
}

void TestQrSignIn::panelGoneDuringTheCodeRequestLeavesNoIndicator()
{
    ClientFixture f;
    ScriptedReply slow = qrCode("q-5");
    // The code reply is delayed so the panel can be deleted while the request is under way.
    slow.fragments.first().first = 200;
    f.responder.enqueue(slow);
    auto *signIn = new QrSignIn;
    signIn->setAgreed(true);
    signIn->signInWithWechat();
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    // The request must have reached the responder before the panel is deleted.
    QVERIFY(f.responder.waitForRequests(1));
    delete signIn;
    // The indicator ends even though the reply finds no panel, and no poll follows.
    QTRY_COMPARE(Toast::instance()->kind(), Toast::None);
    QTRY_COMPARE(f.underWay(), 0);
    QVERIFY(f.requestsTo("/api/loginByQrOff").isEmpty());
}

QTEST_MAIN(TestQrSignIn)
#include "tst_qrsignin.moc"
