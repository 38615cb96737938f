/*
 * Exercises the script review step: cutting an article into segments, the sensitive-word check and
 * how its reply (or a bad one) flags and sizes segment cards, and editing, deleting and
 * find-and-replace. It also covers the submission path, which runs a fresh check, then a user
 * lookup, then worksSubmit, and the key order and types of that submission body, plus
 * QueueNotice's figures. Requests go to ClientFixture's scripted responder, either as queued
 * replies or through the handler installed by clean(), which answers by target. A fresh
 * CreationSelection per test supplies the style, voice, music and size that the submission body
 * carries.
 */
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"
#include "QueueNotice.h"
#include "ScriptReview.h"
#include "Submission.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// Twelve-character sentences run together in pairs: each pair is one segment of 24.
QString article(int segments)
{
    // For i = 0 the line is "第01段的开头部分写在这里。然后是它的后半部分内容。\r\n": the number is padded to two digits,
    // and the CRLF ending lets tests see the carriage return stripped.
    QString text;
    for (int i = 0; i < segments; ++i)
        text += QStringLiteral("第%1段的开头部分写在这里。然后是它的后半部分内容。\r\n")
                    .arg(i + 1, 2, 10, QLatin1Char('0'));
    return text;
}

// A check reply flagging the given rows (0-based) of `count` segments.
ScriptedReply checkReply(int count, const QList<int> &flagged)
{
    // Every entry carries is_sensitive and an empty description; flagged entries list "开头", which
    // every article segment contains, so marking has a word to highlight.
    QJsonArray data;
    for (int i = 0; i < count; ++i) {
        const bool sensitive = flagged.contains(i);
        data.append(QJsonObject{{"text", QString()}, {"is_sensitive", sensitive},
            {"words", sensitive ? QJsonArray{QStringLiteral("开头")} : QJsonArray{}}, {"description", ""}});
    }
    return ScriptedReply::json(QJsonDocument(
        QJsonObject{{"code", 10000}, {"message", "ok"},
            {"data", data}}).toJson(QJsonDocument::Compact));
}

QList<bool> flags(ScriptReview &review)
{
    // Reads the flag of each segment in model order.
    QList<bool> seen;
    for (const ScriptSegment &segment : review.segments()->segments())
        seen << segment.isSensitive;
    return seen;
}

} // namespace

class TestScriptReview : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void checkFlagsSegmentsByIndex();
    void checkReplyShapes_data();
    void checkReplyShapes();
    void editAndDeleteRebuildTheArticle();
    void replacementRecutsAndCounts();
    void submissionBodyKeysOrderAndTypes();
    void bindingNeededSendsNothing();
    void refusedSubmissionShowsTheMessage();
    void noSecondSubmissionWhileOneIsUnderWay();
    void minutesRoundUp_data();
    void minutesRoundUp();
    void queueFigures_data();
    void queueFigures();

private:
    void clean(ClientFixture &fixture, const QByteArray &user);
    void openOnCleanService(
        ClientFixture &fixture, ScriptReview &review, int segments, const QByteArray &user);

    ManualClock m_clock; // toasts stay until the test looks
    std::unique_ptr<CreationSelection> m_selection;
};

void TestScriptReview::init()
{
    m_selection = std::make_unique<CreationSelection>(nullptr);
}

void TestScriptReview::cleanup()
{
    m_selection.reset();
    Toast::instance()->dismissLoading();
}

// A service on which every check is clean, the user is `user` and submissions succeed.
void TestScriptReview::clean(ClientFixture &fixture, const QByteArray &user)
{
    // Any target other than the user and worksSubmit is treated as a check. It parses the texts
    // field, a JSON string holding an array, and answers with that many clean entries. The user
    // text is spliced raw into the reply, so it must be a JSON object.
    fixture.responder.setHandler([user](const RecordedRequest &request) {
        if (request.target == "/api/user")
            return ScriptedReply::json(R"({"code":10000,"data":)" + user + "}");
        if (request.target == "/api/video/worksSubmit")
            return ScriptedReply::json(
                R"({"code":10000,"data":{"wait_work_num":3,"pre_finished_second":61}})");
        const QJsonArray texts
            = QJsonDocument::fromJson(ClientFixture::body(request).value("texts").toString().toUtf8())
                  .array();
        return checkReply(int(texts.size()), {});
    });
}

// The review opened on `segments` segments, after its first check has arrived.
void TestScriptReview::openOnCleanService(
    ClientFixture &fixture, ScriptReview &review, int segments, const QByteArray &user)
{
    clean(fixture, user);
    review.open(article(segments));
    // Waits only until the request is recorded, not until its reply has been handled.
    QTRY_COMPARE(fixture.responder.requests().size(), 1);
}

void TestScriptReview::checkFlagsSegmentsByIndex()
{
    ClientFixture fixture;
    // Rows 1 and 4 of the six segments come back flagged.
    fixture.responder.enqueue(checkReply(6, {1, 4}));
    ScriptReview review;
    // Set before open so the first measurement uses a 300-wide column.
    review.setTextWidth(300);
    QSignalSpy shown(&review, &ScriptReview::checkResultShown);
    review.open(article(6));
    QCOMPARE(review.articleText().contains('\r'), false);
    QCOMPARE(review.segments()->rowCount(), 6);
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QVERIFY(shown.wait());
    // The signal carries the number of flagged segments, 2 here.
    QCOMPARE(shown.at(0).at(0).toInt(), 2);
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    QCOMPARE(review.sensitiveCount(), 2);
    QCOMPARE(flags(review), (QList<bool>{false, true, false, false, true, false}));

    // The texts went as one JSON text of {text, is_sensitive, description} objects.
    const QVariant texts
        = ClientFixture::body(fixture.requestsTo("/api/video/checkSensitiveWords").constFirst())
              .value("texts");
    // texts is sent as a string holding JSON, not as an array.
    QCOMPARE(texts.typeId(), QMetaType::QString);
    const QJsonArray sent = QJsonDocument::fromJson(texts.toString().toUtf8()).array();
    QCOMPARE(sent.size(), 6);
    // The sent text has the full stops and the line ending removed, leaving the two sentences
    // joined.
    QCOMPARE(sent.at(0).toObject().value("text").toString(),
        QStringLiteral("第01段的开头部分写在这里然后是它的后半部分内容"));
    QCOMPARE(sent.at(0).toObject().value("is_sensitive"), QJsonValue(false));

    // Heights fit the measured text; flagged cards get the warning row.
    const ScriptSegment plain = review.segments()->segments().at(0);
    const ScriptSegment flagged = review.segments()->segments().at(1);
    QVERIFY(plain.textHeight > 50);
    // A card is the text height plus 37; a flagged card adds 27 more for its warning row.
    QCOMPARE(plain.cardHeight, plain.textHeight + 37);
    QCOMPARE(flagged.cardHeight, flagged.textHeight + 27 + 37);
    QVERIFY(review.segments()
                ->data(review.segments()->index(1), ScriptSegmentModel::MarkedTextRole)
                .toString()
                .contains(QStringLiteral("<font color=\"#FF375A\">开头</font>")));
    // A narrower column makes taller cards.
    review.setTextWidth(80);
    QVERIFY(review.segments()->segments().at(0).textHeight > plain.textHeight);
}

void TestScriptReview::checkReplyShapes_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<bool>>("flags");
    QTest::addColumn<bool>("measured");
    // Entries match segments by position, and missing trailing entries count as unflagged. Only a
    // JSON true flags a row: the text "true" does not, and the non-object 7 at index 1 yields
    // false while keeping position, so index 2 is still flagged even though its words are text. A
    // refused code, non-list data or an unparsable body leaves every flag off and no card
    // measured.
    QTest::newRow("fewer entries than segments")
        << QByteArray(R"({"code":10000,"data":[{"is_sensitive":false},{"is_sensitive":true}]})")
        << QList<bool>{false, true, false} << true;
    QTest::newRow("flag as text is not a flag") << QByteArray(
        R"({"code":10000,"data":[{"is_sensitive":"true"},7,{"is_sensitive":true,"words":"x"}]})")
                                                << QList<bool>{false, false, true} << true;
    QTest::newRow("refused") << QByteArray(R"({"code":20001,"message":"no","data":[{"is_sensitive":true}]})")
                             << QList<bool>{false, false, false} << false;
    QTest::newRow("data not a list") << QByteArray(R"({"code":10000,"data":{"is_sensitive":true}})")
                                     << QList<bool>{false, false, false} << false;
    QTest::newRow("broken body") << QByteArray("{\"code\":") << QList<bool>{false, false, false} << false;
}

void TestScriptReview::checkReplyShapes()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<bool>, flags);
    QFETCH(bool, measured);
    ClientFixture fixture;
    fixture.responder.enqueue(ScriptedReply::json(reply));
    ScriptReview review;
    review.open(article(3));
    QVERIFY(fixture.responder.waitForRequests(1));
    // Polls until loading ends; underWay reaching 0 then confirms the reply was fully handled
    // before flags are read.
    QTRY_COMPARE(Toast::instance()->kind() == Toast::Loading, false);
    QTRY_COMPARE(fixture.underWay(), 0);
    QCOMPARE(::flags(review), flags);
    // Without a usable reply the cards keep no height (they stay hidden until the next check).
    QCOMPARE(review.segments()->segments().at(0).cardHeight > 0, measured);
}

void TestScriptReview::editAndDeleteRebuildTheArticle()
{
    ClientFixture fixture;
    ScriptReview review;
    // The user has a phone number, so nothing here would stop at binding.
    openOnCleanService(fixture, review, 3, R"({"phone":"13800138000"})");

    // Entering edit mode only sets the flag; updateText keeps typed text out of the article until
    // finish commits it.
    review.edit(1);
    QVERIFY(review.segments()->segments().at(1).editing);
    review.updateText(1, QStringLiteral("改过的第二段"));
    // Typing alone does not rebuild the article.
    QVERIFY(!review.articleText().contains(QStringLiteral("改过的第二段")));
    review.finish(1, QStringLiteral("改过的第二段文字"));
    QVERIFY(!review.segments()->segments().at(1).editing);
    QCOMPARE(review.articleText().split('\n').at(1), QStringLiteral("改过的第二段文字"));

    // Deleting row 0 rebuilds the article from the two segments left.
    review.remove(0);
    QCOMPARE(review.segments()->rowCount(), 2);
    QCOMPARE(review.articleText(),
        QStringLiteral("改过的第二段文字\n第03段的开头部分写在这里然后是它的后半部分内容"));

    // An edit field takes at most 149 units and never half a pair.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    QCOMPARE(review.fitSegmentText(QString(148, 'a') + emoji), QString(148, 'a'));
    QCOMPARE(review.fitSegmentText(QString(200, 'a')).size(), 149);
}

void TestScriptReview::replacementRecutsAndCounts()
{
    ClientFixture fixture;
    ScriptReview review;
    openOnCleanService(fixture, review, 2, R"({"phone":"13800138000"})");
    QSignalSpy replaced(&review, &ScriptReview::replaced);

    // The find field opens empty.
    review.startReplace();
    QCOMPARE(review.replaceFindText(), QString());
    review.setReplaceFindText(QStringLiteral("开头"));
    review.setReplaceWithText(QString());
    // Each of the two segments holds "开头" once, so replacing it with nothing reports 2.
    review.confirmReplace();
    QCOMPARE(replaced.takeFirst().at(0).toInt(), 2);
    QVERIFY(!review.articleText().contains(QStringLiteral("开头")));
    // Cut anew and checked anew.
    QCOMPARE(review.segments()->rowCount(), 2);
    // The second check request is the one sent for the re-cut article.
    QTRY_COMPARE(fixture.requestsTo("/api/video/checkSensitiveWords").size(), 2);

    // Reopening starts empty; an empty find text is a plain close.
    review.startReplace();
    QCOMPARE(review.replaceFindText(), QString());
    // Confirming with an empty find text emits nothing.
    review.confirmReplace();
    QVERIFY(replaced.isEmpty());
}

void TestScriptReview::submissionBodyKeysOrderAndTypes()
{
    ClientFixture fixture;
    clean(fixture, R"({"phone":"13800138000"})");
    // The values mix numbers and texts to check how each is sent.
    m_selection->setStyleId(QStringLiteral("3"));
    m_selection->setVoice({{"commentator_id", 2}, {"voice_speed", "1.3"}});
    m_selection->setBgm({{"bgm_id", "0"}});
    m_selection->setSize({{"size_id", 1}});
    ScriptReview review;
    QSignalSpy submitted(&review, &ScriptReview::submitted);
    review.open(article(2));
    QTRY_COMPARE(fixture.responder.requests().size(), 1);
    // The open's check is recorded; next then runs its own check, the user lookup and worksSubmit.
    review.next();
    QVERIFY(submitted.wait());
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    // submitted carries the reply's data map.
    QCOMPARE(submitted.at(0).at(0).toMap().value("wait_work_num").toInt(), 3);

    const QList<RecordedRequest> sent = fixture.requestsTo("/api/video/worksSubmit");
    QCOMPARE(sent.size(), 1);
    const QByteArray raw = sent.constFirst().body;
    // Each key must appear at a larger byte offset than the one before; a missing key gives -1 and
    // fails.
    const QList<QByteArray> keys{"\"texts\":", "\"style_id\":", "\"commentator_id\":", "\"voice_speed\":",
        "\"bgm_id\":", "\"size_id\":", "\"is_description\":", "\"is_subtitles\":"};
    qsizetype last = -1;
    for (const QByteArray &key : keys) {
        const qsizetype at = raw.indexOf(key);
        QVERIFY2(at > last, key.constData());
        last = at;
    }
    const QJsonObject body = QJsonDocument::fromJson(raw).object();
    // The body holds exactly these keys and no others.
    QCOMPARE(body.size(), keys.size());
    QVERIFY(body.value("texts").isString());
    QCOMPARE(body.value("style_id"), QJsonValue("3"));
    // Numbers from the selection go out as text: commentator_id 2 becomes "2" and size_id 1
    // becomes "1".
    QCOMPARE(body.value("commentator_id"), QJsonValue("2"));
    QCOMPARE(body.value("voice_speed"), QJsonValue("1.3"));
    QCOMPARE(body.value("bgm_id"), QJsonValue("0"));
    QCOMPARE(body.value("size_id"), QJsonValue("1"));
    // Untouched toggles: subtitles on, description off.
    QCOMPARE(body.value("is_description"), QJsonValue(false));
    QCOMPARE(body.value("is_subtitles"), QJsonValue(true));
    const QByteArray texts = body.value("texts").toString().toUtf8();
    // The texts string is compact JSON of objects with text, is_sensitive false and an empty
    // description.
    QVERIFY(texts.startsWith(R"([{"text":")"));
    QVERIFY(texts.contains(R"(","is_sensitive":false,"description":""})"));
    QCOMPARE(QJsonDocument::fromJson(texts).array().size(), 2);
}

void TestScriptReview::bindingNeededSendsNothing()
{
    ClientFixture fixture;
    // An empty phone number makes the run stop at binding after the user lookup.
    clean(fixture, R"({"phone":""})");
    ScriptReview review;
    QSignalSpy binding(&review, &ScriptReview::bindingRequired);
    review.open(article(2));
    QTRY_COMPARE(fixture.responder.requests().size(), 1);
    review.next();
    QVERIFY(binding.wait());
    QVERIFY(fixture.requestsTo("/api/video/worksSubmit").isEmpty());
    // Exactly one user lookup, no submission and no toast left up.
    QCOMPARE(fixture.requestsTo("/api/user").size(), 1);
    QCOMPARE(Toast::instance()->kind(), Toast::None);
}

void TestScriptReview::refusedSubmissionShowsTheMessage()
{
    ClientFixture fixture;
    ScriptReview review;
    openOnCleanService(fixture, review, 2, R"({"phone":"13800138000"})");
    // Installed after open, so only the submission is refused, with code 40001.
    fixture.responder.setHandler([](const RecordedRequest &request) {
        if (request.target == "/api/user")
            return ScriptedReply::json(R"({"code":10000,"data":{"phone":"13800138000"}})");
        if (request.target == "/api/video/worksSubmit")
            return ScriptedReply::json(R"({"code":40001,"message":"视频尺寸不存在"})");
        return checkReply(2, {});
    });
    QSignalSpy submitted(&review, &ScriptReview::submitted);
    review.next();
    QTRY_COMPARE(Toast::instance()->kind(), Toast::Error);
    // The toast shows the server's message as sent.
    QCOMPARE(Toast::instance()->text(), QStringLiteral("视频尺寸不存在"));
    QVERIFY(submitted.isEmpty());
    // The user may press "下一步" again.
    review.next();
    QTRY_COMPARE(fixture.requestsTo("/api/video/worksSubmit").size(), 2);
}

void TestScriptReview::noSecondSubmissionWhileOneIsUnderWay()
{
    ClientFixture fixture;
    ScriptReview review;
    openOnCleanService(fixture, review, 2, R"({"phone":"13800138000"})");
    fixture.responder.setHandler([](const RecordedRequest &request) {
        ScriptedReply reply = request.target == "/api/user"
            ? ScriptedReply::json(R"({"code":10000,"data":{"phone":"13800138000"}})")
            : request.target == "/api/video/worksSubmit"
            ? ScriptedReply::json(R"({"code":10000,"data":{"wait_work_num":0,"pre_finished_second":0}})")
            : checkReply(2, {});
        reply.fragments.first().first = 300; // slow enough to tap again meanwhile
        return reply;
    });
    QSignalSpy submitted(&review, &ScriptReview::submitted);
    // The first tap starts a run; the taps while its check and user lookup are pending are
    // ignored.
    review.next();
    review.next(); // during the check
    QTRY_COMPARE(fixture.requestsTo("/api/user").size(), 1);
    review.next(); // during the user refresh, which has no mask
    QVERIFY(submitted.wait());
    review.next(); // the next run may start again once this one is over
    // Three checks: one from open, one from the first run and one from the tap after submitted.
    QTRY_COMPARE(fixture.requestsTo("/api/video/checkSensitiveWords").size(), 3);
    // Its check is all that is under way: no second submission came of the taps meanwhile.
    QCOMPARE(fixture.underWay(), 1);
    QCOMPARE(fixture.requestsTo("/api/video/worksSubmit").size(), 1);
}

void TestScriptReview::minutesRoundUp_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<qint64>("minutes");
    // Minutes round up: 1 gives 1, 60 gives 1, 61 gives 2 and 120 gives 2, while 0 stays 0.
    QTest::newRow("0") << qint64(0) << qint64(0);
    QTest::newRow("1") << qint64(1) << qint64(1);
    QTest::newRow("60") << qint64(60) << qint64(1);
    QTest::newRow("61") << qint64(61) << qint64(2);
    QTest::newRow("119") << qint64(119) << qint64(2);
    QTest::newRow("120") << qint64(120) << qint64(2);
}

void TestScriptReview::minutesRoundUp()
{
    QFETCH(qint64, seconds);
    QFETCH(qint64, minutes);
    QCOMPARE(QueueNotice::minutesFor(seconds), minutes);
}

void TestScriptReview::queueFigures_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<int>("minutes");
    // 61 seconds show as 2 minutes; numbers held as text, missing keys and negative values all
    // read as 0.
    QTest::newRow("numbers") << QByteArray(R"({"wait_work_num":3,"pre_finished_second":61})") << 3 << 2;
    QTest::newRow("front of the queue")
        << QByteArray(R"({"wait_work_num":0,"pre_finished_second":60})") << 0 << 1;
    QTest::newRow("texts count as nothing")
        << QByteArray(R"({"wait_work_num":"3","pre_finished_second":"61"})") << 0 << 0;
    QTest::newRow("missing") << QByteArray("{}") << 0 << 0;
    QTest::newRow("negative") << QByteArray(R"({"wait_work_num":-2,"pre_finished_second":-5})") << 0 << 0;
}

void TestScriptReview::queueFigures()
{
    QFETCH(QByteArray, data);
    QFETCH(int, waiting);
    QFETCH(int, minutes);
    QueueNotice notice;
    // setData takes the data map of the submission reply.
    notice.setData(QJsonDocument::fromJson(data).toVariant().toMap());
    QCOMPARE(notice.waitCount(), waiting);
    QCOMPARE(notice.minutes(), minutes);
}

QTEST_MAIN(TestScriptReview)
#include "tst_scriptreview.moc"
