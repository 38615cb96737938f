/*
 * Tests the phone-binding logic in PhoneBinding against the scripted responder that ClientFixture
 * sets up, with a ManualClock driving the resend countdown. Each test builds a fresh binding,
 * fills it through its setters, calls sendCode or bind, and then reads the shared Toast singleton,
 * the binding's signals and the requests the responder recorded. When a check fails before
 * sending, no request may leave, which the tests prove with underWay() at zero and an empty
 * request list. A successful bind is recognised only by its own reply code, and deleting the
 * binding mid-request must still end the loading indicator.
 */
#include "ClientFixture.h"
#include "ManualClock.h"
#include "PhoneBinding.h"

#include <QSignalSpy>
#include <QTest>

// Each private slot is a Qt Test function; a slot ending in _data supplies the rows that its
// partner reads with QFETCH.
class TestPhoneBinding : public QObject
{
    Q_OBJECT

private slots:
    void phoneRule_data();
    void phoneRule();
    void freshStateAtEveryOpening();
    void codeInputTakesFiveDigitsOnly();
    void sendCodeChecksTheNumberFirst_data();
    void sendCodeChecksTheNumberFirst();
    void countdownLabelsAndNoSecondSend();
    void failedSendStillStartsTheCountdown();
    void bindChecksInOrder_data();
    void bindChecksInOrder();
    void bindSucceedsOnlyOn1001_data();
    void bindSucceedsOnlyOn1001();
    void dialogGoneDuringARequestLeavesNoIndicator();
};

void TestPhoneBinding::phoneRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("11 digits starting with 1") << "13800138000" << true;
    // The rule only pins the first digit, so a second digit of 0 still passes.
    QTest::newRow("any second digit") << "10000000000" << true;
    QTest::newRow("10 digits") << "1380013800" << false;
    QTest::newRow("12 digits") << "138001380001" << false;
    QTest::newRow("starts with 2") << "23800138000" << false;
    QTest::newRow("letters") << "1380013800a" << false;
    // A country prefix makes the text longer than 11 characters and adds a non-digit, so it fails
    // on both counts.
    QTest::newRow("leading +86") << "+8613800138000" << false;
}

void TestPhoneBinding::phoneRule()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    // isPhoneNumber is static, so the rule is checked with no fixture and no network.
    QCOMPARE(PhoneBinding::isPhoneNumber(text), valid);
}

void TestPhoneBinding::freshStateAtEveryOpening()
{
    PhoneBinding binding;
    QCOMPARE(binding.phoneText(), QString());
    QCOMPARE(binding.codeText(), QString());
    QCOMPARE(binding.agreed(), false);
    // 60 is the idle value; it also returns to 60 once a countdown ends, as
    // countdownLabelsAndNoSecondSend shows.
    QCOMPARE(binding.countdown(), 60);
    QCOMPARE(binding.sendLabel(), QStringLiteral("获取验证码"));
}

void TestPhoneBinding::codeInputTakesFiveDigitsOnly()
{
    PhoneBinding binding;
    binding.setCodeText(QStringLiteral("12345"));
    // A six-digit text is refused whole rather than cut to five, so the earlier value stays.
    binding.setCodeText(QStringLiteral("123456"));
    QCOMPARE(binding.codeText(), QStringLiteral("12345"));
    // Any non-digit is refused the same way, even when the text is short.
    binding.setCodeText(QStringLiteral("12a"));
    QCOMPARE(binding.codeText(), QStringLiteral("12345"));
    // Clearing the field is always accepted.
    binding.setCodeText(QString());
    QCOMPARE(binding.codeText(), QString());
}

void TestPhoneBinding::sendCodeChecksTheNumberFirst_data()
{
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("message");
    // An empty number has its own message, so emptiness is tested before the format.
    QTest::newRow("empty") << ""
                           << "请先输入手机号";
    QTest::newRow("malformed") << "2380013800"
                               << "手机号格式错误";
}

void TestPhoneBinding::sendCodeChecksTheNumberFirst()
{
    QFETCH(QString, phone);
    QFETCH(QString, message);
    ClientFixture f;
    PhoneBinding binding;
    binding.setPhoneText(phone);
    binding.sendCode();
    // Read at once with no wait: the number check happens inside sendCode, before any request.
    QCOMPARE(Toast::instance()->text(), message);
    // The unchanged countdown and the empty request list together show that a refused number
    // neither sends nor starts the wait.
    QCOMPARE(binding.countdown(), 60);
    QCOMPARE(f.underWay(), 0);
    QVERIFY(f.responder.requests().isEmpty());
}

void TestPhoneBinding::countdownLabelsAndNoSecondSend()
{
    ClientFixture f;
    ManualClock clock;
    PhoneBinding binding;
    QStringList labels;
    // Each label is recorded on every countdownChanged, because the 0s label is replaced in the
    // same clock step and sendLabel() alone never shows it.
    connect(&binding, &PhoneBinding::countdownChanged, this, [&] { labels << binding.sendLabel(); });
    binding.setPhoneText(QStringLiteral("13800138000"));
    binding.sendCode();
    // The countdown starts with the call, before any reply: it reads 59 at once, and every clock
    // second takes one off, so 58000 ms later it reads 1.
    QCOMPARE(binding.sendLabel(), QStringLiteral("重新获取 59s"));
    // The request leaves asynchronously, hence QTRY; its body carries only the phone number.
    QTRY_COMPARE(f.requestsTo("/api/auth/sendSms").size(), 1);
    QCOMPARE(ClientFixture::body(f.requestsTo("/api/auth/sendSms").constFirst()),
        (QVariantMap{{"phone", "13800138000"}}));
    QTRY_COMPARE(Toast::instance()->text(), QStringLiteral("验证码已发送，十分钟之内有效"));
    QCOMPARE(Toast::instance()->kind(), Toast::Success);

    // Refused silently while counting down; the request count still being 1 further on confirms
    // nothing left.
    binding.sendCode(); // during the countdown: nothing
    clock.advance(58000);
    QCOMPARE(binding.sendLabel(), QStringLiteral("重新获取 1s"));
    QCOMPARE(binding.countdown(), 1);
    clock.advance(1000);
    // The second after 1s emits 0s and then resets the count to 60, and the label takes the resend
    // wording rather than the label of a fresh opening.
    QCOMPARE(binding.countdown(), 60);
    QCOMPARE(binding.sendLabel(), QStringLiteral("重新获取"));
    QCOMPARE(labels.mid(labels.size() - 3), (QStringList{"重新获取 1s", "重新获取 0s", "重新获取"}));
    // Five more seconds change nothing, so no tick continues after the reset.
    clock.advance(5000);
    QCOMPARE(binding.sendLabel(), QStringLiteral("重新获取"));
    QCOMPARE(f.underWay(), 0);
    QCOMPARE(f.requestsTo("/api/auth/sendSms").size(), 1);

    // Once idle, the same binding may send again and a second request leaves.
    binding.sendCode(); // idle again: a new code may be asked for
    QTRY_COMPARE(f.requestsTo("/api/auth/sendSms").size(), 2);
}

void TestPhoneBinding::failedSendStillStartsTheCountdown()
{
    ClientFixture f;
    ManualClock clock;
    // A 500 reply makes the send fail with the generic transport message.
    f.responder.enqueue(ScriptedReply::json(R"({"code":10000})", 500));
    PhoneBinding binding;
    binding.setPhoneText(QStringLiteral("13800138000"));
    binding.sendCode();
    QTRY_COMPARE(Toast::instance()->text(), QStringLiteral("response error"));
    // The countdown still began at 59 when sendCode ran, so 10 seconds later it reads 59 - 10 =
    // 49.
    clock.advance(10000);
    QCOMPARE(binding.sendLabel(), QStringLiteral("重新获取 49s"));
}

void TestPhoneBinding::bindChecksInOrder_data()
{
    QTest::addColumn<bool>("agreed");
    QTest::addColumn<QString>("phone");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message"); // "" = the consent dialog
    // Agreement is checked first: with both fields filled, a missing agreement only emits
    // consentRequired and shows no toast.
    QTest::newRow("not agreed, all filled") << false << "13800138000"
                                            << "12345"
                                            << "";
    // Phone and code are both empty here, and the phone message wins, so the phone is checked
    // before the code.
    QTest::newRow("no phone") << true << ""
                              << ""
                              << "请输入手机号";
    // A code is present, so the format message proves the format is checked before the code.
    QTest::newRow("bad phone") << true << "1380013800"
                               << "12345"
                               << "手机号格式错误";
    QTest::newRow("no code") << true << "13800138000"
                             << ""
                             << "请输入验证码";
}

void TestPhoneBinding::bindChecksInOrder()
{
    QFETCH(bool, agreed);
    QFETCH(QString, phone);
    QFETCH(QString, code);
    QFETCH(QString, message);
    ClientFixture f;
    PhoneBinding binding;
    QSignalSpy consent(&binding, &PhoneBinding::consentRequired);
    binding.setAgreed(agreed);
    binding.setPhoneText(phone);
    binding.setCodeText(code);
    binding.bind();
    // Consent is asked exactly once for the not-agreed row and never for the others.
    QCOMPARE(consent.count(), message.isEmpty() ? 1 : 0);
    if (!message.isEmpty())
        QCOMPARE(Toast::instance()->text(), message);
    QCOMPARE(f.underWay(), 0);
    QVERIFY(f.responder.requests().isEmpty());
}

void TestPhoneBinding::bindSucceedsOnlyOn1001_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<QString>("toast");
    // Only 1001 means bound; 10000, the success code of the other calls here, is shown as the
    // service's message like any refusal.
    QTest::newRow("1001") << QByteArray(R"({"code":1001,"message":"ok"})") << true << "绑定成功";
    QTest::newRow("10000 is not success here")
        << QByteArray(R"({"code":10000,"message":"验证码已失效"})") << false << "验证码已失效";
    QTest::newRow("wrong code") << QByteArray(R"({"code":4002,"message":"验证码错误"})") << false
                                << "验证码错误";
}

void TestPhoneBinding::bindSucceedsOnlyOn1001()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, bound);
    QFETCH(QString, toast);
    ClientFixture f;
    f.responder.enqueue(ScriptedReply::json(reply));
    PhoneBinding binding;
    QSignalSpy closed(&binding, &PhoneBinding::bound);
    binding.setAgreed(true);
    binding.setPhoneText(QStringLiteral("13800138000"));
    binding.setCodeText(QStringLiteral("73915"));
    binding.bind();
    QTRY_COMPARE(Toast::instance()->text(), toast);
    // Success uses the Message kind, not Success; every refusal is an Error.
    QCOMPARE(Toast::instance()->kind(), bound ? Toast::Message : Toast::Error);
    QCOMPARE(closed.count(), bound ? 1 : 0);
    // A bind that succeeds clears both fields; one that fails keeps them for another try.
    QCOMPARE(binding.phoneText().isEmpty(), bound);
    QCOMPARE(binding.codeText().isEmpty(), bound);
    const RecordedRequest request = f.requestsTo("/api/user/bindPhone").constFirst();
    // The raw bytes are compared, which also fixes the key order: phone, then code.
    QCOMPARE(request.body, QByteArray(R"({"phone":"13800138000","code":"73915"})"));
}

void TestPhoneBinding::dialogGoneDuringARequestLeavesNoIndicator()
{
    ClientFixture f;
    // Both requests go through the same steps, each with its own delayed reply enqueued first.
    for (const char *path : {"/api/auth/sendSms", "/api/user/bindPhone"}) {
        ScriptedReply slow = ScriptedReply::json(R"({"code":1001,"message":"ok"})");
        // Delaying the reply's first fragment keeps the request open long enough to delete the
        // binding while it is under way.
        slow.fragments.first().first = 200;
        f.responder.enqueue(slow);
        auto *binding = new PhoneBinding;
        binding->setAgreed(true);
        binding->setPhoneText(QStringLiteral("13800138000"));
        binding->setCodeText(QStringLiteral("12345"));
        if (QByteArray(path) == "/api/auth/sendSms")
            binding->sendCode();
        else
            binding->bind();
        // The indicator shows synchronously, as soon as the request is started.
        QCOMPARE(Toast::instance()->kind(), Toast::Loading);
        QTRY_COMPARE(f.requestsTo(path).size(), 1);
        delete binding;
        // Deleting the binding must still end the indicator; the path names the failing pass.
        QTRY_VERIFY2(Toast::instance()->kind() != Toast::Loading, path);
    }
}

QTEST_MAIN(TestPhoneBinding)
#include "tst_phonebinding.moc"
