/*
 * Checks that WebMessageChannel passes on only text that parses as a JSON object. Each data row
 * posts one message, and the spy on messageReceived must count one emission for the object row and
 * none for an array, a number, plain text, a truncated object or an empty string.
 */
#include "WebMessageChannel.h"

#include <QSignalSpy>
#include <QTest>

class TestWebMessageChannel : public QObject
{
    Q_OBJECT

private slots:
    void onlyJsonObjectsAreTaken_data();
    void onlyJsonObjectsAreTaken();
};

void TestWebMessageChannel::onlyJsonObjectsAreTaken_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("taken");
    QTest::newRow("object") << R"({"action":"close","id":3})" << true;
    QTest::newRow("array") << "[1,2]" << false;
    QTest::newRow("number") << "42" << false;
    QTest::newRow("plain text") << "hello" << false;
    QTest::newRow("broken object") << R"({"action":)" << false;
    QTest::newRow("empty") << "" << false;
}

void TestWebMessageChannel::onlyJsonObjectsAreTaken()
{
    QFETCH(QString, message);
    QFETCH(bool, taken);
    WebMessageChannel channel;
    QSignalSpy received(&channel, &WebMessageChannel::messageReceived);
    channel.postMessage(message);
    QCOMPARE(received.count(), taken ? 1 : 0);
    // The first argument of the first emission is read as a map, so the object row also proves
    // that the parsed fields arrive: its action must read close.
    if (taken)
        QCOMPARE(
            received.constFirst().constFirst().toMap().value("action").toString(), QStringLiteral("close"));
    // Checked on every row, whatever the message: the channel always reports a non-empty name.
    QVERIFY(!WebMessageChannel::channelName().isEmpty());
}

QTEST_GUILESS_MAIN(TestWebMessageChannel)
#include "tst_webmessagechannel.moc"
