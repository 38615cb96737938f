/*
 * Feeds reply bodies through ApiCall::decode and then the Envelope readers. Each row checks five
 * things: whether "code" is the accepted integer, whether it is an integer at all, the message,
 * whether "data" is an object, and the integer read from data.qr_status. Rows cover well-formed
 * replies, codes of the wrong type or with a fraction, bodies that are empty, HTML or an array,
 * and data or status fields of the wrong type.
 */
#include "ApiCall.h"
#include "Envelope.h"

#include <QTest>

// Every reply body goes through the client's decoder and then the envelope reader, as a
// screen sees it.
class TestEnvelope : public QObject
{
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
};

void TestEnvelope::reader_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("accepted"); // code is the integer 10000
    QTest::addColumn<bool>("envelope"); // code is an integer at all: the message is for the user
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("hasData"); // data is an object
    QTest::addColumn<QVariant>("status"); // data.qr_status as an integer, invalid when it is none

    const QByteArray json = "application/json";
    QTest::newRow("success") << json << QByteArray(R"({"code":10000,"message":"ok","data":{"qr_status":2}})")
                             << true << true << "ok" << true << QVariant(2);
    // 10000.0 is accepted as 10000, so the reader goes by numeric value rather than the JSON
    // spelling. The 10000.5 row below is not whole, so it is neither accepted nor an envelope.
    QTest::newRow("code written with a fraction")
        << json << QByteArray(R"({"code":10000.0,"data":{"qr_status":0}})") << true << true << "" << true
        << QVariant(0);
    QTest::newRow("another code") << json << QByteArray(R"({"code":40001,"message":"请先登录"})") << false
                                  << true << "请先登录" << false << QVariant();
    // A code given as text is not an envelope, yet its message "ok" is still read and its data is
    // still an object. The message and data readers do not depend on the code.
    QTest::newRow("code as text") << json << QByteArray(R"({"code":"10000","message":"ok","data":{}})")
                                  << false << false << "ok" << true << QVariant();
    QTest::newRow("code as a boolean")
        << json << QByteArray(R"({"code":true,"data":{}})") << false << false << "" << true << QVariant();
    QTest::newRow("code null") << json << QByteArray(R"({"code":null})") << false << false << "" << false
                               << QVariant();
    QTest::newRow("code with a fraction")
        << json << QByteArray(R"({"code":10000.5})") << false << false << "" << false << QVariant();
    // These bodies are not JSON objects, yet decode must still succeed. The readers then find no
    // code, message or data.
    QTest::newRow("empty 200 body") << json << QByteArray() << false << false << "" << false << QVariant();
    QTest::newRow("HTML page") << QByteArray("text/html") << QByteArray("<html><body>502</body></html>")
                               << false << false << "" << false << QVariant();
    QTest::newRow("array body") << json << QByteArray("[10000]") << false << false << "" << false
                                << QVariant();
    // Data that is a list, a JSON-encoded string or null is not an object. dataMap then gives an
    // empty map and no status, even though the code is accepted.
    QTest::newRow("data is a list") << json << QByteArray(R"({"code":10000,"data":[{"qr_status":2}]})")
                                    << true << true << "" << false << QVariant();
    QTest::newRow("data is text") << json << QByteArray(R"({"code":10000,"data":"{\"qr_status\":2}"})")
                                  << true << true << "" << false << QVariant();
    QTest::newRow("data null") << json << QByteArray(R"({"code":10000,"data":null})") << true << true << ""
                               << false << QVariant();
    // Text, a fraction and 1e300 yield no integer. 1e300 is whole but outside qint64. 4294967298
    // exceeds 32 bits and must come back in full as a qint64.
    QTest::newRow("status as text") << json << QByteArray(R"({"code":10000,"data":{"qr_status":"2"}})")
                                    << true << true << "" << true << QVariant();
    QTest::newRow("status with a fraction")
        << json << QByteArray(R"({"code":10000,"data":{"qr_status":1.5}})") << true << true << "" << true
        << QVariant();
    QTest::newRow("status beyond exact doubles")
        << json << QByteArray(R"({"code":10000,"data":{"qr_status":1e300}})") << true << true << "" << true
        << QVariant();
    QTest::newRow("large whole status")
        << json << QByteArray(R"({"code":10000,"data":{"qr_status":4294967298}})") << true << true << ""
        << true << QVariant(Q_INT64_C(4294967298));
}

void TestEnvelope::reader()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, accepted);
    QFETCH(bool, envelope);
    QFETCH(QString, message);
    QFETCH(bool, hasData);
    QFETCH(QVariant, status);

    const ApiResult result = ApiCall::decode(body, contentType);
    // Decoding must succeed for every row, even non-JSON bodies, and the decoder's message is
    // printed if it does not.
    QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    const QVariantMap reply = result.data();

    QCOMPARE(Envelope::hasCode(reply), accepted);
    QCOMPARE(Envelope::isEnvelope(reply), envelope);
    QCOMPARE(Envelope::message(reply), message);
    QCOMPARE(Envelope::object(reply, QStringLiteral("data")).has_value(), hasData);
    // When data is not an object, dataMap must fall back to an empty map rather than something
    // else.
    if (!hasData)
        QVERIFY(Envelope::dataMap(reply).isEmpty());
    const std::optional<qint64> read
        = Envelope::integer(Envelope::dataMap(reply), QStringLiteral("qr_status"));
    // An invalid QVariant in the table stands for "no integer read".
    QCOMPARE(read.has_value(), status.isValid());
    if (read)
        QCOMPARE(*read, status.toLongLong());
}

QTEST_GUILESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
