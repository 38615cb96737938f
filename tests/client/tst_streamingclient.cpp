/*
 * Drives StreamingClient against a local ScriptedResponder and records every callback as one line
 * of text, so each case compares a single list. A case scripts the server's reply, starts one
 * streamPost through Recorder, and waits until Recorder sees a closing line. Where it matters, it
 * also waits until the responder has no open connection, then compares the recorded lines.
 * ManualClock makes the typing-out of a whole JSON reply advance only when the test moves the
 * clock. The cases cover markers and characters split across packets, whole and failed replies,
 * cancelling, a destroyed context, redirects, and per-call copies of headers with the token kept
 * out of the log.
 */
#include "ApiClient.h"
#include "ManualClock.h"
#include "ScriptedResponder.h"
#include "StreamingClient.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTest>

using Mode = ScriptedReply::Mode;
// Registers ScriptedReply as a metatype so it can be used as a QTest data column.
Q_DECLARE_METATYPE(ScriptedReply)

namespace {

// Each callback as one line, in the order they ran:
//   text:<fragment>   data:<data as JSON>:<textDelivered>
//   done:<code or {}>:<ok>:<textDelivered>   end:<ok>:<textDelivered>
//   cut:<ok>:<textDelivered> (an event stream that closed before its marker)
struct Recorder
{
    QStringList events;

    static QString flag(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

    // Posts layout_id and stream to url with three callbacks. Fragments become text lines. The
    // data map becomes compact JSON plus the textDelivered flag. The result becomes end or cut
    // when the stream itself ended; otherwise it becomes done with the envelope's code, or {} when
    // no envelope was parsed.
    CancelHandle start(StreamingClient &client, const QUrl &url, QObject *context = nullptr)
    {
        return client.streamPost(
            url.toString(),
            {{QStringLiteral("layout_id"), QStringLiteral("11")}, {QStringLiteral("stream"), 1}}, context,
            [this](const QString &fragment) { events << QStringLiteral("text:") + fragment; },
            [this](const QVariantMap &data, bool textDelivered) {
                events << QStringLiteral("data:")
                        + QString::fromUtf8(QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact))
                        + QLatin1Char(':') + flag(textDelivered);
            },
            [this](const StreamResult &result, bool ok, bool textDelivered) {
                if (result.endOfStream) {
                    events << QStringLiteral("%1:%2:%3")
                                  .arg(result.cut ? "cut" : "end", flag(ok), flag(textDelivered));
                    return;
                }
                const QString code = result.envelope.isEmpty() ? QStringLiteral("{}")
                                                               : result.envelope.value("code").toString();
                events << QStringLiteral("done:%1:%2:%3").arg(code, flag(ok), flag(textDelivered));
            });
    }

    bool ended() const
    {
        // done:{}:0:0 is the only done line that closes a case, as with HTTP 500, a closed
        // connection or a cancel. Other done lines are followed by more events, such as
        // done:{}:0:1 after a summary that failed to parse.
        return std::any_of(events.cbegin(), events.cend(), [](const QString &e) {
            return e.startsWith(QLatin1String("end:")) || e.startsWith(QLatin1String("cut:"))
                || e == QLatin1String("done:{}:0:0");
        });
    }
};

// Fragments far enough apart that each reaches the client as a packet of its own.
ScriptedReply paced(const QList<QByteArray> &fragments, const QByteArray &contentType, int status = 200)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", contentType}};
    // Chunked encoding lets the body end cleanly after the last fragment. The dropped-stream cases
    // turn it off and announce a larger Content-Length instead, so the connection closes short of
    // the body.
    reply.chunked = true;
    for (const QByteArray &fragment : fragments)
        reply.fragments << std::pair{60, fragment};
    return reply;
}

const QByteArray eventStream = "text/event-stream; charset=utf-8";
const QByteArray json = "application/json";

// Collects every message while captureLog is installed, for the check that the token never reaches
// the log.
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}

} // namespace

class TestStreamingClient : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void markerCutAnywhereIsNeverShown_data();
    void markerCutAnywhereIsNeverShown();
    void typingFollowsTheClock_data();
    void typingFollowsTheClock();
    void cancel_data();
    void cancel();
    void aGoneContextHearsNothingWhileTheExchangeEnds();
    void oneExchangeAndOnlySameOriginRedirects_data();
    void oneExchangeAndOnlySameOriginRedirects();
    void headersAreCopiedPerCallAndTheTokenIsNeverLogged();
};

void TestStreamingClient::replies_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QStringList>("expected");

    const QByteArray summary = R"({"code":10000,"message":"ok","data":{"answer":"你好世界"}})";
    const QString data = QStringLiteral(R"(data:{"answer":"你好世界"}:1)");

    // In an event stream, the [DONE] marker ends the text and the JSON after it is the summary.
    // Its data is delivered with textDelivered 1, then done with its code, then end:0:1.
    QTest::newRow("text, marker, summary in two pieces") << paced(
        {"你好", "世界", "[DONE]", R"({"code":10000,"message":"ok",)", R"("data":{"answer":"你好世界"}})"},
        eventStream) << QStringList{"text:你好", "text:世界", "text:", data, "done:10000:1:1", "end:0:1"};
    // Only the white space before the first visible character is dropped; the space that leads the
    // second fragment is kept.
    QTest::newRow("leading white space is not shown") << paced({" \n\t 你好", " 世界", "[DONE]", summary},
        eventStream) << QStringList{"text:你好", "text: 世界", "text:", data, "done:10000:1:1", "end:0:1"};
    // "你好" is E4 BD A0 E5 A5 BD: cut after its first byte and inside the second character.
    QTest::newRow("characters cut between packets")
        << paced({"\xe4", "\xbd\xa0\xe5", "\xa5\xbd\xe4\xb8", "\x96\xe7\x95\x8c", "[DONE]", summary},
               eventStream)
        << QStringList{"text:你", "text:好", "text:世界", "text:", data, "done:10000:1:1", "end:0:1"};
    // Every packet up to the one that completes the marker yields a text line, which is empty when
    // the packet held only marker bytes. Packets after that yield none.
    QTest::newRow("marker cut in two is never shown") << paced({"你好世界", "[DO", "NE]", summary},
        eventStream) << QStringList{"text:你好世界", "text:", "text:", data, "done:10000:1:1", "end:0:1"};
    // The last packet both finishes the marker and starts the summary.
    QTest::newRow("marker cut over three packets, summary behind it")
        << paced({"你好世界[", "DONE", "]" + summary}, eventStream)
        << QStringList{"text:你好世界", "text:", "text:", data, "done:10000:1:1", "end:0:1"};
    QTest::newRow("summary in the marker's packet is read, never shown")
        << paced({"你好世界", "[DONE]" + summary}, eventStream)
        << QStringList{"text:你好世界", "text:", data, "done:10000:1:1", "end:0:1"};
    QTest::newRow("summary begun in the marker's packet, ended in the next")
        << paced({"你好世界[DONE]" + summary.left(20), summary.mid(20)}, eventStream)
        << QStringList{"text:你好世界", data, "done:10000:1:1", "end:0:1"};
    // [D is held back as a possible marker, then released as text together with ON]. The final [
    // is held back too, and is shown when the next packet starts a new marker instead.
    QTest::newRow("a bracket that does not become the marker is text")
        << paced({"你好[D", "ON]世界[", "[DONE]", summary}, eventStream)
        << QStringList{"text:你好", "text:[DON]世界", "text:[", data, "done:10000:1:1", "end:0:1"};
    // The first piece ends on the brace that closes data, so a parse is tried and fails, reported
    // as done:{}:0:1. The next piece completes the object, and the summary is then read as usual.
    QTest::newRow("summary cut after an inner brace: a failed attempt, then success")
        << paced(
               {"你好世界", "[DONE]", R"({"code":10000,"data":{"answer":"你好世界"})", R"(,"message":"ok"})"},
               eventStream)
        << QStringList{"text:你好世界", "text:", "done:{}:0:1", data, "done:10000:1:1", "end:0:1"};
    // A summary code other than 10000 is reported with ok 0 and no data line, and the stream still
    // ends with end:0:1.
    QTest::newRow("summary with another code")
        << paced({"你好", "[DONE]", R"({"code":40001,"message":"额度不足"})"}, eventStream)
        << QStringList{"text:你好", "text:", "done:40001:0:1", "end:0:1"};
    // A JSON reply that is not a stream is judged by its code at once, and with 40001 nothing is
    // typed.
    QTest::newRow("whole reply with 40001") << ScriptedReply::json(R"({"code":40001,"message":"额度不足"})")
                                            << QStringList{"done:40001:0:1", "end:0:0"};
    // Code 200 also counts as ok here. An html answer is handed over as data with textDelivered 0
    // and is not typed.
    QTest::newRow("whole reply shown by the caller")
        << ScriptedReply::json(R"({"code":200,"data":{"answer":"<p>好</p>","answer_type":"html"}})")
        << QStringList{R"(data:{"answer":"<p>好</p>","answer_type":"html"}:0)", "done:200:1:0", "end:0:0"};
    // A body that does not parse gives done with no envelope and ok 0.
    QTest::newRow("whole reply that is not JSON")
        << ScriptedReply::text("oops}", "text/plain") << QStringList{"done:{}:0:1", "end:0:0"};
    // An HTTP error status gives only done:{}:0:0, with no end line, even though the body is a
    // valid success envelope.
    QTest::newRow("HTTP 500 before any text")
        << ScriptedReply::json(R"({"code":10000,"data":{"answer":"好"}})", 500) << QStringList{"done:{}:0:0"};
    QTest::newRow("closed without reply")
        << ScriptedReply::withMode(Mode::CloseWithoutReply) << QStringList{"done:{}:0:0"};

    ScriptedReply dropped = paced({"你好", "世界"}, eventStream);
    dropped.chunked = false;
    dropped.headers << std::pair<QByteArray, QByteArray>{"Content-Length", "4096"};
    // The body stops short of the announced 4096 bytes, so the stream ends as cut and the text
    // already shown is kept.
    QTest::newRow("connection dropped mid-stream keeps the text")
        << dropped << QStringList{"text:你好", "text:世界", "cut:0:1"};
    ScriptedReply droppedInMarker = paced({"你好", "世界[DO"}, eventStream);
    droppedInMarker.chunked = false;
    droppedInMarker.headers << std::pair<QByteArray, QByteArray>{"Content-Length", "4096"};
    // [DO, held back as a possible marker, is released as text when the connection drops.
    QTest::newRow("dropped where a marker might have begun: that was text")
        << droppedInMarker << QStringList{"text:你好", "text:世界", "text:[DO", "cut:0:1"};
}

void TestStreamingClient::replies()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QStringList, expected);

    ManualClock clock;
    ApiClient headers;
    StreamingClient client(&headers);
    ScriptedResponder responder;
    responder.enqueue(reply);
    Recorder recorder;
    recorder.start(client, responder.url(QStringLiteral("/api/layout/send")));
    // The test waits for a closing line, then for the connection to go, then for one more
    // event-loop pass, so any late callback still shows up in the comparison.
    QVERIFY(QTest::qWaitFor([&] { return recorder.ended(); }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return responder.openConnections() == 0; }));
    QTest::qWait(0);
    QCOMPARE(recorder.events, expected);
    // Exactly one request shows the client did not send the exchange again.
    QCOMPARE(responder.requests().size(), 1);
}

void TestStreamingClient::markerCutAnywhereIsNeverShown_data()
{
    QTest::addColumn<int>("cut"); // bytes into "[DONE]" where the first fragment ends
    QTest::addColumn<bool>("summaryWithMarker"); // the summary follows in the second fragment
    // Cut 0 puts the whole marker in the second fragment and cut 6 puts it all in the first. At
    // cut 6 with the summary apart, the second fragment would be empty and is removed below.
    for (int cut = 0; cut <= 6; ++cut) {
        QTest::addRow("cut at %d, summary apart", cut) << cut << false;
        QTest::addRow("cut at %d, summary with the marker", cut) << cut << true;
    }
}

// Whatever the fragments cut, the text shown is exactly the article, and the summary is read.
void TestStreamingClient::markerCutAnywhereIsNeverShown()
{
    QFETCH(int, cut);
    QFETCH(bool, summaryWithMarker);

    const QByteArray article = "从前有座山，山上有座庙。";
    const QByteArray summary = R"({"code":10000,"message":"ok","data":{"answer":"从前"}})";
    const QByteArray marker = "[DONE]";
    QList<QByteArray> fragments{article + marker.left(cut), marker.mid(cut)};
    if (summaryWithMarker)
        fragments.last() += summary;
    else
        fragments << summary;
    // An empty chunk would end the body: a fragment holds at least one byte.
    fragments.removeAll(QByteArray());

    ManualClock clock;
    ApiClient headers;
    StreamingClient client(&headers);
    ScriptedResponder responder;
    responder.enqueue(paced(fragments, eventStream));
    Recorder recorder;
    recorder.start(client, responder.url(QStringLiteral("/api/layout/send")));
    QVERIFY(QTest::qWaitFor([&] { return recorder.ended(); }, 10000));
    QTest::qWait(0);

    QString shown;
    QStringList rest;
    // Text lines are joined because their number depends on the cut, while every other line must
    // match exactly.
    for (const QString &event : std::as_const(recorder.events)) {
        if (event.startsWith(QLatin1String("text:")))
            shown += event.mid(5);
        else
            rest << event;
    }
    QCOMPARE(shown, QString::fromUtf8(article));
    QCOMPARE(rest, (QStringList{R"(data:{"answer":"从前"}:1)", "done:10000:1:1", "end:0:1"}));
}

void TestStreamingClient::typingFollowsTheClock_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("typed");

    QTest::newRow("five characters") << QStringLiteral("春眠不觉晓")
                                     << QStringList{"春", "眠", "不", "觉", "晓"};
    QTest::newRow("a character outside the basic plane is one")
        << QStringLiteral("春😀晓") << QStringList{"春", "😀", "晓"};
    QTest::newRow("empty answer") << QString() << QStringList{};
}

void TestStreamingClient::typingFollowsTheClock()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, typed);

    ManualClock clock;
    ApiClient headers;
    StreamingClient client(&headers);
    ScriptedResponder responder;
    // A whole JSON reply, which the client reports as ended at once and then types out one
    // character for every 40 ms of the manual clock.
    const QByteArray body
        = QJsonDocument::fromVariant(QVariantMap{{"code", 10000}, {"data", QVariantMap{{"answer", answer}}}})
              .toJson(QJsonDocument::Compact);
    responder.enqueue(ScriptedReply::json(body));
    Recorder recorder;
    recorder.start(client, responder.url());
    QVERIFY(QTest::qWaitFor([&] { return recorder.ended(); }));
    // End arrives first with nothing typed, because the clock has not moved.
    QCOMPARE(recorder.events, QStringList{"end:0:0"});

    QStringList expected{"end:0:0"};
    // At 39 ms nothing new appears and at the 40th ms one character does, so each step is exactly
    // 40 ms.
    for (const QString &character : typed) {
        clock.advance(39);
        QCOMPARE(recorder.events, expected);
        clock.advance(1);
        expected << "text:" + character;
        QCOMPARE(recorder.events, expected);
    }
    // One more 40 ms step after the last character delivers data and done. For the empty answer
    // the loop does not run, so data and done follow the first 40 ms.
    clock.advance(39);
    QCOMPARE(recorder.events, expected);
    clock.advance(1);
    const QString data = QString::fromUtf8(
        QJsonDocument::fromVariant(QVariantMap{{"answer", answer}}).toJson(QJsonDocument::Compact));
    expected << "data:" + data + ":1"
             << "done:10000:1:1";
    QCOMPARE(recorder.events, expected);
    // A further second of clock time adds nothing, because the typing has finished.
    clock.advance(1000);
    QCOMPARE(recorder.events, expected);
}

void TestStreamingClient::cancel_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("before the response") << "request" << QStringList{"done:{}:0:0"};
    QTest::newRow("between fragments") << "text" << QStringList{"text:你好", "done:{}:0:0"};
    QTest::newRow("while typing") << "typing" << QStringList{"end:0:0", "text:春", "done:{}:0:0"};
}

void TestStreamingClient::cancel()
{
    QFETCH(QString, when);
    QFETCH(QStringList, expected);

    ManualClock clock;
    ApiClient headers;
    StreamingClient client(&headers);
    ScriptedResponder responder;
    // Hold leaves the request unanswered. The text case delays the second fragment by 400 ms so
    // the cancel falls between fragments. The typing case cancels after one 40 ms step of typing a
    // whole reply.
    if (when == "request") {
        responder.enqueue(ScriptedReply::withMode(Mode::Hold));
    } else if (when == "text") {
        ScriptedReply reply = paced({"你好", "世界", "[DONE]", R"({"code":10000,"data":{}})"}, eventStream);
        reply.fragments[1].first = 400;
        responder.enqueue(reply);
    } else {
        responder.enqueue(ScriptedReply::json(R"({"code":10000,"data":{"answer":"春眠不觉晓"}})"));
    }
    Recorder recorder;
    const CancelHandle handle = recorder.start(client, responder.url());
    QVERIFY(handle.isActive());
    if (when == "request") {
        QVERIFY(responder.waitForRequests(1));
    } else if (when == "text") {
        QVERIFY(QTest::qWaitFor([&] { return !recorder.events.isEmpty(); }));
    } else {
        QVERIFY(QTest::qWaitFor([&] { return recorder.ended(); }));
        clock.advance(40);
    }
    // After cancel the handle is inactive, and the only callback still delivered is done:{}:0:0.
    handle.cancel();
    QVERIFY(!handle.isActive());
    handle.cancel(); // a second cancel changes nothing
    // The connection goes with the cancel; nothing that was still to come is delivered.
    QVERIFY(QTest::qWaitFor([&] { return responder.openConnections() == 0; }));
    // Moving the clock on by a second shows that the typing stopped with the cancel.
    clock.advance(1000);
    QTest::qWait(0);
    QCOMPARE(recorder.events, expected);
}

void TestStreamingClient::aGoneContextHearsNothingWhileTheExchangeEnds()
{
    ManualClock clock;
    ApiClient headers;
    StreamingClient client(&headers);
    ScriptedResponder responder;
    responder.enqueue(paced({"你好", "世界", "[DONE]", R"({"code":10000,"data":{}})"}, eventStream));
    auto *page = new QObject;
    Recorder recorder;
    const CancelHandle handle = recorder.start(client, responder.url(), page);
    QVERIFY(QTest::qWaitFor([&] { return !recorder.events.isEmpty(); }));
    // Deleting the context silences every later callback, including the final one, yet the handle
    // still becomes inactive and the connection is closed.
    delete page;
    QVERIFY(QTest::qWaitFor([&] { return !handle.isActive(); }, 10000));
    QCOMPARE(recorder.events, QStringList{"text:你好"});
    QCOMPARE(responder.openConnections(), 0);
}

void TestStreamingClient::oneExchangeAndOnlySameOriginRedirects_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<int>("originRequests");

    // The connection closes before any reply and the queued answer is never sent, so there is one
    // request and no retry.
    QTest::newRow("dropped before the reply is not sent again") << "drop" << QStringList{"done:{}:0:0"} << 1;
    QTest::newRow("307 to the same origin is followed")
        << "same" << QStringList{"text:好", "text:", R"(data:{}:1)", "done:10000:1:1", "end:0:1"} << 2;
    QTest::newRow("redirect to another origin is refused") << "other" << QStringList{"done:{}:0:0"} << 1;
}

void TestStreamingClient::oneExchangeAndOnlySameOriginRedirects()
{
    QFETCH(QString, setup);
    QFETCH(QStringList, expected);
    QFETCH(int, originRequests);

    ManualClock clock;
    ApiClient headers;
    headers.addHeaders({{"Authorization", "tok-stream-3e1"}});
    StreamingClient client(&headers);
    ScriptedResponder origin;
    ScriptedResponder other;
    const ScriptedReply answer = paced({"好", "[DONE]", R"({"code":10000,"data":{}})"}, eventStream);
    if (setup == "drop") {
        origin.enqueue(ScriptedReply::withMode(Mode::CloseWithoutReply));
        origin.enqueue(answer);
    } else if (setup == "same") {
        // A 307 keeps the method and the body, so the second request must reach /moved as a POST
        // with the same body and the Authorization header.
        origin.enqueue(ScriptedReply::redirect(origin.url(QStringLiteral("/moved")).toEncoded(), 307));
        origin.enqueue(answer);
    } else {
        // The redirect points at a second responder, which is another origin; it is refused, and
        // only done:{}:0:0 is heard.
        origin.enqueue(ScriptedReply::redirect(other.url(QStringLiteral("/moved")).toEncoded(), 307));
        other.enqueue(answer);
    }
    Recorder recorder;
    recorder.start(client, origin.url(QStringLiteral("/api/layout/send")));
    QVERIFY(QTest::qWaitFor([&] { return recorder.ended(); }, 10000));
    QTest::qWait(0);
    QCOMPARE(recorder.events, expected);
    QCOMPARE(origin.requests().size(), originRequests);
    // Counting connections rather than requests makes even a connection to the other origin a
    // failure.
    QCOMPARE(other.connectionCount(), 0);
    if (setup == "same") {
        const RecordedRequest &second = origin.requests().at(1);
        QCOMPARE(second.target, QByteArray("/moved"));
        QCOMPARE(second.method, QByteArray("POST"));
        QCOMPARE(second.header("Authorization"), QByteArray("tok-stream-3e1"));
        QCOMPARE(second.body, origin.requests().at(0).body);
    }
}

void TestStreamingClient::headersAreCopiedPerCallAndTheTokenIsNeverLogged()
{
    ManualClock clock;
    ApiClient headers;
    headers.addHeaders({{"Authorization", "tok-secret-9f2"}, {"platform", "Windows"}});
    StreamingClient client(&headers);
    ScriptedResponder responder;
    ScriptedReply held = paced({"好", "[DONE]", R"({"code":10000,"data":{}})"}, eventStream);
    // Holding the first fragment for 300 ms leaves time to change the headers while the call is
    // under way.
    held.fragments[0].first = 300;
    responder.enqueue(held);

    // Turns on debug output for qirvo.net so the client's logging is produced while captureLog
    // collects each message.
    QLoggingCategory::setFilterRules(QStringLiteral("qirvo.net.debug=true"));
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    Recorder recorder;
    const CancelHandle handle = recorder.start(client, responder.url());
    // Signed out while the call is under way: the call keeps what it was sent with, and what
    // it brings back belongs to the ended session, so nobody hears it.
    headers.addHeaders({{"Authorization", ""}});
    // The test waits for the handle to end before restoring the handler and the filter, so
    // messages from the whole call are captured.
    const bool ended = QTest::qWaitFor([&] { return !handle.isActive(); }, 10000);
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());
    QVERIFY(ended);
    QCOMPARE(recorder.events, QStringList());

    const RecordedRequest &request = responder.requests().at(0);
    // The request carries the header values from when it started, not the cleared Authorization
    // set afterwards.
    QCOMPARE(request.header("Authorization"), QByteArray("tok-secret-9f2"));
    QCOMPARE(request.header("platform"), QByteArray("Windows"));
    QCOMPARE(request.header("Content-type"), QByteArray("application/json"));
    QCOMPARE(
        QJsonDocument::fromJson(request.body), QJsonDocument::fromJson(R"({"layout_id":"11","stream":1})"));
    // A non-empty log shows that logging was active, so the absence of the token is meaningful.
    QVERIFY(!g_log.isEmpty());
    for (const QString &line : std::as_const(g_log))
        QVERIFY2(!line.contains(QLatin1String("tok-secret-9f2")), qPrintable(line));
}

QTEST_GUILESS_MAIN(TestStreamingClient)
#include "tst_streamingclient.moc"
