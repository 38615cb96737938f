/*
 * Tests the refinement controllers RepaintPanel, FaceRepair, FrameTextEditor and Reassembly
 * against a ClientFixture whose responder answers with scripted replies and records each request.
 * Each test sets AppModel's work frames, builds one controller and drives it. It then waits for
 * the shared Toast to leave Loading before checking the highlight, signals, framesChanged or
 * worksChanged counts on the works bus, the toast left behind and the exact request bodies. The
 * ids lie above 2^53, so any pass through a double would show in the recorded bodies. ManualClock
 * drives the typing-check wait, and delayed replies let a second request or a closed screen
 * overlap a request already under way.
 */
#include "ApiCall.h"
#include "ClientFixture.h"
#include "Envelope.h"
#include "FaceRepair.h"
#include "FrameTextEditor.h"
#include "ManualClock.h"
#include "Reassembly.h"
#include "RepaintPanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// The refinement controllers against a scripted service: which candidate is highlighted and
// what a tap sends, "确认使用", the face repair, the frame text's save with its sensitive-word
// check and the check while typing, the limit of the text, and the re-assembly.
class TestRefine : public QObject
{
    Q_OBJECT

    // An identifier beyond what a double holds exactly: it must travel as received.
    static constexpr qint64 bigDetailId = 9007199254740993LL;
    // 2^53 + 3, odd and so not representable as a double. Candidate i carries this plus i, so a
    // recorded repaint_id tells which tile was sent.
    static constexpr qint64 bigRepaintId = 9007199254740995LL;

    // The frame the panels are opened for, in AppModel.workFrames.
    static void setFrames()
    {
        // Frame one has the big ids and is the frame every controller opens for. Its
        // select_painting_url and repaint_type_str are what the panel shows when no candidate is
        // highlighted. Frame two is a plain frame that is not deleted.
        AppModel::instance()->setWorkFrames(
            {QVariantMap{{"detail_id", QVariant(bigDetailId)}, {"repaint_id", QVariant(bigRepaintId)},
                 {"text", "第一句"}, {"painting_url", "http://h/first.png"},
                 {"select_painting_url", "http://h/chosen.png"}, {"is_select", QVariant(qint64(1))},
                 {"repaint_type_str", "原图"}},
                QVariantMap{{"detail_id", QVariant(qint64(8))}, {"repaint_id", QVariant(qint64(80))},
                    {"text", "第二句"}, {"is_delete", QVariant(qint64(0))}}});
    }

    // A candidates reply: "a" plain, "s" the service's current picture, "n" new, "p" being
    // painted; one letter group a candidate, comma-separated ("a,sn,p").
    static QByteArray candidatesReply(const QString &spec)
    {
        // Example: "a,sn,p" gives three items: index 0 with status 2, not new and not selected;
        // index 1 with status 2, new and selected; index 2 with status 1. Their repaint ids are
        // bigRepaintId+0 to +2, their pictures c0 to c2 and their kind names 修复0 to 修复2. An empty
        // spec gives an empty list, because SkipEmptyParts drops the lone empty part.
        QStringList items;
        const QStringList parts = spec.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString &part = parts.at(i);
            items << QStringLiteral(
                R"({"detail_id":%1,"repaint_id":%2,"painting_url":"http://h/c%3.png",)"
                R"("painting_status":%4,"is_new":%5,"is_select":%6,"repaint_type_str":"%7"})")
                         .arg(bigDetailId)
                         .arg(bigRepaintId + i)
                         .arg(i)
                         .arg(part.contains(QLatin1Char('p')) ? 1 : 2)
                         .arg(part.contains(QLatin1Char('n')) ? 1 : 0)
                         .arg(part.contains(QLatin1Char('s')) ? 1 : 0)
                         .arg(QStringLiteral("修复%1").arg(i));
        }
        // Wrapped in the success envelope with code 10000 and data.list.
        return QStringLiteral(R"({"code":10000,"data":{"list":[%1]}})")
            .arg(items.join(QLatin1Char(',')))
            .toUtf8();
    }

    // The reply, or a connection closed without one when it is empty.
    static ScriptedReply answer(const QByteArray &body)
    {
        return body.isEmpty() ? ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply)
                              : ScriptedReply::json(body);
    }

    // Sends the body as one fragment held back ms milliseconds, so the request stays under way
    // meanwhile.
    static ScriptedReply delayed(const QByteArray &body, int ms)
    {
        ScriptedReply reply = ScriptedReply::json(body);
        reply.fragments = {{ms, body}};
        return reply;
    }

    // Loading is the busy indicator the controllers raise, so polling until it clears is how tests
    // wait for a request's handling to end.
    static void waitForIdle() { QTRY_VERIFY(!Toast::instance()->isLoading()); }

    // Counts one event type on the works bus while it lives.
    struct EventCount
    {
        EventCount(const QString &type)
        {
            worksEvents().on(type, &context, [this](const QVariant &) { ++count; });
        }
        // As a QObject member it makes the struct neither copyable nor movable, which keeps the
        // this captured by the handler valid.
        QObject context;
        int count = 0;
    };

private slots:
    void highlightSurvivesReloads_data();
    void highlightSurvivesReloads();
    void tilesShowPaintingAndNew();
    void tapsMarkOnlyNewCandidatesSeen_data();
    void tapsMarkOnlyNewCandidatesSeen();
    void arrowKeysMoveAlongTheStrip();
    void usePicture_data();
    void usePicture();
    void malformedCandidatesChangeNothing_data();
    void malformedCandidatesChangeNothing();
    void faceRepair_data();
    void faceRepair();
    void saveFrameText_data();
    void saveFrameText();
    void fitsTypingIntoTheLimit_data();
    void fitsTypingIntoTheLimit();
    void pasteCutsToTheLimit_data();
    void pasteCutsToTheLimit();
    void checksWhileTypingOnlyTheTextAsItStands();
    void aSaveNeverRunsBesideTheTypingCheck();
    void reassemblyBody_data();
    void reassemblyBody();
    void reassemblyOutcome_data();
    void reassemblyOutcome();
    void allDeletedFramesRefuseAssembly_data();
    void allDeletedFramesRefuseAssembly();
    void indicatorEndsWhenTheScreenClosesWhileWaiting_data();
    void indicatorEndsWhenTheScreenClosesWhileWaiting();
};

void TestRefine::highlightSurvivesReloads_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<int>("tap"); // -1: no tap between the loads
    QTest::addColumn<QString>("second");
    QTest::addColumn<int>("afterFirst");
    QTest::addColumn<int>("afterSecond");
    QTest::addColumn<QString>("kindName");
    QTest::addColumn<QString>("preview");

    // "a,s,a" highlights index 1. The reload "s,a,a" marks 0, but the highlight stays at 1, so a
    // reload keeps the current highlight instead of jumping to the new mark.
    QTest::newRow("service's choice, then another marked") << "a,s,a" << -1 << "s,a,a" << 1 << 1 << "修复1"
                                                           << "http://h/c1.png";
    // The tap moves the highlight from the marked 0 to 1, and the reload keeps it at 1.
    QTest::newRow("user's highlight kept") << "s,a" << 1 << "s,a" << 0 << 1 << "修复1"
                                           << "http://h/c1.png";
    // With nothing marked the index is -1, and the panel falls back to the frame's own kind name
    // and chosen picture.
    QTest::newRow("none marked: the frame's own") << "a,a" << -1 << "a,a" << -1 << -1 << "原图"
                                                  << "http://h/chosen.png";
    // From -1, a reload that marks index 1 adopts it.
    QTest::newRow("none, then one marked") << "a,a" << -1 << "a,s" << -1 << 1 << "修复1"
                                           << "http://h/c1.png";
    QTest::newRow("empty list") << "" << -1 << "" << -1 << -1 << "原图"
                                << "http://h/chosen.png";
    // The index 2 is kept but now points past the one-item list, so the frame's own texts show and
    // confirm sends nothing.
    QTest::newRow("list shrinks under the highlight") << "a,a,s" << -1 << "s" << 2 << 2 << "原图"
                                                      << "http://h/chosen.png";
}

void TestRefine::highlightSurvivesReloads()
{
    QFETCH(QString, first);
    QFETCH(int, tap);
    QFETCH(QString, second);
    QFETCH(int, afterFirst);
    QFETCH(int, afterSecond);
    QFETCH(QString, kindName);
    QFETCH(QString, preview);

    ClientFixture f;
    setFrames();
    // Queued in order: open takes the first reply and fetchRepaints the second.
    f.responder.enqueue(ScriptedReply::json(candidatesReply(first)));
    f.responder.enqueue(ScriptedReply::json(candidatesReply(second)));
    RepaintPanel panel;
    panel.setDetailId(QString::number(bigDetailId));
    panel.open();
    // open raises Loading at once, before any reply arrives.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    waitForIdle();
    QCOMPARE(panel.count(), first.split(',', Qt::SkipEmptyParts).size());
    QCOMPARE(panel.selectedIndex(), afterFirst);
    if (tap >= 0)
        panel.tap(tap);
    panel.fetchRepaints();
    waitForIdle();
    QCOMPARE(panel.selectedIndex(), afterSecond);
    QCOMPARE(panel.kindName(), kindName);
    QCOMPARE(panel.preview(), preview);

    const QList<RecordedRequest> fetches = f.requestsTo("/api/video/worksDetailRepaintList");
    QCOMPARE(fetches.size(), 2);
    // The id goes out as the exact JSON integer; a double would have rounded it to
    // 9007199254740992.
    QCOMPARE(fetches.at(0).body, QByteArray(R"({"detail_id":9007199254740993})"));

    // "确认使用" sends only for a highlighted candidate that is still in the list.
    panel.confirm();
    waitForIdle();
    // Sends only if the highlight lies inside the reloaded list; -1, or 2 in a one-item list, send
    // nothing.
    const bool usable = afterSecond >= 0 && afterSecond < panel.count();
    QCOMPARE(f.requestsTo("/api/video/setWorksDetailRepaint").size(), usable ? 1 : 0);
}

void TestRefine::tilesShowPaintingAndNew()
{
    ClientFixture f;
    setFrames();
    // Five loosely typed items: status 0 and new, status 1, status 2 with texts, status and is_new
    // as strings, and a number for the picture with null for the kind name.
    f.responder.enqueue(ScriptedReply::json(
        R"({"code":10000,"data":{"list":[{"painting_status":0,"is_new":1},{"painting_status":1},)"
        R"({"painting_status":2,"painting_url":"http://h/x.png","repaint_type_str":"面部修复"},)"
        R"({"painting_status":"1","is_new":"1"},{"painting_url":7,"repaint_type_str":null}]}})"));
    RepaintPanel panel;
    panel.setDetailId(QString::number(bigDetailId));
    panel.open();
    waitForIdle();
    QCOMPARE(panel.count(), 5);
    QVariantList painting;
    QVariantList fresh;
    for (const QVariant &tile : panel.tiles()) {
        painting << tile.toMap().value("painting");
        fresh << tile.toMap().value("isNew");
    }
    // Only numeric statuses 0 and 1 count as painting and only a numeric is_new of 1 as new; the
    // string "1" counts as neither, and a missing status is not painting.
    QCOMPARE(painting, (QVariantList{true, true, false, false, false}));
    QCOMPARE(fresh, (QVariantList{true, false, false, false, false}));
    QCOMPARE(panel.tiles().at(2).toMap().value("picture").toString(), QStringLiteral("http://h/x.png"));
    QCOMPARE(panel.tiles().at(2).toMap().value("kindName").toString(), QStringLiteral("面部修复"));
    // Missing or mistyped texts read as empty.
    QCOMPARE(panel.tiles().at(4).toMap().value("picture").toString(), QString());
    QCOMPARE(panel.tiles().at(4).toMap().value("kindName").toString(), QString());
}

void TestRefine::tapsMarkOnlyNewCandidatesSeen_data()
{
    QTest::addColumn<QString>("candidates");
    QTest::addColumn<int>("tap");
    QTest::addColumn<QByteArray>("reply"); // of the setting; empty: none expected
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<int>("framesChanged");
    QTest::addColumn<QString>("error");

    // Tapping new tile 1 sends one setting with set_type "3", then reloads the list (two fetches
    // in all) and raises framesChanged once.
    QTest::newRow("new tile") << "s,n" << 1 << QByteArray(R"({"code":10000,"message":"已查看"})") << 1 << 2
                              << 1 << "";
    // A new tile that is already highlighted is still marked seen when tapped.
    QTest::newRow("new tile already highlighted")
        << "sn,a" << 0 << QByteArray(R"({"code":10000,"message":"已查看"})") << 0 << 2 << 1 << "";
    // A tile that is not new only moves the highlight and sends nothing.
    QTest::newRow("seen tile") << "s,a" << 1 << QByteArray() << 1 << 1 << 0 << "";
    // A refused setting keeps the highlight at 0, skips the reload and shows the service's
    // message.
    QTest::newRow("refused") << "s,n" << 1 << QByteArray(R"({"code":40004,"message":"图片不存在"})") << 0 << 1
                             << 0 << "图片不存在";
    // A reply without a code counts as refused and shows no message.
    QTest::newRow("refused without an envelope") << "s,n" << 1 << QByteArray("{}") << 0 << 1 << 0 << "";
    // An index outside the list is ignored completely.
    QTest::newRow("tap beside the list") << "s,n" << 5 << QByteArray() << 0 << 1 << 0 << "";
}

void TestRefine::tapsMarkOnlyNewCandidatesSeen()
{
    QFETCH(QString, candidates);
    QFETCH(int, tap);
    QFETCH(QByteArray, reply);
    QFETCH(int, selected);
    QFETCH(int, fetches);
    QFETCH(int, framesChanged);
    QFETCH(QString, error);

    ClientFixture f;
    setFrames();
    // One handler answers both paths, so every reload gets the same list.
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target == "/api/video/setWorksDetailRepaint")
            return ScriptedReply::json(reply);
        return ScriptedReply::json(candidatesReply(candidates));
    });
    EventCount changes(Events::framesChanged);
    RepaintPanel panel;
    panel.setDetailId(QString::number(bigDetailId));
    panel.open();
    waitForIdle();
    panel.tap(tap);
    waitForIdle();
    // QTRY because the reload is sent only after the setting's reply arrives.
    QTRY_COMPARE(f.requestsTo("/api/video/worksDetailRepaintList").size(), fetches);
    waitForIdle();
    QCOMPARE(panel.selectedIndex(), selected);
    QTRY_COMPARE(changes.count, framesChanged);

    const QList<RecordedRequest> settings = f.requestsTo("/api/video/setWorksDetailRepaint");
    QCOMPARE(settings.size(), reply.isEmpty() ? 0 : 1);
    if (!reply.isEmpty()) {
        // The tapped tile's repaint id; for example tap 1 gives 9007199254740996.
        QCOMPARE(settings.at(0).body,
            QStringLiteral(R"({"detail_id":%1,"repaint_id":%2,"set_type":"3"})")
                .arg(bigDetailId)
                .arg(bigRepaintId + tap)
                .toUtf8());
    }
    if (!error.isEmpty()) {
        QCOMPARE(Toast::instance()->kind(), Toast::Error);
        QCOMPARE(Toast::instance()->text(), error);
    } else if (fetches == 1) {
        QCOMPARE(Toast::instance()->kind(), Toast::None);
    }
}

void TestRefine::arrowKeysMoveAlongTheStrip()
{
    ClientFixture f;
    setFrames();
    f.responder.setHandler(
        [](const RecordedRequest &) { return ScriptedReply::json(candidatesReply("a,s,a")); });
    RepaintPanel panel;
    panel.setDetailId(QString::number(bigDetailId));
    panel.open();
    waitForIdle();
    // Starts on the service's mark at index 1.
    QCOMPARE(panel.selectedIndex(), 1);
    panel.step(1);
    QCOMPARE(panel.selectedIndex(), 2);
    panel.step(1); // the end: no wrap
    QCOMPARE(panel.selectedIndex(), 2);
    // Three steps back from 2 stop at 0, so the highlight is clamped at both ends.
    panel.step(-1);
    panel.step(-1);
    panel.step(-1);
    QCOMPARE(panel.selectedIndex(), 0);
    // Arrow moves only shift the highlight; nothing is marked seen.
    QCOMPARE(f.requestsTo("/api/video/setWorksDetailRepaint").size(), 0);
}

void TestRefine::usePicture_data()
{
    QTest::addColumn<QString>("candidates");
    QTest::addColumn<int>("tap");
    QTest::addColumn<QByteArray>("reply"); // empty: the connection closes without one
    QTest::addColumn<bool>("sent");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("toastKind");

    const QByteArray ok = R"({"code":10000,"message":"设置成功"})";
    QTest::newRow("chosen candidate") << "s,a" << 1 << ok << true << true << int(Toast::None);
    // Without a tap the highlight is the service's mark 0, and confirming it still sends.
    QTest::newRow("the frame's picture already") << "s,a" << -1 << ok << true << true << int(Toast::None);
    // Nothing highlighted: no request and no indicator.
    QTest::newRow("nothing highlighted") << "a,a" << -1 << ok << false << false << int(Toast::None);
    QTest::newRow("empty list") << "" << -1 << ok << false << false << int(Toast::None);
    // A refused setting keeps the panel open and shows an error.
    QTest::newRow("refused") << "s,a" << 1
                             << QByteArray(R"({"code":40000,"message":"图片还在生成中，请稍后再试"})") << true
                             << false << int(Toast::Error);
    // An empty reply closes the connection, which also ends in an error with the panel open.
    QTest::newRow("connection lost") << "s,a" << 1 << QByteArray() << true << false << int(Toast::Error);
}

void TestRefine::usePicture()
{
    QFETCH(QString, candidates);
    QFETCH(int, tap);
    QFETCH(QByteArray, reply);
    QFETCH(bool, sent);
    QFETCH(bool, closed);
    QFETCH(int, toastKind);

    ClientFixture f;
    setFrames();
    // Every path but the setting gets the candidate list.
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target != "/api/video/setWorksDetailRepaint")
            return ScriptedReply::json(candidatesReply(candidates));
        return answer(reply);
    });
    EventCount changes(Events::framesChanged);
    RepaintPanel panel;
    QSignalSpy closing(&panel, &RepaintPanel::closeRequested);
    panel.setDetailId(QString::number(bigDetailId));
    panel.open();
    waitForIdle();
    if (tap >= 0)
        panel.tap(tap);
    // Kept to build the expected repaint id and to show that confirm does not move the highlight.
    const int before = panel.selectedIndex();
    panel.confirm();
    // Loading appears at once only when a request is actually sent.
    QCOMPARE(Toast::instance()->kind(), sent ? Toast::Loading : Toast::None);
    waitForIdle();
    // underWay reaches 0 once the responder has finished every request, so the counts below are
    // final.
    QTRY_COMPARE(f.underWay(), 0);
    const QList<RecordedRequest> settings = f.requestsTo("/api/video/setWorksDetailRepaint");
    QCOMPARE(settings.size(), sent ? 1 : 0);
    if (sent) {
        // set_type "4", where a tap sends "3".
        QCOMPARE(settings.at(0).body,
            QStringLiteral(R"({"detail_id":%1,"repaint_id":%2,"set_type":"4"})")
                .arg(bigDetailId)
                .arg(bigRepaintId + before)
                .toUtf8());
    }
    QCOMPARE(closing.count(), closed ? 1 : 0);
    QTRY_COMPARE(changes.count, closed ? 1 : 0);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    QCOMPARE(panel.selectedIndex(), before);
    // A UsePicture does not reload the candidates: the panel closes.
    QCOMPARE(f.requestsTo("/api/video/worksDetailRepaintList").size(), 1);
}

void TestRefine::malformedCandidatesChangeNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("toastKind");

    // Each malformed reload must leave the two candidates and the highlight from the first load.
    QTest::newRow("list not a list") << QByteArray(R"({"code":10000,"data":{"list":{"a":1}}})") << 2
                                     << int(Toast::None);
    QTest::newRow("no data") << QByteArray(R"({"code":10000})") << 2 << int(Toast::None);
    QTest::newRow("data a text") << QByteArray(R"({"code":10000,"data":"x"})") << 2 << int(Toast::None);
    QTest::newRow("other code") << QByteArray(R"({"code":40001,"message":"不对"})") << 2 << int(Toast::None);
    // The API client reports a body it cannot read as a failure.
    QTest::newRow("not JSON") << QByteArray("<html>") << 2 << int(Toast::Error);
    // Items that are not objects are dropped, while the empty object still makes one tile.
    QTest::newRow("items that are not objects")
        << QByteArray(R"({"code":10000,"data":{"list":[1,"a",null,{}]}})") << 1 << int(Toast::None);
}

void TestRefine::malformedCandidatesChangeNothing()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, count);
    QFETCH(int, toastKind);

    ClientFixture f;
    setFrames();
    f.responder.enqueue(ScriptedReply::json(candidatesReply("s,a")));
    f.responder.enqueue(ScriptedReply::json(reply));
    RepaintPanel panel;
    panel.setDetailId(QString::number(bigDetailId));
    panel.open();
    waitForIdle();
    panel.fetchRepaints();
    waitForIdle();
    QCOMPARE(panel.count(), count);
    // The highlight stays on the service's mark from the first load.
    QCOMPARE(panel.selectedIndex(), 0);
    // A candidates reply that is not understood says nothing.
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
}

// The columns of a request whose outcome is a toast: the reply (empty: the connection closes
// without one), whether it was accepted, and the toast shown.
static void addOutcomeColumns()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("toastKind");
    QTest::addColumn<QString>("toastText");
}

// The shared last row: an empty reply closes the connection, which shows ApiCall's no-connection
// message as an error.
static void addConnectionLostRow()
{
    QTest::newRow("connection lost") << QByteArray() << false << int(Toast::Error)
                                     << ApiCall::noConnectionMessage();
}

void TestRefine::faceRepair_data()
{
    addOutcomeColumns();

    QTest::newRow("accepted") << QByteArray(R"({"code":10000,"message":"面部修复已开始"})") << true
                              << int(Toast::Success) << "面部修复已开始";
    QTest::newRow("refused with a message") << QByteArray(R"({"code":40004,"message":"镜头不存在"})") << false
                                            << int(Toast::Error) << "镜头不存在";
    // A refusal without a message ends with no toast at all.
    QTest::newRow("refused without one")
        << QByteArray(R"({"code":40004})") << false << int(Toast::None) << "";
    addConnectionLostRow();
}

void TestRefine::faceRepair()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(int, toastKind);
    QFETCH(QString, toastText);

    ClientFixture f;
    setFrames();
    f.responder.enqueue(answer(reply));
    EventCount changes(Events::framesChanged);
    FaceRepair repair;
    QSignalSpy done(&repair, &FaceRepair::accepted);
    repair.setDetailId(QString::number(bigDetailId));
    // The kind name is fixed and does not depend on the frame.
    QCOMPARE(repair.kindName(), QStringLiteral("面部修复"));
    repair.startRepair();
    // The indicator goes up at once with its own text.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QCOMPARE(Toast::instance()->text(), QStringLiteral("生成中"));
    repair.startRepair(); // a second press while it runs sends nothing
    waitForIdle();
    QCOMPARE(done.count(), accepted ? 1 : 0);
    QTRY_COMPARE(changes.count, accepted ? 1 : 0);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    if (!toastText.isEmpty())
        QCOMPARE(Toast::instance()->text(), toastText);

    const QList<RecordedRequest> sent = f.requestsTo("/api/video/startRepaint");
    QCOMPARE(sent.size(), 1);
    // Both ids from the first frame as exact integers, set_type "1" and an empty prompt_zh.
    QCOMPARE(sent.at(0).body,
        QByteArray(
            R"({"detail_id":9007199254740993,"repaint_id":9007199254740995,"set_type":"1","prompt_zh":""})"));
}

void TestRefine::saveFrameText_data()
{
    QTest::addColumn<QByteArray>("check"); // empty: the connection closes without a reply
    QTest::addColumn<QByteArray>("save"); // empty: no save expected
    QTest::addColumn<bool>("saved");
    QTest::addColumn<int>("toastKind");
    QTest::addColumn<QString>("toastText");

    const QByteArray saveOk = R"({"code":10000,"message":"修改成功"})";
    // Words are gathered from every data element in order. Any word stops the save, and a Message
    // toast lists them in brackets, joined with ", ".
    QTest::newRow("words from two elements")
        << QByteArray(R"({"code":10000,"data":[{"text":"a","words":["赌博"]},{"text":"b"},)"
                      R"({"text":"c","words":["毒品","诈骗"]}]})")
        << QByteArray() << false << int(Toast::Message) << "当前内容包含敏感词[赌博, 毒品, 诈骗]";
    // An empty data list holds no words, so the save goes ahead.
    QTest::newRow("empty data saves")
        << QByteArray(R"({"code":10000,"data":[]})") << saveOk << true << int(Toast::Success) << "修改成功";
    QTest::newRow("no words anywhere") << QByteArray(R"({"code":10000,"data":[{"text":"a","words":[]}]})")
                                       << saveOk << true << int(Toast::Success) << "修改成功";
    // A refused check, or a success envelope without data, stops without saving and without a
    // toast.
    QTest::newRow("check refused") << QByteArray(R"({"code":40001,"message":"不行"})") << QByteArray()
                                   << false << int(Toast::None) << "";
    QTest::newRow("check without data")
        << QByteArray(R"({"code":10000})") << QByteArray() << false << int(Toast::None) << "";
    // A lost check shows the no-connection message.
    QTest::newRow("check lost") << QByteArray() << QByteArray() << false << int(Toast::Error)
                                << ApiCall::noConnectionMessage();
    // A check with no words followed by a refused save shows the save's message.
    QTest::newRow("save refused") << QByteArray(R"({"code":10000,"data":[]})")
                                  << QByteArray(R"({"code":40000,"message":"字幕内容不能为空"})") << false
                                  << int(Toast::Error) << "字幕内容不能为空";
}

void TestRefine::saveFrameText()
{
    QFETCH(QByteArray, check);
    QFETCH(QByteArray, save);
    QFETCH(bool, saved);
    QFETCH(int, toastKind);
    QFETCH(QString, toastText);

    ClientFixture f;
    setFrames();
    // The save path gets the save reply; every other request, here the check, gets the check
    // reply.
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target == "/api/video/setText")
            return ScriptedReply::json(save);
        return answer(check);
    });
    EventCount changes(Events::framesChanged);
    FrameTextEditor editor;
    QSignalSpy done(&editor, &FrameTextEditor::saved);
    editor.setDetailId(QString::number(bigDetailId));
    // Setting the detail id loads that frame's text into the editor.
    QCOMPARE(editor.text(), QStringLiteral("第一句"));
    // The quotes and the newline exercise the escaping in both request bodies.
    editor.setText(QStringLiteral("新的\"字幕\"\n第二行"));
    editor.saveFrameText();
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    // busy covers the check and the save together.
    QTRY_VERIFY(!editor.busy());
    waitForIdle();
    QCOMPARE(done.count(), saved ? 1 : 0);
    QTRY_COMPARE(changes.count, saved ? 1 : 0);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    if (!toastText.isEmpty())
        QCOMPARE(Toast::instance()->text(), toastText);
    // A refused text stays as it was, to be edited again.
    QCOMPARE(editor.text(), QStringLiteral("新的\"字幕\"\n第二行"));

    const QList<RecordedRequest> checks = f.requestsTo("/api/video/checkSensitiveWords");
    QCOMPARE(checks.size(), 1);
    // texts is a JSON array sent as a string field, hence the escaped quotes and \n inside it.
    QCOMPARE(ClientFixture::body(checks.at(0)).value("texts").toString(),
        QStringLiteral(R"([{"text":"新的\"字幕\"\n第二行","is_sensitive":false,"description":""}])"));
    const QList<RecordedRequest> saves = f.requestsTo("/api/video/setText");
    QCOMPARE(saves.size(), save.isEmpty() ? 0 : 1);
    // The save carries the detail id as an exact integer and the edited text.
    if (!save.isEmpty())
        QCOMPARE(
            saves.at(0).body, QByteArray(R"({"detail_id":9007199254740993,"text":"新的\"字幕\"\n第二行"})"));
}

void TestRefine::fitsTypingIntoTheLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("fitted");
    QTest::addColumn<int>("cursor");

    // 150 is the limit passed to fit below.
    const QString full(150, QLatin1Char('a'));
    const QString smile = QStringLiteral("\U0001F600");
    // Under the limit the edit is kept, and the cursor ends after the inserted X.
    QTest::newRow("within the limit") << "abc"
                                      << "abXc"
                                      << "abXc" << 4;
    // At 150 the insertion is dropped, and the cursor stays where typing happened, at 10.
    QTest::newRow("typing at the limit adds nothing")
        << full << full.left(10) + "b" + full.mid(10) << full << 10;
    // 140 plus 20 pasted leaves room for 10, so only the first 10 b go in and the cursor ends
    // after them at 20.
    QTest::newRow("pasted into the middle, cut to the room")
        << QString(140, 'a') << QString(10, 'a') + QString(20, 'b') + QString(130, 'a')
        << QString(10, 'a') + QString(10, 'b') + QString(130, 'a') << 20;
    // One free unit cannot take a two-unit surrogate pair, so nothing goes in.
    QTest::newRow("a pair that does not fit stays out")
        << QString(149, 'a') << QString(149, 'a') + smile << QString(149, 'a') << 149;
    // Two free units take the first pair and cut the second; the cursor ends at 150.
    QTest::newRow("a pair that fits goes in")
        << QString(148, 'a') << QString(148, 'a') + smile + smile << QString(148, 'a') + smile << 150;
    // Five selected characters replaced by 10 z leave room for 5 z; the cursor ends after them at
    // 25.
    QTest::newRow("a selection replaced") << full << full.left(20) + QString(10, 'z') + full.mid(25)
                                          << full.left(20) + QString(5, 'z') + full.mid(25) << 25;
}

void TestRefine::fitsTypingIntoTheLimit()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QString, fitted);
    QFETCH(int, cursor);

    // A static function: from the text before and after an edit and the limit, it returns the
    // fitted text and the cursor position.
    const FrameTextEditor::Fitted result = FrameTextEditor::fit(before, after, 150);
    QCOMPARE(result.text, fitted);
    QCOMPARE(result.cursor, cursor);
}

void TestRefine::pasteCutsToTheLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("result");

    const QString eighty(80, QLatin1Char('x'));
    const QString hundred = QString(70, QLatin1Char('y')) + QString(30, QLatin1Char('z'));
    const QString smile = QStringLiteral("\U0001F600");
    // 80 plus 100 pasted: only the 70 y fit and all the z are lost.
    QTest::newRow("100 into 80") << eighty << hundred << eighty + QString(70, QLatin1Char('y'));
    // One unit left cannot hold the pair, so the pair and everything after it are dropped.
    QTest::newRow("cut across a surrogate pair")
        << QString(149, QLatin1Char('x')) << smile + "b" << QString(149, QLatin1Char('x'));
    QTest::newRow("pair just fits") << QString(148, QLatin1Char('x')) << smile + "b"
                                    << QString(148, QLatin1Char('x')) + smile;
    // An empty clipboard changes nothing, and paste returns false.
    QTest::newRow("empty clipboard") << eighty << "" << eighty;
}

void TestRefine::pasteCutsToTheLimit()
{
    QFETCH(QString, text);
    QFETCH(QString, clipboard);
    QFETCH(QString, result);

    QClipboard *board = QGuiApplication::clipboard();
    QVERIFY(board);
    board->setText(clipboard);
    // Without a clipboard that keeps text the paste cannot be checked, so the test is skipped.
    if (board->text() != clipboard)
        QSKIP("this platform keeps no clipboard");
    ClientFixture f;
    FrameTextEditor editor;
    editor.setText(text);
    // paste reports whether the clipboard held text, not whether any went in: a pair cut at the
    // limit still returns true.
    QCOMPARE(editor.paste(), !clipboard.isEmpty());
    QCOMPARE(editor.text(), result);
    // The counter shows the UTF-16 length out of 150, so the smile counts as 2.
    QCOMPARE(editor.counterText(), QStringLiteral("%1/150").arg(result.size()));
    editor.clear();
    QCOMPARE(editor.text(), QString());
    QCOMPARE(editor.counterText(), QStringLiteral("0/150"));
}

void TestRefine::checksWhileTypingOnlyTheTextAsItStands()
{
    ClientFixture f;
    ManualClock clock;
    setFrames();
    // The check of "旧的毒品" answers late; every reply lists the words the text holds.
    f.responder.setHandler([](const RecordedRequest &request) {
        const QString texts = ClientFixture::body(request).value("texts").toString();
        QStringList words;
        for (const char *word : {"赌博", "毒品", "诈骗"}) {
            if (texts.contains(QString::fromUtf8(word)))
                words << QStringLiteral("\"%1\"").arg(QString::fromUtf8(word));
        }
        const QByteArray body
            = QStringLiteral(R"({"code":10000,"data":[{"words":[%1]}]})").arg(words.join(',')).toUtf8();
        // Only texts containing 旧的 get the 300 ms delay.
        return texts.contains(QStringLiteral("旧的")) ? delayed(body, 300) : ScriptedReply::json(body);
    });
    FrameTextEditor editor;
    editor.setDetailId(QString::number(bigDetailId));
    const auto checks = [&f] { return f.requestsTo("/api/video/checkSensitiveWords").size(); };

    // The frame's own text is not checked; nothing goes out before the text rests for 800 ms.
    clock.advance(2000);
    editor.setText(QStringLiteral("含赌博"));
    // At 799 ms nothing has gone out; the 800th millisecond sends the check.
    clock.advance(799);
    QCOMPARE(f.underWay(), 0);
    QCOMPARE(checks(), 0);
    clock.advance(1);
    QTRY_COMPARE(editor.flaggedWords(), QStringList{QStringLiteral("赌博")});
    QCOMPARE(checks(), 1);
    QCOMPARE(Toast::instance()->kind(), Toast::None); // quietly

    // Typing on restarts the wait; an unchanged text is not sent again.
    editor.setText(QStringLiteral("含赌博。"));
    clock.advance(500);
    editor.setText(QStringLiteral("含赌博"));
    clock.advance(800);
    QCOMPARE(f.underWay(), 0);
    QCOMPARE(checks(), 1);

    // A check still under way when the text changes marks nothing; the newer text is checked after it.
    editor.setText(QStringLiteral("旧的毒品"));
    clock.advance(800);
    QTRY_COMPARE(checks(), 2);
    // The new text rests while the old check is still under way, so it waits for that check to
    // end.
    editor.setText(QStringLiteral("新的诈骗"));
    clock.advance(800);
    QCOMPARE(f.underWay(), 1);
    QCOMPARE(checks(), 2); // one check at a time
    // Created now, so only marks made from here on are counted.
    QSignalSpy marked(&editor, &FrameTextEditor::flaggedWordsChanged);
    QTRY_COMPARE(checks(), 3);
    QTRY_COMPARE(editor.flaggedWords(), QStringList{QStringLiteral("诈骗")});
    QCOMPARE(marked.count(), 1); // never "毒品", the word of the old text
    QCOMPARE(
        ClientFixture::body(f.requestsTo("/api/video/checkSensitiveWords").at(2)).value("texts").toString(),
        QStringLiteral(R"([{"text":"新的诈骗","is_sensitive":false,"description":""}])"));

    // An emptied field has nothing to mark and sends nothing.
    editor.clear();
    clock.advance(800);
    QCOMPARE(f.underWay(), 0);
    QCOMPARE(checks(), 3);
    QCOMPARE(editor.flaggedWords(), QStringList());
}

void TestRefine::aSaveNeverRunsBesideTheTypingCheck()
{
    ClientFixture f;
    ManualClock clock;
    setFrames();
    f.responder.setHandler([](const RecordedRequest &request) {
        if (request.target == "/api/video/setText")
            return ScriptedReply::json(R"({"code":10000,"message":"修改成功"})");
        return delayed(R"({"code":10000,"data":[{"words":[]}]})", 300);
    });
    FrameTextEditor editor;
    QSignalSpy saved(&editor, &FrameTextEditor::saved);
    editor.setDetailId(QString::number(bigDetailId));
    const auto checks = [&f] { return f.requestsTo("/api/video/checkSensitiveWords"); };

    // A typing check under way, more typed, and "提交" before that text has rested.
    editor.setText(QStringLiteral("第一版"));
    clock.advance(800);
    QTRY_COMPARE(checks().size(), 1);
    editor.setText(QStringLiteral("第二版"));
    clock.advance(400);
    // Pressed 400 ms after the last change, before the typing wait has run out.
    editor.saveFrameText();
    // The save sends its own check of the current text while the typing check is still under way.
    QTRY_COMPARE(checks().size(), 2);
    // The typing wait would be over now, and the first check answers during the save.
    clock.advance(2000);
    QTRY_COMPARE(saved.count(), 1);
    QTRY_COMPARE(f.underWay(), 0);
    // Long after the save, the typing timer has not checked the saved text again.
    clock.advance(2000);
    QCOMPARE(f.underWay(), 0);

    QCOMPARE(checks().size(), 2); // the save's own check and no other
    QCOMPARE(ClientFixture::body(checks().at(1)).value("texts").toString(),
        QStringLiteral(R"([{"text":"第二版","is_sensitive":false,"description":""}])"));
    QCOMPARE(f.requestsTo("/api/video/setText").size(), 1);
    QCOMPARE(f.requestsTo("/api/video/setText").at(0).body,
        QByteArray(R"({"detail_id":9007199254740993,"text":"第二版"})"));
}

void TestRefine::reassemblyBody_data()
{
    QTest::addColumn<QVariant>("workId");
    QTest::addColumn<bool>("subtitles");
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("musicId");
    QTest::addColumn<QByteArray>("body");

    // A double work id goes out without a fraction, and an empty music id goes out as "0"; every
    // id in this body is a string.
    QTest::newRow("no music")
        << QVariant(12.0) << true << false << ""
        << QByteArray(R"({"is_description":false,"is_subtitles":true,"bgm_id":"0","work_id":"12"})");
    QTest::newRow("music 12")
        << QVariant(12.0) << false << true << "12"
        << QByteArray(R"({"is_description":true,"is_subtitles":false,"bgm_id":"12","work_id":"12"})");
    QTest::newRow("music 0 stays 0")
        << QVariant(qint64(5)) << true << true << "0"
        << QByteArray(R"({"is_description":true,"is_subtitles":true,"bgm_id":"0","work_id":"5"})");
    // Above 2^53 the id still goes out digit for digit.
    QTest::newRow("large id as received")
        << QVariant(qint64(9007199254740993LL)) << false << false << "3"
        << QByteArray(
               R"({"is_description":false,"is_subtitles":false,"bgm_id":"3","work_id":"9007199254740993"})");
    // An id given as text passes through unchanged.
    QTest::newRow("id as text")
        << QVariant("77") << false << false << "3"
        << QByteArray(R"({"is_description":false,"is_subtitles":false,"bgm_id":"3","work_id":"77"})");
}

void TestRefine::reassemblyBody()
{
    QFETCH(QVariant, workId);
    QFETCH(bool, subtitles);
    QFETCH(bool, description);
    QFETCH(QString, musicId);
    QFETCH(QByteArray, body);

    ClientFixture f;
    setFrames();
    f.responder.enqueue(ScriptedReply::json(R"({"code":10000,"message":"已提交合成"})"));
    Reassembly reassembly;
    // Frame two is not deleted, so assembly is allowed.
    QVERIFY(reassembly.mayAssemble());
    reassembly.submitReassembly(Envelope::idText(workId), subtitles, description, musicId);
    QVERIFY(Toast::instance()->kind() != Toast::Loading); // no indicator for this request
    QTRY_COMPARE(f.requestsTo("/api/video/worksSubmitRepaint").size(), 1);
    QCOMPARE(f.requestsTo("/api/video/worksSubmitRepaint").at(0).body, body);
}

void TestRefine::reassemblyOutcome_data()
{
    addOutcomeColumns();

    QTest::newRow("accepted") << QByteArray(R"({"code":10000,"message":"已提交合成"})") << true
                              << int(Toast::Success) << "已提交合成";
    QTest::newRow("refused") << QByteArray(R"({"code":40900,"message":"作品正在排队或制作中"})") << false
                             << int(Toast::Message) << "作品正在排队或制作中";
    addConnectionLostRow();
}

void TestRefine::reassemblyOutcome()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, accepted);
    QFETCH(int, toastKind);
    QFETCH(QString, toastText);

    ClientFixture f;
    setFrames();
    // Real replies are held 100 ms so the second submit below overlaps the first.
    f.responder.enqueue(reply.isEmpty() ? answer(reply) : delayed(reply, 100));
    EventCount works(Events::worksChanged);
    QSignalSpy backToMain(Navigator::instance(), &Navigator::popAllRequested);
    Reassembly reassembly;
    reassembly.submitReassembly("3", true, true, "2");
    reassembly.submitReassembly("3", true, true, "2"); // while one runs: not sent, but said
    // The second call leaves this busy notice, not a Loading indicator.
    QCOMPARE(Toast::instance()->kind(), Toast::Message);
    QCOMPARE(Toast::instance()->text(), QStringLiteral("正在提交合成，请稍候"));
    QTRY_VERIFY(!reassembly.busy());
    QTRY_COMPARE(works.count, accepted ? 1 : 0);
    // Acceptance raises worksChanged and asks the navigator to pop back to the main page.
    QCOMPARE(backToMain.count(), accepted ? 1 : 0);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    QCOMPARE(Toast::instance()->text(), toastText);
    QCOMPARE(f.requestsTo("/api/video/worksSubmitRepaint").size(), 1);
}

void TestRefine::allDeletedFramesRefuseAssembly_data()
{
    QTest::addColumn<QVariantList>("frames");
    QTest::addColumn<bool>("allowed");

    const QVariantMap deleted{{"detail_id", 1.0}, {"is_delete", 1.0}};
    const QVariantMap kept{{"detail_id", 2.0}, {"is_delete", 0.0}};
    QTest::newRow("every frame deleted") << QVariantList{deleted, deleted} << false;
    // With no frames at all, assembly is refused too.
    QTest::newRow("no frames") << QVariantList{} << false;
    QTest::newRow("one frame kept") << QVariantList{deleted, kept} << true;
    // Only a numeric is_delete of 1 counts as deleted.
    QTest::newRow("deleted as text counts as kept")
        << QVariantList{QVariantMap{{"detail_id", 3.0}, {"is_delete", "1"}}} << true;
}

void TestRefine::allDeletedFramesRefuseAssembly()
{
    QFETCH(QVariantList, frames);
    QFETCH(bool, allowed);

    ClientFixture f;
    AppModel::instance()->setWorkFrames(frames);
    Reassembly reassembly;
    // When it refuses, mayAssemble shows the error itself; either way it sends no request.
    QCOMPARE(reassembly.mayAssemble(), allowed);
    if (!allowed) {
        QCOMPARE(Toast::instance()->kind(), Toast::Error);
        QCOMPARE(Toast::instance()->text(), QStringLiteral("镜头已全部删除，无法合成视频"));
    } else {
        QCOMPARE(Toast::instance()->kind(), Toast::None);
    }
    QCOMPARE(f.underWay(), 0);
    QCOMPARE(f.responder.requests().size(), 0);
}

void TestRefine::indicatorEndsWhenTheScreenClosesWhileWaiting_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("candidates") << "panel";
    QTest::newRow("face repair") << "repair";
    QTest::newRow("text save") << "editor";
}

void TestRefine::indicatorEndsWhenTheScreenClosesWhileWaiting()
{
    QFETCH(QString, screen);

    ClientFixture f;
    setFrames();
    // Every reply is held 200 ms, so the controller can be deleted while its request is under way.
    f.responder.setHandler(
        [](const RecordedRequest &) { return delayed(R"({"code":10000,"message":"好","data":[]})", 200); });
    EventCount changes(Events::framesChanged);
    // Held through a QObject pointer, so every kind is deleted the same way below.
    std::unique_ptr<QObject> controller;
    const QString id = QString::number(bigDetailId);
    if (screen == "panel") {
        auto *panel = new RepaintPanel;
        controller.reset(panel);
        panel->setDetailId(id);
        panel->open();
    } else if (screen == "repair") {
        auto *repair = new FaceRepair;
        controller.reset(repair);
        repair->setDetailId(id);
        repair->startRepair();
    } else {
        auto *editor = new FrameTextEditor;
        controller.reset(editor);
        editor->setDetailId(id);
        editor->saveFrameText();
    }
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    // Deleting the controller here must end the Loading indicator while its request is still out.
    controller.reset();
    // The request itself was still sent and recorded.
    QTRY_COMPARE(f.responder.requests().size(), 1);
    waitForIdle();
    // The reply of a closed screen changes nothing else.
    QTRY_COMPARE(f.underWay(), 0);
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    QCOMPARE(changes.count, 0);
    QCOMPARE(f.responder.requests().size(), 1);
}

QTEST_MAIN(TestRefine)
#include "tst_refine.moc"
