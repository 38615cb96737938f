/*
 * Tests the storyboard page, the shot page and the frame and works list models. They share the
 * frame list held by AppModel, a ClientFixture whose responder scripts each HTTP answer and
 * records each request, and the Toast and Navigator singletons. Each data-driven test takes its
 * rows from the matching _data slot through QFETCH. framesOf builds the frame maps a test feeds
 * in, and idsOf reduces frames back to id text for comparison. Network tests wait with QTRY_
 * macros and a QSignalSpy on the manager's finished signal, then check the recorded bodies, the
 * request counts and the Toast kind, which resetToast clears between tests.
 */
#include "ClientFixture.h"
#include "EventBus.h"
#include "FinishedWork.h"
#include "FramesListModel.h"
#include "ShotView.h"
#include "Storyboard.h"
#include "WorksList.h"
#include "WorksListModel.h"
#include "WorksTesting.h"

#include <QSignalSpy>
#include <QtTest>

// The storyboard and shot pages: which frames the shot page shows and where it starts, the
// assembly options taken from the work, deleting and restoring frames, reloads.
class TestStoryboard : public QObject
{
    Q_OBJECT

    // "3" a frame with detail_id 3; "3d" the same frame deleted.
    static QVariantList framesOf(const QString &spec)
    {
        // Split with SkipEmptyParts, so an empty spec yields no frames. For "6d", endsWith('d')
        // marks it deleted, chopped(1) leaves "6", and the frame gets detail_id 6 and repaint_id
        // 106.
        QVariantList frames;
        for (const QString &part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const bool deleted = part.endsWith(QLatin1Char('d'));
            const int id = (deleted ? part.chopped(1) : part).toInt();
            // Numbers are stored as doubles, as a JSON reply would give them. A repaint_id of
            // 100+id is why deleting frame 7 is expected to send repaint_id 107.
            frames << QVariantMap{{"detail_id", double(id)}, {"repaint_id", double(100 + id)},
                {"text", QStringLiteral("第%1句").arg(id)},
                {"text_index_str", QStringLiteral("镜头%1").arg(id)},
                {"painting_url", QStringLiteral("http://127.0.0.1:9/p/%1.png").arg(id)},
                {"select_painting_url", QString()}, {"is_select", 0.0}, {"is_delete", deleted ? 1.0 : 0.0}};
        }
        return frames;
    }

    // Reads detail_id back as integer text, so the lists compare against plain QStringLists. A
    // frame without the key gives "0".
    static QStringList idsOf(const QVariantList &frames)
    {
        QStringList ids;
        for (const QVariant &frame : frames)
            ids << QString::number(frame.toMap().value("detail_id").toInt());
        return ids;
    }

private slots:
    // QtTest runs each slot once per row that its _data slot adds, fetching the columns by name.
    void shotPagePlacesItselfAmongVisibleFrames_data();
    void shotPagePlacesItselfAmongVisibleFrames();
    void shotPageSurvivesAListThatShrinks();
    void stateLineAndShownPicture_data();
    void stateLineAndShownPicture();
    void assemblyOptionsComeFromTheWork_data();
    void assemblyOptionsComeFromTheWork();
    void deleteAndRestoreFrames_data();
    void deleteAndRestoreFrames();
    void refreshIconReloadsTheFramesOnce();
    void idsTravelExactly_data();
    void idsTravelExactly();
    void aLateReplyForAnotherWorkChangesNothing_data();
    void aLateReplyForAnotherWorkChangesNothing();
};

void TestStoryboard::shotPagePlacesItselfAmongVisibleFrames_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<QString>("detailId");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("atFirst");
    QTest::addColumn<bool>("atLast");

    QTest::newRow("first frame") << "1,2,3"
                                 << "1" << QStringList{"1", "2", "3"} << 0 << true << false;
    QTest::newRow("last frame") << "1,2,3"
                                << "3" << QStringList{"1", "2", "3"} << 2 << false << true;
    // Deleted frames are left out of the visible list. Frame 6 is the sixth frame overall, but it
    // sits at index 2 among 2, 4, 6, 7, with neighbours on both sides.
    QTest::newRow("third visible, deleted frames before it")
        << "1d,2,3d,4,5d,6,7"
        << "6" << QStringList{"2", "4", "6", "7"} << 2 << false << false;
    QTest::newRow("only frame") << "1d,2"
                                << "2" << QStringList{"2"} << 0 << true << true;
    // A deleted or unknown id finds no place: the index is -1, and both ends report true, so
    // neither arrow can move.
    QTest::newRow("deleted frame asked for") << "1,2d,3"
                                             << "2" << QStringList{"1", "3"} << -1 << true << true;
    QTest::newRow("unknown frame") << "1,2"
                                   << "99" << QStringList{"1", "2"} << -1 << true << true;
    QTest::newRow("no frames yet") << ""
                                   << "1" << QStringList{} << -1 << true << true;
}

void TestStoryboard::shotPagePlacesItselfAmongVisibleFrames()
{
    QFETCH(QString, frames);
    QFETCH(QString, detailId);
    QFETCH(QStringList, visible);
    QFETCH(int, index);
    QFETCH(bool, atFirst);
    QFETCH(bool, atLast);

    // The frames are in AppModel before the ShotView exists, so setDetailId can locate the frame
    // at once.
    AppModel::instance()->setWorkFrames(framesOf(frames));
    ShotView shot;
    shot.setDetailId(detailId);
    QCOMPARE(idsOf(shot.visibleFrames()), visible);
    QCOMPARE(shot.currentIndex(), index);
    QCOMPARE(shot.atFirst(), atFirst);
    QCOMPARE(shot.atLast(), atLast);
    // When no frame is found, frame() is empty and its detail_id reads as empty text.
    QCOMPARE(shot.frame().value("detail_id").toString(), index >= 0 ? detailId : QString());

    // The arrows stop at the ends; no wrap.
    shot.previous();
    // previous steps back one, except at index 0 or -1, where it stays. For the "last frame" row,
    // 2 becomes 1.
    QCOMPARE(shot.currentIndex(), index > 0 ? index - 1 : index);
    // visible.size() is one past the last valid index. The index from the previous step must
    // remain.
    shot.setCurrentIndex(static_cast<int>(visible.size())); // past the end: ignored
    QCOMPARE(shot.currentIndex(), index > 0 ? index - 1 : index);
    // Only when a frame was found: calling next size+2 times shows that it clamps at size-1 rather
    // than wrapping.
    if (index >= 0) {
        for (int i = 0; i < visible.size() + 2; ++i)
            shot.next();
        QCOMPARE(shot.currentIndex(), visible.size() - 1);
        QVERIFY(shot.atLast());
    }
}

void TestStoryboard::shotPageSurvivesAListThatShrinks()
{
    resetToast();
    // The same ShotView lives through several setWorkFrames calls, so it must follow the shared
    // list as it changes.
    AppModel::instance()->setWorkFrames(framesOf("1,2,3,4"));
    ShotView shot;
    shot.setDetailId("4");
    QCOMPARE(shot.currentIndex(), 3);

    // A reload keeps the position (frames deleted elsewhere after it do not move it).
    AppModel::instance()->setWorkFrames(framesOf("1,2,3,4,5"));
    QCOMPARE(shot.currentIndex(), 3);
    // Frame 4 is gone, and only 1 and 3 are visible. The page ends at index 1, which shows frame
    // 3.
    AppModel::instance()->setWorkFrames(framesOf("1,2d,3"));
    QCOMPARE(shot.currentIndex(), 1);
    QCOMPARE(shot.frame().value("detail_id").toInt(), 3);
    // With no frames, the index is -1 and the state text and picture are empty. next, previous and
    // save must all be harmless then.
    AppModel::instance()->setWorkFrames({});
    QCOMPARE(shot.currentIndex(), -1);
    QVERIFY(shot.frame().isEmpty());
    QCOMPARE(shot.stateText(), QString());
    QCOMPARE(shot.picture(), QString());
    shot.next();
    shot.previous();
    shot.save(); // nothing to save: no request, no overlay
    // A Toast kind still None after save shows that nothing was sent and no indicator was raised.
    QCOMPARE(Toast::instance()->kind(), Toast::None);
}

void TestStoryboard::stateLineAndShownPicture_data()
{
    QTest::addColumn<QVariant>("queued");
    QTest::addColumn<QVariant>("isNew");
    QTest::addColumn<QVariant>("selected");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("picture");

    QTest::newRow("painting and new") << QVariant(1.0) << QVariant(1.0) << QVariant(0.0) << "图片生成中"
                                      << "http://h/first.png";
    QTest::newRow("new only") << QVariant(0.0) << QVariant(1.0) << QVariant(0.0) << "有新图片生成啦"
                              << "http://h/first.png";
    QTest::newRow("nothing") << QVariant(0.0) << QVariant(0.0) << QVariant(0.0) << ""
                             << "http://h/first.png";
    QTest::newRow("chosen picture") << QVariant(0.0) << QVariant(0.0) << QVariant(1.0) << ""
                                    << "http://h/chosen.png";
    // A flag given as the string "1" counts as off. Only the number 1 switches a flag on, as the
    // expected values in the other rows show.
    QTest::newRow("flags as texts count as off") << QVariant("1") << QVariant("1") << QVariant("1") << ""
                                                 << "http://h/first.png";
}

void TestStoryboard::stateLineAndShownPicture()
{
    QFETCH(QVariant, queued);
    QFETCH(QVariant, isNew);
    QFETCH(QVariant, selected);
    QFETCH(QString, state);
    QFETCH(QString, picture);

    // The frame carries both URLs. The page shows select_painting_url only when is_select is on,
    // and painting_url otherwise.
    const QVariantMap frame{{"detail_id", 5.0}, {"is_queue", queued}, {"is_new", isNew},
        {"is_select", selected}, {"painting_url", "http://h/first.png"},
        {"select_painting_url", "http://h/chosen.png"}};
    AppModel::instance()->setWorkFrames({frame});
    ShotView shot;
    shot.setDetailId("5");
    QCOMPARE(shot.stateText(), state);
    QCOMPARE(shot.picture(), picture);
    QCOMPARE(shot.selected(), picture.endsWith("chosen.png"));

    // The list model reads the same AppModel frames, so its PictureRole must agree with the shot
    // page.
    FramesListModel rows;
    QCOMPARE(rows.index(0).data(FramesListModel::PictureRole).toString(), picture);
    // The expected value applies the same rule: is_new counts only as a double equal to 1.0.
    QCOMPARE(rows.index(0).data(FramesListModel::IsNewRole).toBool(),
        isNew.typeId() == QMetaType::Double && isNew.toDouble() == 1.0);
}

void TestStoryboard::assemblyOptionsComeFromTheWork_data()
{
    QTest::addColumn<QVariantMap>("work");
    QTest::addColumn<bool>("subtitles");
    QTest::addColumn<bool>("description");
    QTest::addColumn<QString>("musicId");
    QTest::addColumn<bool>("music");

    // musicId comes from bgm_id, as a number or as text. withMusic is false for "0" and for an
    // empty id, as the last two rows show.
    QTest::newRow("all on") << QVariantMap{{"is_subtitles", 1.0}, {"is_description", 1.0}, {"bgm_id", 3.0}}
                            << true << true << "3" << true;
    QTest::newRow("music 0") << QVariantMap{{"is_subtitles", 0.0}, {"is_description", 1.0}, {"bgm_id", 0.0}}
                             << false << true << "0" << false;
    QTest::newRow("music as text") << QVariantMap{{"is_subtitles", 1.0}, {"bgm_id", "12"}} << true << false
                                   << "12" << true;
    QTest::newRow("music empty") << QVariantMap{{"bgm_id", ""}} << false << false << "" << false;
}

void TestStoryboard::assemblyOptionsComeFromTheWork()
{
    QFETCH(QVariantMap, work);
    QFETCH(bool, subtitles);
    QFETCH(bool, description);
    QFETCH(QString, musicId);
    QFETCH(bool, music);

    Storyboard board;
    board.setWork(work);
    QCOMPARE(board.withSubtitles(), subtitles);
    QCOMPARE(board.withDescription(), description);
    QCOMPARE(board.musicId(), musicId);
    QCOMPARE(board.withMusic(), music);
    // Clearing the id turns music off in every row, whatever the work said.
    board.setMusicId(QString()); // the sheet's choice cleared
    QVERIFY(!board.withMusic());
}

void TestStoryboard::deleteAndRestoreFrames_data()
{
    QTest::addColumn<bool>("deleted");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<int>("toastKind");

    // Code 10000 gives a success toast with the reply's message and one reload. Any other code
    // gives no reload and no toast. An empty reply closes the connection and gives an error toast.
    QTest::newRow("delete") << true << QByteArray(R"({"code":10000,"message":"已删除"})") << 1
                            << int(Toast::Success);
    QTest::newRow("restore") << false << QByteArray(R"({"code":10000,"message":"已恢复"})") << 1
                             << int(Toast::Success);
    QTest::newRow("refused") << true << QByteArray(R"({"code":40003,"message":"不可以"})") << 0
                             << int(Toast::None);
    QTest::newRow("connection closed") << true << QByteArray() << 0 << int(Toast::Error);
}

void TestStoryboard::deleteAndRestoreFrames()
{
    QFETCH(bool, deleted);
    QFETCH(QByteArray, reply);
    QFETCH(int, fetches);
    QFETCH(int, toastKind);

    ClientFixture f;
    resetToast();
    // Only the change request's answer varies by row. Every other request gets a list whose single
    // frame, 7, is deleted, so after the reload no frame is kept.
    f.responder.setHandler([reply](const RecordedRequest &request) {
        if (request.target == "/api/video/setWorksDetailRepaint")
            return reply.isEmpty() ? ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply)
                                   : ScriptedReply::json(reply);
        return ScriptedReply::json(R"({"code":10000,"data":{"list":[{"detail_id":7,"is_delete":1}]}})");
    });
    AppModel::instance()->setWorkFrames(framesOf("7,8"));
    // Counts finished exchanges: the change itself, plus the reload when the row expects one.
    QSignalSpy exchanges(f.api.network(), &QNetworkAccessManager::finished);
    Storyboard board;
    board.setWork({{"work_id", 12.0}, {"bgm_id", 0.0}});
    // Frames 7 and 8 are both undeleted at this point.
    QVERIFY(board.anyFrameKept());
    board.setFrameDeleted(QStringLiteral("7"), deleted);
    // This is checked immediately after the call, before any reply arrives, so no Loading
    // indicator was shown for the change.
    QVERIFY(Toast::instance()->kind() != Toast::Loading); // no indicator for this request
    QTRY_VERIFY(!f.requestsTo("/api/video/setWorksDetailRepaint").isEmpty());
    // The reply's message stays up while the frames reload underneath.
    QTRY_COMPARE(int(Toast::instance()->kind()), toastKind);
    // The change over, and the reload after it when there is one.
    QTRY_COMPARE(exchanges.count(), 1 + fetches);
    QCOMPARE(f.requestsTo("/api/video/worksDetailList").size(), fetches);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    if (toastKind == int(Toast::Success))
        QCOMPARE(Toast::instance()->text(), QString::fromUtf8(deleted ? "已删除" : "已恢复"));

    const RecordedRequest sent = f.requestsTo("/api/video/setWorksDetailRepaint").at(0);
    // set_type is sent as the text "1" to delete and "2" to restore. repaint_id 107 comes from
    // framesOf.
    QCOMPARE(sent.body,
        deleted ? QByteArray(R"({"detail_id":7,"repaint_id":107,"set_type":"1"})")
                : QByteArray(R"({"detail_id":7,"repaint_id":107,"set_type":"2"})"));
    if (fetches) {
        // The work_id given as 12.0 goes out as the integer 12.
        QCOMPARE(f.requestsTo("/api/video/worksDetailList").at(0).body, QByteArray(R"({"work_id":12})"));
        // The reload replaced the list with the responder's single deleted frame, 7.
        QCOMPARE(idsOf(AppModel::instance()->workFrames()), QStringList{"7"});
        QVERIFY(!board.anyFrameKept()); // every frame deleted: "合成视频" reads grey
    }
}

void TestStoryboard::refreshIconReloadsTheFramesOnce()
{
    ClientFixture f;
    // Every request gets the same two-frame list, so both fetches load identical data.
    f.responder.setHandler([](const RecordedRequest &) {
        return ScriptedReply::json(R"({"code":10000,"data":{"list":[{"detail_id":1},{"detail_id":2}]}})");
    });
    QSignalSpy exchanges(f.api.network(), &QNetworkAccessManager::finished);
    Storyboard board;
    board.setWork({{"work_id", 3.0}});
    // open performs the first fetch of the frames.
    board.open();
    QTRY_COMPARE(f.requestsTo("/api/video/worksDetailList").size(), 1);
    QTRY_COMPARE(AppModel::instance()->workFrames().size(), 2);

    ShotView shot;
    shot.setDetailId("2");
    QCOMPARE(shot.currentIndex(), 1);
    // refresh must cause exactly one more fetch. processEvents lets its reply be handled before
    // the counts and position are checked.
    shot.refresh();
    QTRY_COMPARE(exchanges.count(), 2);
    QCoreApplication::processEvents();
    QCOMPARE(f.requestsTo("/api/video/worksDetailList").size(), 2);
    // After the reload, the page is still on frame 2 at index 1.
    QCOMPARE(shot.currentIndex(), 1);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
}

void TestStoryboard::idsTravelExactly_data()
{
    QTest::addColumn<QByteArray>("id"); // as the service writes it in JSON
    QTest::addColumn<QByteArray>("text"); // as decimal text

    // 2^53+1 cannot be held exactly in a double, and 2^63-1 is the largest qint64. Both must reach
    // the requests digit for digit.
    QTest::newRow("0") << QByteArray("0") << QByteArray("0");
    QTest::newRow("2^53+1") << QByteArray("9007199254740993") << QByteArray("9007199254740993");
    QTest::newRow("2^63-1") << QByteArray("9223372036854775807") << QByteArray("9223372036854775807");
    QTest::newRow("19 digits") << QByteArray("1234567890123456789") << QByteArray("1234567890123456789");
    QTest::newRow("text") << QByteArray(R"("w-17")") << QByteArray("w-17");
    QTest::newRow("digits as text") << QByteArray(R"("1234567890123456789")")
                                    << QByteArray("1234567890123456789");
}

// From the reply that brings an id to each request that sends it back, by the way the pages
// take: the rows name records by their id text, the pages are opened with it.
void TestStoryboard::idsTravelExactly()
{
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, text);

    ClientFixture f;
    resetToast();
    f.session->setToken(QStringLiteral("token"));
    // The id is spliced into the JSON raw, so a row's id arrives either as a bare number or as a
    // quoted string.
    f.responder.setHandler([id](const RecordedRequest &request) {
        if (request.target == "/api/video/works")
            return ScriptedReply::json(R"({"code":10000,"data":{"data":[{"work_id":)" + id
                + R"(,"status":2,"created_at":"2026-12-15 10:00:00","is_subtitles":1,"bgm_id":3}]}})");
        if (request.target == "/api/video/worksDetailList")
            return ScriptedReply::json(
                R"({"code":10000,"data":{"list":[{"detail_id":)" + id + R"(,"repaint_id":)" + id + "}]}}");
        return ScriptedReply::json(R"({"code":10000,"message":"好"})");
    });
    QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);
    // Takes the most recent push, so each call consumes one. Argument 1 is the property map.
    // Anything other than a string becomes "not text" so that the comparison fails.
    auto openedWith = [&pushed](const char *property) {
        // Pages are given text only: QML would turn a number into a double.
        const QVariant value = pushed.takeLast().at(1).toMap().value(QLatin1String(property));
        return value.typeId() == QMetaType::QString ? value.toString().toUtf8() : QByteArray("not text");
    };

    WorksList list;
    list.fetch();
    QTRY_COMPARE(AppModel::instance()->works().size(), 1);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    WorksListModel rows;
    // There is no role exposing the whole work map, so the id text from WorkIdRole is the only way
    // into the pages.
    QVERIFY(!rows.roleNames().values().contains("work"));
    QCOMPARE(rows.index(0).data(WorksListModel::WorkIdRole).toString().toUtf8(), text);

    list.tap(rows.index(0).data(WorksListModel::WorkIdRole).toString());
    QCOMPARE(pushed.count(), 1);
    FinishedWork finished;
    // This call consumed the tap's push and left the spy empty.
    finished.setWorkId(QString::fromUtf8(openedWith("workId")));
    finished.openRefinement();
    // The count is 1 again, so openRefinement pushed exactly one page, whose workId the next line
    // consumes.
    QCOMPARE(pushed.count(), 1);
    Storyboard board;
    board.setWorkId(QString::fromUtf8(openedWith("workId")));
    board.open();
    QTRY_COMPARE(AppModel::instance()->workFrames().size(), 1);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    // The work id goes back exactly as the service wrote it: the same bare digits or the same
    // quoted text.
    QCOMPARE(f.requestsTo("/api/video/worksDetailList").at(0).body, "{\"work_id\":" + id + "}");

    FramesListModel frames;
    QVERIFY(!frames.roleNames().values().contains("frame"));
    const QString detailId = frames.index(0).data(FramesListModel::DetailIdRole).toString();
    QCOMPARE(detailId.toUtf8(), text);
    board.setFrameDeleted(detailId, true);
    QTRY_COMPARE(f.requestsTo("/api/video/setWorksDetailRepaint").size(), 1);
    // Both ids are echoed in their original JSON form, while set_type stays the text "1".
    QCOMPARE(f.requestsTo("/api/video/setWorksDetailRepaint").at(0).body,
        "{\"detail_id\":" + id + ",\"repaint_id\":" + id + ",\"set_type\":\"1\"}");
    board.openShot(detailId);
    // openShot pushes the shot page with the detail id as text.
    QCOMPARE(openedWith("detailId"), text);

    list.deleteWork(rows.index(0).data(WorksListModel::WorkIdRole).toString());
    QTRY_COMPARE(f.requestsTo("/api/video/worksDelete").size(), 1);
    // Unlike the other requests, worksDelete always sends work_id as quoted text.
    QCOMPARE(f.requestsTo("/api/video/worksDelete").at(0).body, "{\"work_id\":\"" + text + "\"}");
    // Deleting a work refetches the works list, making it the second request to that path.
    QTRY_COMPARE(f.requestsTo("/api/video/works").size(), 2);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
}

void TestStoryboard::aLateReplyForAnotherWorkChangesNothing_data()
{
    QTest::addColumn<QString>("late");
    QTest::newRow("frames of the storyboard left") << "frames";
    QTest::newRow("frame deleted in the storyboard left") << "delete";
}

void TestStoryboard::aLateReplyForAnotherWorkChangesNothing()
{
    QFETCH(QString, late);

    ClientFixture f;
    resetToast();
    // Work 1's answers come late; work 2's at once.
    f.responder.setHandler([](const RecordedRequest &request) {
        // A request belongs to work 1 if its body names work_id 1 or detail 11. Setting its first
        // fragment's value to 300 delays its answer, so work 2's answers arrive first.
        const bool first
            = request.body.contains(R"("work_id":1})") || request.body.contains(R"("detail_id":11,)");
        ScriptedReply reply = request.target == "/api/video/worksDetailList"
            ? ScriptedReply::json(first
                    ? R"({"code":10000,"data":{"list":[{"detail_id":11,"repaint_id":1}]}})"
                    : R"({"code":10000,"data":{"list":[{"detail_id":21,"repaint_id":2}]}})")
            : ScriptedReply::json(R"({"code":10000,"message":"已删除"})");
        if (first)
            reply.fragments[0].first = 300;
        return reply;
    });
    QSignalSpy exchanges(f.api.network(), &QNetworkAccessManager::finished);

    // Held by a unique_ptr so the storyboard can be destroyed while its request is still
    // unanswered.
    auto storyboardA = std::make_unique<Storyboard>();
    storyboardA->setWork({{"work_id", 1}});
    // The "delete" row leaves a pending change for frame 11. The "frames" row leaves a pending
    // fetch.
    if (late == "delete") {
        AppModel::instance()->setWorkFrames(framesOf("11"));
        storyboardA->setFrameDeleted(QStringLiteral("11"), true);
    } else {
        storyboardA->open();
    }
    // Work 1's request has reached the responder before its storyboard goes away.
    QTRY_COMPARE(f.responder.requests().size(), 1);
    // The user goes back and opens work 2's storyboard before work 1's answer comes.
    storyboardA.reset();
    Storyboard storyboardB;
    storyboardB.setWork({{"work_id", 2}});
    storyboardB.open();
    QTRY_COMPARE(idsOf(AppModel::instance()->workFrames()), QStringList{"21"});
    // Clears whatever work 2's load showed, so any toast seen later could only come from work 1's
    // late reply.
    resetToast();

    // Both exchanges over: work 1's answer has been handled, and changed nothing.
    QTRY_COMPARE(exchanges.count(), 2);
    // finished has fired for both exchanges. processEvents lets the late reply's handling run
    // before the checks.
    QCoreApplication::processEvents();
    QCOMPARE(idsOf(AppModel::instance()->workFrames()), QStringList{"21"});
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    // No reload for work 1 after its delete was accepted.
    QCOMPARE(f.requestsTo("/api/video/worksDetailList").size(), late == "frames" ? 2 : 1);
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestStoryboard)
#include "tst_storyboard.moc"
