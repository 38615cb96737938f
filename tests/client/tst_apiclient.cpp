/*
 * Drives ApiClient against local ScriptedResponder servers to pin down how each call ends. It
 * covers the failure message chosen for each network fault, how reply bodies become result data,
 * redirect limits and origin rules, default headers, request encoding, cancellation, and what the
 * net log may show. Calls go through await, which starts the call with a callback, spins the event
 * loop until a result arrives, and turns a missing or repeated callback into a failure text. The
 * two log tests install a category filter and a message handler that collect qirvo.net output into
 * g_log, and restore the previous ones before asserting.
 */
#include "ApiCall.h"
#include "ApiClient.h"
#include "LogRedaction.h"
#include "ScriptedResponder.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTest>

using Mode = ScriptedReply::Mode;

namespace {

// Runs one call and waits for its single result.
ApiResult await(const std::function<QPointer<ApiCall>(ApiClient::Callback)> &start, int timeoutMs = 10000)
{
    std::optional<ApiResult> result;
    int calls = 0;
    start([&](const ApiResult &r) {
        result = r;
        ++calls;
    });
    // On timeout, a made-up failure text is returned so the comparisons fail instead of the test
    // hanging.
    if (!QTest::qWaitFor([&] { return result.has_value(); }, timeoutMs))
        return ApiFailure{QStringLiteral("<test: no result>")};
    // One more event-loop pass lets a late second invocation of the callback be counted before
    // calls is checked.
    QTest::qWait(0);
    if (calls != 1)
        return ApiFailure{QStringLiteral("<test: callback ran %1 times>").arg(calls)};
    return *result;
}

ApiResult post(ApiClient &client, const QUrl &url, const JsonFields &body = {})
{
    // A null context means the callback is not tied to any object's lifetime.
    return await([&](auto done) { return client.post(url.toString(), body, nullptr, done); });
}

// Listening on port 0 lets the system pick a free port. After close nothing listens there, so a
// connection is refused unless another process grabs the port in between.
QString closedPortUrl()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    const quint16 port = server.serverPort();
    server.close();
    return QStringLiteral("http://127.0.0.1:%1/api/user").arg(port);
}

// Holds the filter that was active before netLogOn, so netLogOn can chain to it.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
void netLogOn(QLoggingCategory *category)
{
    // The previous filter runs first so its settings apply to every category; only qirvo.net debug
    // output is then forced on.
    if (g_previousFilter)
        g_previousFilter(category);
    if (qstrcmp(category->categoryName(), "qirvo.net") == 0)
        category->setEnabled(QtDebugMsg, true);
}

QStringList g_log;
// Type and context are ignored: only the message text is kept, in arrival order.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

} // namespace

class TestApiClient : public QObject
{
    Q_OBJECT

private slots:
    void failures_data();
    void failures();
    void selfSignedCertificateIsRefused();
    void cancelGivesCancel();
    void bodyRules_data();
    void bodyRules();
    void aDroppedConnectionIsNotSentAgain_data();
    void aDroppedConnectionIsNotSentAgain();
    void redirects_data();
    void redirects();
    void redirectsStayWithTheirOrigin_data();
    void redirectsStayWithTheirOrigin();
    void defaultHeadersAreSentAndCopiedAtCallTime();
    void emptyAuthorizationIsSentNotOmitted();
    void bodyKeepsKeyOrderAndGetSendsQuery();
    void replyForDestroyedContextIsIgnored();
    void logNeverShowsSecrets();
    void longBodiesAreCutInTheLog();
};

void TestApiClient::failures_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("expected");

    QTest::newRow("refused") << "refused" << ApiCall::noConnectionMessage();
    QTest::newRow("connect timeout") << "unaccepted" << ApiCall::connectTimeoutMessage();
    QTest::newRow("send timeout") << "never-read" << ApiCall::sendTimeoutMessage();
    QTest::newRow("receive timeout") << "hold" << ApiCall::receiveTimeoutMessage();
    QTest::newRow("closed without reply") << "close" << ApiCall::noConnectionMessage();
    QTest::newRow("500 with envelope") << "500" << ApiCall::responseErrorMessage();
    QTest::newRow("404") << "404" << ApiCall::responseErrorMessage();
    // For this row the message must begin with the empty-detail form and carry extra text after
    // it; failures checks both.
    QTest::newRow("malformed JSON") << "bad-json" << ApiCall::otherErrorMessage(QString());
}

void TestApiClient::failures()
{
    QFETCH(QString, setup);
    QFETCH(QString, expected);

    ApiClient client;
    // Short limits keep the timeout rows fast; each row exceeds only its own phase.
    client.setTimeouts({.connectMs = 300, .sendMs = 300, .receiveMs = 300});
    ScriptedResponder responder;
    UnacceptingListener unaccepting;
    QString url = responder.url(QStringLiteral("/api/user")).toString();
    JsonFields body{{QStringLiteral("phone"), QStringLiteral("13800000000")}};

    if (setup == "refused") {
        url = closedPortUrl();
    } else if (setup == "unaccepted") {
        url = unaccepting.url(QStringLiteral("/api/user")).toString();
    } else if (setup == "never-read") {
        // Connect and receive get 5000 ms so that only the 300 ms send limit can expire.
        client.setTimeouts({.connectMs = 5000, .sendMs = 300, .receiveMs = 5000});
        responder.enqueue(ScriptedReply::withMode(Mode::NeverRead));
        // Far more than the socket buffers hold, so the upload stalls.
        body.insert(QStringLiteral("blob"), QString(48 * 1024 * 1024, QLatin1Char('x')));
    } else if (setup == "hold") {
        responder.enqueue(ScriptedReply::withMode(Mode::Hold));
    } else if (setup == "close") {
        responder.enqueue(ScriptedReply::withMode(Mode::CloseWithoutReply));
    } else if (setup == "500") {
        responder.enqueue(ScriptedReply::json(R"({"code":10000,"message":"服务器开小差了","data":{}})", 500));
    } else if (setup == "404") {
        responder.enqueue(ScriptedReply::text("not here", "text/plain", 404));
    } else if (setup == "bad-json") {
        responder.enqueue(ScriptedReply::json(R"({"code":10000,"data":)"));
    }

    const ApiResult result = post(client, QUrl(url), body);
    QVERIFY(!result.isSuccess());
    // For malformed JSON, e.g. {"code":10000,"data": cut short, the parse detail follows the
    // common prefix, so only the prefix and a greater length are checked.
    if (expected == ApiCall::otherErrorMessage(QString()))
        QVERIFY2(result.message().startsWith(expected) && result.message().size() > expected.size(),
            qPrintable(result.message()));
    else
        QCOMPARE(result.message(), expected);
}

void TestApiClient::selfSignedCertificateIsRefused()
{
    ApiClient client;
    // The responder serves TLS with a self-signed certificate. The client refuses the handshake,
    // reports it as no connection, and no HTTP request is ever recorded.
    ScriptedResponder tls(QStringLiteral(QIRVO_TEST_DATA_DIR "/selfsigned.crt"),
        QStringLiteral(QIRVO_TEST_DATA_DIR "/selfsigned.key"));
    const ApiResult result = post(client, tls.url(QStringLiteral("/api/user")));
    QCOMPARE(result.message(), ApiCall::noConnectionMessage());
    QVERIFY(tls.requests().isEmpty());
}

void TestApiClient::cancelGivesCancel()
{
    ApiClient client;
    ScriptedResponder responder;
    responder.enqueue(ScriptedReply::withMode(Mode::Hold));
    const ApiResult result = await([&](auto done) {
        QPointer<ApiCall> call = client.post(responder.url().toString(), {}, nullptr, done);
        // The call is the connection's context, so the lambda is dropped if the call is gone.
        // Cancelling when the request lands, while Hold keeps the reply pending, must yield the
        // cancel message.
        connect(&responder, &ScriptedResponder::requestReceived, call, [call] { call->cancel(); });
        return call;
    });
    QCOMPARE(result.message(), ApiCall::cancelMessage());
}

void TestApiClient::bodyRules_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QVariantMap>("expected");

    // Worked cases: a JSON object becomes the data map as is; a code other than 10000 is still a
    // success; an array, or plain text, is wrapped under "data"; an empty 200 gives an empty map;
    // a charset suffix still counts as JSON.
    QTest::newRow("object") << QByteArray("application/json")
                            << QByteArray(R"({"code":10000,"data":{"a":1}})")
                            << QVariantMap{{"code", 10000}, {"data", QVariantMap{{"a", 1}}}};
    QTest::newRow("other code is still a success")
        << QByteArray("application/json") << QByteArray(R"({"code":40001,"message":"请先登录"})")
        << QVariantMap{{"code", 40001}, {"message", QStringLiteral("请先登录")}};
    QTest::newRow("array under data") << QByteArray("application/json; charset=utf-8") << QByteArray("[1,2]")
                                      << QVariantMap{{"data", QVariantList{1, 2}}};
    QTest::newRow("empty 200") << QByteArray("application/json") << QByteArray() << QVariantMap{};
    QTest::newRow("plain text under data")
        << QByteArray("text/plain") << QByteArray("hello") << QVariantMap{{"data", "hello"}};
}

void TestApiClient::bodyRules()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QVariantMap, expected);

    ApiClient client;
    ScriptedResponder responder;
    responder.enqueue(ScriptedReply::text(body, contentType));
    const ApiResult result = post(client, responder.url());
    QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    // Comparing as JSON documents ignores differences between QVariant number types in parsed and
    // expected values.
    QCOMPARE(QJsonDocument::fromVariant(result.data()), QJsonDocument::fromVariant(expected));
}

void TestApiClient::aDroppedConnectionIsNotSentAgain_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::newRow("POST") << QByteArray("POST");
    QTest::newRow("GET") << QByteArray("GET");
}

void TestApiClient::aDroppedConnectionIsNotSentAgain()
{
    QFETCH(QByteArray, method);

    ApiClient client;
    ScriptedResponder responder;
    // Only the first connection drops; any second attempt would be answered.
    responder.enqueue(ScriptedReply::withMode(Mode::CloseWithoutReply));
    const QUrl url = responder.url(QStringLiteral("/api/user/sendCode"));
    const JsonFields fields{{"phone", "13800000000"}};
    const auto call = [&] {
        return await([&](auto done) {
            return method == "GET" ? client.get(url.toString(), fields, nullptr, done)
                                   : client.post(url.toString(), fields, nullptr, done);
        });
    };

    const ApiResult dropped = call();
    QCOMPARE(dropped.message(), ApiCall::noConnectionMessage());
    // Exactly one recorded request shows the dropped call was not resent, for GET as well as POST.
    QCOMPARE(responder.requests().size(), 1);

    // The client is unchanged: the next call is one exchange of its own.
    QVERIFY2(call().isSuccess(), "the next call goes through");
    QCOMPARE(responder.requests().size(), 2);
    // The second request keeps the method of its own call.
    QCOMPARE(responder.requests().at(1).method, method);
}

void TestApiClient::redirects_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<bool>("succeeds");
    QTest::newRow("5 redirects are followed") << 5 << true;
    QTest::newRow("a 6th fails") << 6 << false;
}

void TestApiClient::redirects()
{
    QFETCH(int, hops);
    QFETCH(bool, succeeds);

    ApiClient client;
    ScriptedResponder responder;
    // The handler reads the number after the last slash and redirects to one less. So /hop/5 goes
    // 5, 4, 3, 2, 1, 0 and arrives after five redirects, while /hop/6 needs six and must fail with
    // the other-error prefix.
    responder.setHandler([](const RecordedRequest &request) {
        const int left = request.target.mid(request.target.lastIndexOf('/') + 1).toInt();
        if (left > 0)
            return ScriptedReply::redirect("/hop/" + QByteArray::number(left - 1));
        return ScriptedReply::json(R"({"code":10000,"data":"arrived"})");
    });
    const ApiResult result = await([&](auto done) {
        return client.get(responder.url(QStringLiteral("/hop/%1").arg(hops)).toString(), {}, nullptr, done);
    });
    QCOMPARE(result.isSuccess(), succeeds);
    if (succeeds)
        QCOMPARE(result.data().value("data").toString(), QStringLiteral("arrived"));
    else
        QVERIFY2(
            result.message().startsWith(ApiCall::otherErrorMessage(QString())), qPrintable(result.message()));
}

void TestApiClient::redirectsStayWithTheirOrigin_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("sameOrigin");
    QTest::addColumn<QByteArray>("method"); // of the second exchange, when followed

    for (int status : {301, 302, 307, 308}) {
        // 301 and 302 turn the follow-up into a body-less GET; 307 and 308 keep POST and its body.
        const QByteArray method = status >= 307 ? "POST" : "GET";
        QTest::addRow("%d same origin", status) << status << true << method;
        QTest::addRow("%d other origin", status) << status << false << method;
    }
}

void TestApiClient::redirectsStayWithTheirOrigin()
{
    QFETCH(int, status);
    QFETCH(bool, sameOrigin);
    QFETCH(QByteArray, method);

    ApiClient client;
    client.addHeaders({{"Authorization", "tok-redirected-7c1"}});
    ScriptedResponder origin;
    ScriptedResponder other; // another port: another origin
    // Landing is an absolute URL carrying either the origin's port or the other responder's port.
    const QByteArray landing = (sameOrigin ? origin : other).url(QStringLiteral("/landing")).toEncoded();
    origin.enqueue(ScriptedReply::redirect(landing, status));
    const QByteArray body = R"({"phone":"13800000000","code":"73915"})";

    const ApiResult result = post(client, origin.url(QStringLiteral("/api/user/bindPhone")),
        {{"phone", "13800000000"}, {"code", "73915"}});

    if (!sameOrigin) {
        QVERIFY2(
            result.message().startsWith(ApiCall::otherErrorMessage(QString())), qPrintable(result.message()));
        // The cross-origin redirect fails before any connection to the other host: no request and
        // a connection count of zero.
        QCOMPARE(origin.requests().size(), 1);
        QVERIFY2(other.requests().isEmpty(), "neither the token nor the body reach the other host");
        QCOMPARE(other.connectionCount(), 0);
        return;
    }
    QVERIFY2(result.isSuccess(), qPrintable(result.message()));
    QCOMPARE(origin.requests().size(), 2);
    const RecordedRequest &second = origin.requests().at(1);
    QCOMPARE(second.target, QByteArray("/landing"));
    QCOMPARE(second.method, method);
    // On the same origin, the default Authorization header is carried to the redirect target.
    QCOMPARE(second.header("Authorization"), QByteArray("tok-redirected-7c1"));
    // The body is resent only when the method stays POST.
    QCOMPARE(second.body, method == "POST" ? body : QByteArray());
}

void TestApiClient::defaultHeadersAreSentAndCopiedAtCallTime()
{
    ApiClient client;
    ScriptedResponder responder;
    client.addHeaders(
        {{"Authorization", "tok-1"}, {"platform", "Windows"}, {"language", "zh"}, {"version", "1.0.0"}});

    std::optional<ApiResult> first;
    // The first call is started without waiting; its callback only records the result, and it is
    // awaited below with QTRY.
    client.post(responder.url().toString(), {}, nullptr, [&](const ApiResult &r) { first = r; });
    // Changed after the first call started: only the second call carries it.
    client.addHeaders({{"version", "2.0.0"}});
    QVERIFY(post(client, responder.url()).isSuccess());
    QTRY_VERIFY(first.has_value());

    QCOMPARE(responder.requests().size(), 2);
    QList<QByteArray> versions;
    for (const RecordedRequest &request : responder.requests()) {
        // Content-type is sent on every request, even with an empty body.
        QCOMPARE(request.header("Content-type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("tok-1"));
        QCOMPARE(request.header("platform"), QByteArray("Windows"));
        QCOMPARE(request.header("language"), QByteArray("zh"));
        versions << request.header("version");
    }
    // The two requests may arrive in either order, so versions are sorted before comparing.
    std::sort(versions.begin(), versions.end());
    QCOMPARE(versions, (QList<QByteArray>{"1.0.0", "2.0.0"}));
}

void TestApiClient::emptyAuthorizationIsSentNotOmitted()
{
    ApiClient client;
    ScriptedResponder responder;
    client.addHeaders({{"Authorization", QByteArray()}});
    QVERIFY(post(client, responder.url()).isSuccess());
    // hasHeader tells an empty header apart from an absent one.
    QVERIFY(responder.requests().constFirst().hasHeader("Authorization"));
    QCOMPARE(responder.requests().constFirst().header("Authorization"), QByteArray(""));
}

void TestApiClient::bodyKeepsKeyOrderAndGetSendsQuery()
{
    ApiClient client;
    ScriptedResponder responder;
    // Fields keep insertion order in the JSON body: an int stays a number, "7" stays a string, and
    // a null QVariant becomes null.
    QVERIFY(post(client, responder.url(),
        {{"texts", "[\"一\"]"}, {"style_id", 3}, {"commentator_id", "7"}, {"bgm_id", QVariant()}})
                .isSuccess());
    QCOMPARE(responder.requests().at(0).method, QByteArray("POST"));
    const QByteArray expectedBody = R"({"texts":"[\"一\"]","style_id":3,"commentator_id":"7","bgm_id":null})";
    QCOMPARE(responder.requests().at(0).body, expectedBody);

    QVERIFY(await([&](auto done) {
        return client.get(responder.url(QStringLiteral("/api/course/book")).toString(),
            {{"course_id", 12}, {"device", "a b&c"}}, nullptr, done);
    }).isSuccess());
    QCOMPARE(responder.requests().at(1).method, QByteArray("GET"));
    // GET fields become the query in order, with the space encoded as %20 and the ampersand as
    // %26.
    QCOMPARE(responder.requests().at(1).target, QByteArray("/api/course/book?course_id=12&device=a%20b%26c"));
    QVERIFY(responder.requests().at(1).body.isEmpty());
}

void TestApiClient::replyForDestroyedContextIsIgnored()
{
    ApiClient client;
    ScriptedResponder responder;
    responder.enqueue(ScriptedReply::withMode(Mode::Hold));
    // screen is the call's context; deleting it before the cancel means the cancel result has no
    // one to reach.
    auto *screen = new QObject;
    bool called = false;
    QPointer<ApiCall> call
        = client.post(responder.url().toString(), {}, screen, [&](const ApiResult &) { called = true; });
    // Waits until the request is on the server, so the call is still in flight when its context
    // dies.
    QVERIFY(responder.waitForRequests(1));
    delete screen;
    call->cancel();
    // QPointer turns null once the ApiCall object is deleted.
    QTRY_VERIFY(call.isNull()); // the call has finished and cleaned up
    QVERIFY(!called);
}

void TestApiClient::logNeverShowsSecrets()
{
    ApiClient client;
    ScriptedResponder responder;
    const QByteArray token = "tok-3f9c2a7e-session";
    // Only the request token is registered with LogRedaction. The reply token, code, qcodes and
    // phone numbers are not, so keeping them out of the log is left to ApiClient's own logging.
    LogRedaction::addSecret(QString::fromLatin1(token));
    client.addHeaders({{"Authorization", token}});
    responder.enqueue(ScriptedReply::json(
        R"({"code":10000,"token":"tok-from-reply-88e1","user":{"user_id":5,"phone":"13911112222"},)"
        R"("data":{"qcode":"qc-51f0e2","qr_status":1}})"));

    // The net log is on here whatever QT_LOGGING_RULES says.
    g_previousFilter = QLoggingCategory::installFilter(netLogOn);
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const ApiResult result = post(client, responder.url(QStringLiteral("/api/user/bindPhone")),
        {{"phone", "13800000000"}, {"code", "73915"}, {"qcode", "qc-77d3"}, {"type", "bind-4471"}});
    // Handler and filter are restored before asserting, so failure output goes to the normal log.
    qInstallMessageHandler(previous);
    QLoggingCategory::installFilter(g_previousFilter);

    QVERIFY(result.isSuccess());
    QCOMPARE(result.data().value("token").toString(), QStringLiteral("tok-from-reply-88e1"));
    const QString log = g_log.join('\n');
    QVERIFY2(log.contains(QLatin1String("/api/user/bindPhone")), "the exchange is logged");
    QVERIFY2(log.contains(QLatin1String("bind-4471")), "ordinary values are logged");
    QVERIFY2(log.contains(QLatin1String("\"qr_status\":1")), "ordinary reply values are logged");
    for (const char *secret : {"tok-3f9c2a7e-session", "tok-from-reply-88e1", "73915", "qc-77d3", "qc-51f0e2",
             "13800000000", "13911112222"})
        QVERIFY2(!log.contains(QLatin1String(secret)), secret);
}

void TestApiClient::longBodiesAreCutInTheLog()
{
    ApiClient client;
    ScriptedResponder responder;
    // A 3 MiB string makes the reply 3145761 bytes: 30 bytes of prefix, the text, and 3 closing
    // bytes.
    const QByteArray text(3 * 1024 * 1024, 'x');
    const QByteArray reply = R"({"code":10000,"data":{"text":")" + text + R"("}})";
    responder.enqueue(ScriptedReply::json(reply));

    g_previousFilter = QLoggingCategory::installFilter(netLogOn);
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    const ApiResult result = post(client, responder.url(QStringLiteral("/api/layout/info")));
    qInstallMessageHandler(previous);
    QLoggingCategory::installFilter(g_previousFilter);

    // The parsed data still holds the whole text, so cutting applies only to the log.
    QCOMPARE(result.data().value("data").toMap().value("text").toString().size(), text.size());
    const QString fullLength = QStringLiteral("%1 bytes").arg(reply.size());
    bool replyLogged = false;
    for (const QString &line : std::as_const(g_log)) {
        // Every captured line stays below twice LogRedaction::maxLoggedChars.
        QVERIFY2(line.size() < 2 * LogRedaction::maxLoggedChars, "no line holds the whole body");
        // A line starting with "reply" must state the full length, e.g. "3145761 bytes".
        replyLogged = replyLogged || (line.startsWith(QLatin1String("reply")) && line.contains(fullLength));
    }
    QVERIFY2(replyLogged, "the reply is logged with its full length");
}

QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_apiclient.moc"
