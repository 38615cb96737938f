/*
 * Drives VoicePicker, a sheet for choosing a commentator voice and its speed, against the shared
 * AppModel voice catalogue and a CreationSelection that holds the voice actually in use. init
 * fills the catalogue with three voices and selects the second, so every test opens on id 2 at
 * speed 1.0. The picker reads that selection on open and writes speed changes into the catalogue
 * entry of the voice shown; the selection changes only on confirm or when the shown voice is the
 * selected one. Audition requests go through ClientFixture's scripted responder, and the Toast
 * singleton shows what the user would see.
 */
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"
#include "VoicePicker.h"

#include <QSignalSpy>
#include <QTest>

class TestVoicePicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensOnTheSelectedVoice();
    void speedIsWrittenBackWithOneDecimal_data();
    void speedIsWrittenBackWithOneDecimal();
    void closingWithoutConfirmKeepsTheVoice();
    void auditionNeedsAVoice();
    void auditionAsksForTheSample_data();
    void auditionAsksForTheSample();

private:
    ManualClock m_clock; // toasts stay until the test looks
    // Rebuilt in init and released in cleanup, so no selection carries over between tests.
    std::unique_ptr<CreationSelection> m_selection;
};

void TestVoicePicker::init()
{
    m_selection = std::make_unique<CreationSelection>(nullptr);
    // The first entry has no name and a textual id, and the picker shows it as the card marked
    // none; the other ids are numbers yet come back from chosenId as text.
    AppModel::instance()->setVoices({QVariantMap{{"commentator_id", "0"}, {"voice_speed", "1.0"}},
        QVariantMap{{"commentator_id", 2}, {"commentator_name", "晓晓"}, {"voice_speed", "1.0"}},
        QVariantMap{{"commentator_id", 5}, {"voice_speed", "1.2"}}});
    // Selecting the entry at index 1 (id 2, speed 1.0) is what every test opens on.
    m_selection->setVoice(AppModel::instance()->voices().at(1).toMap());
}

void TestVoicePicker::cleanup()
{
    m_selection.reset();
    // Clears the loading toast an audition test leaves behind, so it cannot leak into the next
    // test.
    Toast::instance()->dismissLoading();
}

void TestVoicePicker::opensOnTheSelectedVoice()
{
    VoicePicker picker;
    picker.open();
    QCOMPARE(picker.chosenId(), QStringLiteral("2"));
    QCOMPARE(picker.speedLabel(), QStringLiteral("1.0"));
    QCOMPARE(picker.cards().size(), 3);
    QVERIFY(picker.cards().at(0).toMap().value("none").toBool());
    QCOMPARE(picker.cards().at(1).toMap().value("name").toString(), QStringLiteral("晓晓"));

    // choose takes a card index: index 2 is the voice with id 5, whose stored 1.2 becomes the
    // picker's speed.
    picker.choose(2);
    QCOMPARE(picker.chosenId(), QStringLiteral("5"));
    QCOMPARE(picker.speed(), 1.2);

    // No catalogue yet: nothing chosen, the normal speed shown.
    m_selection->setVoice({});
    picker.open();
    QCOMPARE(picker.chosenId(), QString());
    QCOMPARE(picker.speedLabel(), QStringLiteral("1.0"));
}

void TestVoicePicker::speedIsWrittenBackWithOneDecimal_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("label");
    // The slider range runs from 0.6 to 2.5; values are rounded to one decimal (1.2999 gives 1.3)
    // and a value below the range is raised to 0.6.
    QTest::newRow("lowest") << 0.6 << "0.6";
    QTest::newRow("highest") << 2.5 << "2.5";
    QTest::newRow("rounded") << 1.2999 << "1.3";
    QTest::newRow("below the range") << 0.1 << "0.6";
}

void TestVoicePicker::speedIsWrittenBackWithOneDecimal()
{
    QFETCH(double, value);
    QFETCH(QString, label);
    VoicePicker picker;
    picker.open();
    // The first argument names the slider event; this test uses both the change and the change-end
    // form, and each writes the speed back.
    picker.slide(QStringLiteral("onChanged : "), value);
    QCOMPARE(picker.speedLabel(), label);
    // The speed stays with the voice: its catalogue entry and the selection both carry it.
    QCOMPARE(AppModel::instance()->voices().at(1).toMap().value("voice_speed").toString(), label);
    QCOMPARE(m_selection->voiceSpeed(), label);
    QCOMPARE(
        AppModel::instance()->voices().at(2).toMap().value("voice_speed").toString(), QStringLiteral("1.2"));

    // A voice chosen in the sheet but not selected keeps its speed to itself.
    picker.choose(2);
    // After showing the voice at index 2, only that catalogue entry moves to 2.0; the selection
    // still holds the speed set above because id 5 was never confirmed.
    picker.slide(QStringLiteral("onChangeEnd : "), 2.0);
    QCOMPARE(
        AppModel::instance()->voices().at(2).toMap().value("voice_speed").toString(), QStringLiteral("2.0"));
    QCOMPARE(m_selection->voiceSpeed(), label);
}

void TestVoicePicker::closingWithoutConfirmKeepsTheVoice()
{
    {
        VoicePicker picker;
        picker.open();
        picker.choose(0);
        // The braces destroy this picker before the check, so closing and destruction together
        // must leave the selection on id 2.
        picker.close();
    }
    QCOMPARE(m_selection->commentatorId(), QStringLiteral("2"));

    VoicePicker picker;
    picker.open();
    picker.choose(0);
    // Confirm copies the shown voice into the selection: the none entry's id 0 and its speed 1.0.
    picker.confirm();
    QCOMPARE(m_selection->commentatorId(), QStringLiteral("0"));
    QCOMPARE(m_selection->voiceSpeed(), QStringLiteral("1.0"));
}

void TestVoicePicker::auditionNeedsAVoice()
{
    ClientFixture fixture;
    m_selection->setVoice({});
    VoicePicker picker;
    picker.open();
    // With no voice selected the audition stops at the toast: no call is under way and nothing
    // reaches the responder.
    picker.audition();
    QCOMPARE(Toast::instance()->text(), QStringLiteral("请先选择配音员"));
    QCOMPARE(fixture.underWay(), 0);
    QVERIFY(fixture.responder.requests().isEmpty());
}

void TestVoicePicker::auditionAsksForTheSample_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("toast");
    // Without a playable sample the reply is dropped silently.
    QTest::newRow("refused") << QByteArray(R"({"code":40000,"message":"bad"})") << int(Toast::None);
    QTest::newRow("url not text") << QByteArray(R"({"code":10000,"data":{"voice_url":5}})")
                                  << int(Toast::None);
    QTest::newRow("data not an object") << QByteArray(R"({"code":10000,"data":"x"})") << int(Toast::None);
}

void TestVoicePicker::auditionAsksForTheSample()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, toast);
    ClientFixture fixture;
    // The single queued reply answers the one demo request the audition sends.
    fixture.responder.enqueue(ScriptedReply::json(reply));
    VoicePicker picker;
    picker.open();
    // The speed is moved before auditioning, so the request body must carry the unconfirmed 1.3 as
    // text next to the selected id 2.
    picker.slide(QStringLiteral("onChanged : "), 1.3);
    picker.audition();
    // The loading toast appears at once, before any reply; the wait below sees it replaced by the
    // row's expected kind.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QVERIFY(fixture.responder.waitForRequests(1));
    QTRY_COMPARE(int(Toast::instance()->kind()), toast);
    const RecordedRequest sent = fixture.requestsTo("/api/video/voiceDemo").constFirst();
    QCOMPARE(sent.body, QByteArray(R"({"voice_speed":"1.3","commentator_id":"2"})"));
}

QTEST_MAIN(TestVoicePicker)
#include "tst_voicepicker.moc"
