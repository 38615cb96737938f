/*
 * Drives the works-list client pieces against a scripted local responder and the shared AppModel.
 * Data-driven rows check how a work's status maps to the row's line, placeholder and tap, and how
 * WorksListModel turns one list into the next with inserts, removes, moves and changes instead of
 * a reset. Fetch and delete tests queue or script replies, then read back the toast kind and the
 * recorded requests. Timer-driven reloads run on a ManualClock advanced by hand, and cover tests
 * use a temporary folder as the on-disk cache. Tests that check toasts call resetToast first so
 * that an earlier test's toast does not leak in.
 */
#include "ClientFixture.h"
#include "CoverCache.h"
#include "EventBus.h"
#include "ManualClock.h"
#include "TestPictures.h"
#include "WorksList.h"
#include "WorksListModel.h"
#include "WorksTesting.h"

#include <QDir>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QtTest>

// The works list as the user meets it: rows by production state, the model that applies each
// new list without resetting, the delete and the reloads, covers kept on disk.
class TestWorksList : public QObject
{
    Q_OBJECT

    static QVariantMap work(const QVariant &id, const QString &text, const QVariant &status = 2)
    {
        // Builds one work map with the five keys the list reads. Status defaults to 2, which is
        // the finished state in statusTable's rows. A caller may pass any QVariant, even an
        // invalid one, to test odd statuses.
        return {{QStringLiteral("work_id"), id}, {QStringLiteral("status"), status},
            {QStringLiteral("first_text"), text}, {QStringLiteral("description"), QString()},
            {QStringLiteral("created_at"), QStringLiteral("2026-12-15 10:00:00")}};
    }

    // "a" is the work with key a; "a*" the same work with another text.
    static QVariantList worksOf(const QStringList &keys)
    {
        // For example {"1","2*"} gives work 1 with "text of 1" and work 2 with "new text of 2".
        // Ids stay strings, so the model sees the same key for "2" and "2*" and only the text
        // differs.
        QVariantList out;
        for (const QString &key : keys) {
            const bool changed = key.endsWith(QLatin1Char('*'));
            const QString id = changed ? key.chopped(1) : key;
            out << work(id, changed ? QStringLiteral("new text of ") + id : QStringLiteral("text of ") + id);
        }
        return out;
    }

    // An 8 by 6 picture as PNG bytes, served as a cover body.
    static QByteArray png() { return pngBytes(8, 6, Qt::darkCyan); }

    // A successful works reply holding an empty list, used as the default answer so that follow-up
    // fetches complete.
    static ScriptedReply worksReply()
    {
        return ScriptedReply::json(R"({"code":10000,"message":"ok","data":{"data":[]}})");
    }

private slots:
    // Each *_data slot fills the table that the slot after it reads with QFETCH, one run per row.
    void statusTable_data();
    void statusTable();
    void modelAppliesEachListRowByRow_data();
    void modelAppliesEachListRowByRow();
    void fetchReplacesTheListOnlyOnSuccess_data();
    void fetchReplacesTheListOnlyOnSuccess();
    void deleteRefetchesOnlyOnSuccess_data();
    void deleteRefetchesOnlyOnSuccess();
    void eachWorksChangedReloadsOneSecondLater();
    void pullRefreshShowsTheSpinnerForOneSecond();
    void coversAreFetchedOnceAndKeptOnDisk_data();
    void coversAreFetchedOnceAndKeptOnDisk();
    void aStalledCoverFreesItsPlace_data();
    void aStalledCoverFreesItsPlace();
    void repliesOfAnEndedSessionChangeNothing_data();
    void repliesOfAnEndedSessionChangeNothing();
};

void TestWorksList::statusTable_data()
{
    // Columns: the status and wait_work_num values put into the work, then the row's expected
    // status line, placeholder picture and failed flag, the toast a tap shows, and whether a tap
    // opens the finished-work page.
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QVariant>("waiting");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("placeholder");
    QTest::addColumn<bool>("failed");
    QTest::addColumn<QString>("toast");
    QTest::addColumn<bool>("opens");

    const QString lineup = QStringLiteral("qrc:/assets/my/my_video_lineup.png");
    const QString working = QStringLiteral("qrc:/assets/my/my_video_working.png");
    const QString fallback = QStringLiteral("qrc:/assets/home/my_video_default.png");
    QTest::newRow("queued, none ahead")
        << QVariant(0) << QVariant(0) << "前方有0个作品排队中" << lineup << false << "" << false;
    // The wait count is sent as a double, the way JSON numbers arrive, and must still print as a
    // whole 5.
    QTest::newRow("queued, 5 ahead (JSON number)")
        << QVariant(0.0) << QVariant(5.0) << "前方有5个作品排队中" << lineup << false << "" << false;
    QTest::newRow("producing") << QVariant(1) << QVariant() << "制作中..." << working << false
                               << "视频正在加急生成中！！！" << false;
    QTest::newRow("finished") << QVariant(2) << QVariant() << "制作完成" << fallback << false << "" << true;
    QTest::newRow("failed") << QVariant(3) << QVariant() << "" << fallback << true << "" << false;
    // Only the numbers 0 to 3 get their own line. 7 falls to an empty line and the default
    // placeholder, and a tap neither toasts nor opens a page.
    QTest::newRow("unknown number") << QVariant(7) << QVariant() << "" << fallback << false << "" << false;
    // The text "2" is not treated as finished: no line, and the tap opens nothing.
    QTest::newRow("status as text") << QVariant(QStringLiteral("2")) << QVariant() << "" << fallback << false
                                    << "" << false;
    QTest::newRow("status missing") << QVariant() << QVariant() << "" << fallback << false << "" << false;
}

void TestWorksList::statusTable()
{
    QFETCH(QVariant, status);
    QFETCH(QVariant, waiting);
    QFETCH(QString, line);
    QFETCH(QString, placeholder);
    QFETCH(bool, failed);
    QFETCH(QString, toast);
    QFETCH(bool, opens);

    ClientFixture f;
    resetToast();
    f.session->setToken(QStringLiteral("token"));
    QVariantMap item = work(41, QStringLiteral("text"), status);
    if (waiting.isValid())
        item.insert(QStringLiteral("wait_work_num"), waiting);
    // The one work is put into the shared model before the list model is built, so the model reads
    // it on construction.
    AppModel::instance()->setWorks({item});

    WorksListModel rows;
    QCOMPARE(rows.count(), 1);
    const QModelIndex row = rows.index(0);
    QCOMPARE(row.data(WorksListModel::StatusLineRole).toString(), line);
    QCOMPARE(row.data(WorksListModel::PlaceholderRole).toString(), placeholder);
    QCOMPARE(row.data(WorksListModel::FailedRole).toBool(), failed);
    // The work has no cover URL, so the cover source stays empty for every status.
    QCOMPARE(row.data(WorksListModel::CoverSourceRole).toString(), QString());

    QSignalSpy pushed(Navigator::instance(), &Navigator::pushRequested);
    WorksList list;
    // The tap takes the id as text from WorkIdRole. The number 41 comes back as "41", which is
    // also the workId the pushed page must receive.
    list.tap(row.data(WorksListModel::WorkIdRole).toString());
    QCOMPARE(Toast::instance()->text(), toast);
    QCOMPARE(pushed.count(), opens ? 1 : 0);
    if (opens) {
        QCOMPARE(pushed.at(0).at(0).toUrl(), QUrl(QStringLiteral("qrc:/Qirvo/Works/FinishedWorkPage.qml")));
        QCOMPARE(pushed.at(0).at(1).toMap(), (QVariantMap{{QStringLiteral("workId"), QStringLiteral("41")}}));
    }
}

void TestWorksList::modelAppliesEachListRowByRow_data()
{
    // The counts are rows inserted, rows removed, rowsMoved signals and dataChanged signals, all
    // caused by going from before to after.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("changed");

    QTest::newRow("same list") << QStringList{"1", "2", "3"} << QStringList{"1", "2", "3"} << 0 << 0 << 0
                               << 0;
    QTest::newRow("one work changed")
        << QStringList{"1", "2", "3"} << QStringList{"1", "2*", "3"} << 0 << 0 << 0 << 1;
    QTest::newRow("new work on top") << QStringList{"1", "2"} << QStringList{"9", "1", "2"} << 1 << 0 << 0
                                     << 0;
    QTest::newRow("middle deleted") << QStringList{"1", "2", "3"} << QStringList{"1", "3"} << 0 << 1 << 0
                                    << 0;
    // Moving 3 from last to first counts as one move, and its new text adds one change, not a
    // remove plus an insert.
    QTest::newRow("last to the top, changed")
        << QStringList{"1", "2", "3"} << QStringList{"3*", "1", "2"} << 0 << 0 << 1 << 1;
    QTest::newRow("empty to three") << QStringList{} << QStringList{"1", "2", "3"} << 3 << 0 << 0 << 0;
    QTest::newRow("three to empty") << QStringList{"1", "2", "3"} << QStringList{} << 0 << 3 << 0 << 0;
    // With key 1 twice, one of the two rows is removed and the other kept, leaving 1 then 2.
    QTest::newRow("a key twice, then once")
        << QStringList{"1", "1", "2"} << QStringList{"1", "2"} << 0 << 1 << 0 << 0;
    // Trace: 1 and 3 are removed and 5 and 6 inserted, then 4 moves ahead of 2 and its text
    // changes. That gives 2 inserted, 2 removed, 1 move and 1 change.
    QTest::newRow("mixed") << QStringList{"1", "2", "3", "4"} << QStringList{"5", "4*", "2", "6"} << 2 << 2
                           << 1 << 1;
}

void TestWorksList::modelAppliesEachListRowByRow()
{
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, changed);

    // The model is built after this setWorks, so it starts from the before list and then follows
    // AppModel's later setWorks.
    AppModel::instance()->setWorks(worksOf(before));
    WorksListModel rows;
    QCOMPARE(rows.count(), before.size());
    // A row that survives keeps its index object, as a view keeps its delegate.
    QList<QPersistentModelIndex> kept;
    for (int row = 0; row < rows.count(); ++row)
        kept << QPersistentModelIndex(rows.index(row));

    // The spies attach only after the model is filled, so they count only the change to the after
    // list.
    QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removes(&rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moves(&rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
    AppModel::instance()->setWorks(worksOf(after));

    // Inserts and removes are counted in rows, from each signal's first and last row arguments,
    // because one signal may cover a span. For example, first 0 and last 2 counts 3.
    auto rowsIn = [](const QSignalSpy &spy) {
        int total = 0;
        for (const QList<QVariant> &args : spy)
            total += args.at(2).toInt() - args.at(1).toInt() + 1;
        return total;
    };
    // A reset is not allowed, because it would invalidate every persistent index and rebuild every
    // delegate.
    QCOMPARE(resets.count(), 0);
    QCOMPARE(rowsIn(inserts), inserted);
    QCOMPARE(rowsIn(removes), removed);
    QCOMPARE(moves.count(), moved);
    QCOMPARE(changes.count(), changed);

    const QVariantList expected = worksOf(after);
    QCOMPARE(rows.count(), expected.size());
    // Whatever signals were sent, the final rows must equal the after list in order, both as whole
    // maps through get and through TextRole.
    for (int row = 0; row < rows.count(); ++row) {
        QCOMPARE(rows.get(row), expected.at(row).toMap());
        QCOMPARE(
            rows.index(row).data(WorksListModel::TextRole), expected.at(row).toMap().value("first_text"));
    }
    // Any kept index that is still valid must point at a key in the after list, with or without
    // its star. Indexes of removed rows become invalid and are skipped.
    for (const QPersistentModelIndex &index : kept) {
        if (index.isValid())
            QVERIFY(after.contains(rows.keyAt(index.row())) || after.contains(rows.keyAt(index.row()) + '*'));
    }
}

void TestWorksList::fetchReplacesTheListOnlyOnSuccess_data()
{
    // Each row gives the reply, whether the list gets replaced, and the toast kind left after the
    // fetch. An empty reply stands for the connection closing with no answer.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<int>("toastKind");

    // The list holds a non-object entry, 3. Only the work object survives, so the replaced list
    // has one work.
    QTest::newRow("success") << QByteArray(R"({"code":10000,"data":{"data":[{"work_id":7,"status":2},3]}})")
                             << true << int(Toast::None);
    // Another code leaves the list as it was and shows no error toast. A missing list, bad JSON or
    // no reply also leave the list but show an error.
    QTest::newRow("other code") << QByteArray(R"({"code":40001,"message":"nope","data":{}})") << false
                                << int(Toast::None);
    QTest::newRow("list missing") << QByteArray(R"({"code":10000,"data":{}})") << false << int(Toast::Error);
    QTest::newRow("not JSON") << QByteArray("<html>") << false << int(Toast::Error);
    QTest::newRow("no reply") << QByteArray() << false << int(Toast::Error);
}

void TestWorksList::fetchReplacesTheListOnlyOnSuccess()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, replaced);
    QFETCH(int, toastKind);

    ClientFixture f;
    resetToast();
    const QVariantList before = worksOf({"1", "2"});
    AppModel::instance()->setWorks(before);
    f.responder.enqueue(reply.isEmpty() ? ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply)
                                        : ScriptedReply::json(reply));
    WorksList list;
    list.fetch();
    // Loading shows at once when the fetch is sent, before any reply. The QTRY then waits until
    // the reply has replaced it.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    // Each fetch sends the body {"limit":300} to /api/video/works.
    QCOMPARE(ClientFixture::body(f.requestsTo("/api/video/works").value(0)),
        QVariantMap({{QStringLiteral("limit"), 300}}));
    if (replaced) {
        QCOMPARE(AppModel::instance()->works().size(), 1);
        QCOMPARE(AppModel::instance()->works().at(0).toMap().value("work_id").toInt(), 7);
    } else {
        QCOMPARE(AppModel::instance()->works(), before);
    }
}

void TestWorksList::deleteRefetchesOnlyOnSuccess_data()
{
    QTest::addColumn<QByteArray>("reply");
    // fetches is how many list fetches must follow the delete.
    QTest::addColumn<int>("fetches");
    QTest::addColumn<int>("toastKind");

    QTest::newRow("deleted") << QByteArray(R"({"code":10000,"message":"删除成功","data":{}})") << 1
                             << int(Toast::None);
    // A refusal with a non-success code triggers no refetch and no error toast. Only a broken
    // connection shows an error.
    QTest::newRow("refused") << QByteArray(R"({"code":40004,"message":"作品不存在","data":{}})") << 0
                             << int(Toast::None);
    QTest::newRow("connection closed") << QByteArray() << 0 << int(Toast::Error);
}

void TestWorksList::deleteRefetchesOnlyOnSuccess()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, fetches);
    QFETCH(int, toastKind);

    ClientFixture f;
    resetToast();
    // Delete requests get the row's reply. Every other request, which means the refetch, gets an
    // empty works list.
    f.responder.setHandler([reply](const RecordedRequest &request) {
        if (request.target == "/api/video/worksDelete")
            return reply.isEmpty() ? ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply)
                                   : ScriptedReply::json(reply);
        return worksReply();
    });
    AppModel::instance()->setWorks({work(12, QStringLiteral("x"))});
    // Counts finished exchanges on the client's network manager, to tell when the delete and any
    // refetch are both done.
    QSignalSpy exchanges(f.api.network(), &QNetworkAccessManager::finished);
    WorksList list;
    list.deleteWork(QStringLiteral("12"));
    // The delete over, and the fetch after it when there is one: nothing else follows.
    QTRY_COMPARE(exchanges.count(), 1 + fetches);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    QCOMPARE(f.requestsTo("/api/video/works").size(), fetches);
    QCOMPARE(int(Toast::instance()->kind()), toastKind);
    // The id goes out as the string "12", not as a number. This is checked both in the parsed body
    // and in the raw bytes.
    QCOMPARE(ClientFixture::body(f.requestsTo("/api/video/worksDelete").at(0)).value("work_id"),
        QVariant(QStringLiteral("12")));
    QVERIFY(f.requestsTo("/api/video/worksDelete").at(0).body.contains(R"("work_id":"12")"));
}

void TestWorksList::eachWorksChangedReloadsOneSecondLater()
{
    // Two worksChanged events 300 ms apart give fetches at 1000 ms and 1300 ms, one second after
    // each event. The trace shows the two are not merged and nothing repeats later.
    ClientFixture f;
    resetToast();
    f.responder.setHandler([](const RecordedRequest &) { return worksReply(); });
    ManualClock clock;
    WorksList list;
    // A fetch puts up its indicator as it sends: counted as it happens, with no wait.
    int started = 0;
    connect(Toast::instance(), &Toast::changed, this, [&started] {
        if (Toast::instance()->kind() == Toast::Loading)
            ++started;
    });
    auto fetched = [&started] { return started; };

    worksEvents().fire(Events::worksChanged);
    // processEvents handles any queued delivery of the event before the clock moves.
    QCoreApplication::processEvents();
    clock.advance(300);
    worksEvents().fire(Events::worksChanged);
    QCoreApplication::processEvents();
    clock.advance(699);
    QCOMPARE(fetched(), 0);
    clock.advance(1);
    QTRY_COMPARE(f.requestsTo("/api/video/works").size(), 1);
    clock.advance(299);
    QCOMPARE(fetched(), 1);
    clock.advance(1);
    QTRY_COMPARE(f.requestsTo("/api/video/works").size(), 2);
    clock.advance(5000);
    QCOMPARE(fetched(), 2);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
    QCOMPARE(f.requestsTo("/api/video/works").size(), 2);
    // The Toast connection is removed so that the lambda, which captures a local by reference, is
    // not called after this test returns.
    Toast::instance()->disconnect(this);
}

void TestWorksList::pullRefreshShowsTheSpinnerForOneSecond()
{
    // The spinner shows for exactly 1000 ms, and only then is the fetch sent. A second pull at the
    // same moment adds no second fetch.
    ClientFixture f;
    resetToast();
    f.responder.setHandler([](const RecordedRequest &) { return worksReply(); });
    ManualClock clock;
    QSignalSpy exchanges(f.api.network(), &QNetworkAccessManager::finished);
    WorksList list;
    list.pullRefresh();
    QVERIFY(list.refreshing());
    list.pullRefresh(); // a second pull while the spinner shows adds nothing
    clock.advance(999);
    QVERIFY(list.refreshing());
    // No fetch yet: it would have put up its indicator as it sent.
    QVERIFY(Toast::instance()->kind() != Toast::Loading);
    // At 1000 ms the spinner goes and the fetch starts in the same step, as the Loading toast
    // shows right away.
    clock.advance(1);
    QVERIFY(!list.refreshing());
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QTRY_COMPARE(exchanges.count(), 1);
    QCOMPARE(f.requestsTo("/api/video/works").size(), 1);
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
}

void TestWorksList::coversAreFetchedOnceAndKeptOnDisk_data()
{
    // A 200 reply gives a picture that is kept on disk. A 404 leaves nothing in the folder.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("kept");
    QTest::newRow("picture") << 200 << true;
    QTest::newRow("not found") << 404 << false;
}

void TestWorksList::coversAreFetchedOnceAndKeptOnDisk()
{
    QFETCH(int, status);
    QFETCH(bool, kept);

    ClientFixture f;
    resetToast();
    const QByteArray picture = png();
    f.responder.setHandler([&](const RecordedRequest &) {
        return status == 200 ? ScriptedReply::text(picture, "image/png")
                             : ScriptedReply::text("missing", "text/plain", status);
    });
    QTemporaryDir folder;
    QVariantMap item = work(5, QStringLiteral("x"));
    // The cover points at the responder itself, so every cover request shows in
    // f.responder.requests().
    const QString cover = f.responder.url(QStringLiteral("/media/cover/5.png?v=2")).toString();
    item.insert(QStringLiteral("video_cover_url"), cover);
    AppModel::instance()->setWorks({item});

    {
        WorksListModel rows;
        rows.setCoverFolder(folder.path());
        QSignalSpy changes(&rows, &QAbstractItemModel::dataChanged);
        QSignalSpy exchanges(f.api.network(), &QNetworkAccessManager::finished);
        // The first read of the cover source returns empty and starts the download. The source is
        // filled later and announced through dataChanged.
        QCOMPARE(rows.index(0).data(WorksListModel::CoverSourceRole).toString(), QString());
        QTRY_COMPARE(f.responder.requests().size(), 1);
        if (kept) {
            QTRY_COMPARE(changes.count(), 1);
            const QUrl source(rows.index(0).data(WorksListModel::CoverSourceRole).toString());
            QVERIFY(source.isLocalFile());
            QVERIFY(source.toLocalFile().startsWith(folder.path() + '/'));
            QFile file(source.toLocalFile());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), picture);
        } else {
            QTRY_COMPARE(exchanges.count(), 1);
            // processEvents lets the model handle the failed reply before the source is read
            // again.
            QCoreApplication::processEvents();
            QCOMPARE(rows.index(0).data(WorksListModel::CoverSourceRole).toString(), QString());
            QCOMPARE(f.responder.requests().size(), 1); // not asked again by the same list
            QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
        }
    }

    // The list opened again, in another model: from the disk, without a request.
    WorksListModel again;
    again.setCoverFolder(folder.path());
    const QString source = again.index(0).data(WorksListModel::CoverSourceRole).toString();
    QCOMPARE(QUrl(source).isLocalFile(), kept);
    if (kept)
        QCOMPARE(exchangesUnderWay(&again), 0);
    // A failed cover is not remembered across models. The new model asks once more, so there are
    // two requests in all.
    QTRY_COMPARE(f.responder.requests().size(), kept ? 1 : 2);
}

void TestWorksList::aStalledCoverFreesItsPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("body stalls after the headers") << "stall";
    QTest::newRow("headers never come") << "hold";
    QTest::newRow("connection reset before the reply") << "reset";
}

void TestWorksList::aStalledCoverFreesItsPlace()
{
    // Every parallel place is filled with a cover that never completes, in one of three ways, and
    // then a good cover is asked for. The good cover must still arrive once the stalled ones time
    // out and free their places.
    QFETCH(QString, kind);

    ClientFixture f;
    // The 30 seconds of silence the client allows, shortened.
    f.api.setTransferTimeout(300);
    const QByteArray picture = png();
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target.startsWith("/good"))
            return ScriptedReply::text(picture, "image/png");
        if (kind == "hold")
            return ScriptedReply::withMode(ScriptedReply::Mode::Hold);
        if (kind == "reset")
            return ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply);
        ScriptedReply stalled;
        // The stall case sends headers that promise 50000 bytes, then sends 20 bytes and nothing
        // more, so only the transfer timeout ends it.
        stalled.headers = {{"Content-Type", "image/png"}, {"Content-Length", "50000"}};
        stalled.fragments = {{0, picture.left(20)}};
        stalled.stall = true;
        return stalled;
    });
    QTemporaryDir folder;
    CoverCache covers(folder.filePath(QStringLiteral("covers")));
    QSignalSpy ready(&covers, &CoverCache::ready);
    // Every place taken by a cover that never completes, then one more.
    for (int i = 0; i < CoverCache::parallelFetches; ++i)
        covers.localSource(f.responder.url(QStringLiteral("/bad/%1.png").arg(i)).toString());
    const QString good = f.responder.url(QStringLiteral("/good.png")).toString();
    // With every place taken, the good cover waits and the call returns empty. ready later carries
    // its URL.
    QCOMPARE(covers.localSource(good), QString());

    // Five seconds leaves room for the 300 ms timeouts to free a place.
    QVERIFY(ready.wait(5000));
    QCOMPARE(ready.at(0).at(0).toString(), good);
    QVERIFY(QFileInfo::exists(covers.filePathOf(good)));
    // The covers of the user's works are the user's alone.
    QCOMPARE(QFileInfo(folder.filePath(QStringLiteral("covers"))).permissions()
            & (QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions());
    // Each cover asked for once: none sent again after its connection broke.
    QCOMPARE(f.responder.requests().size(), CoverCache::parallelFetches + 1);
    // No stalled or broken cover leaves a file behind, not even the 20 bytes of the partial body.
    for (int i = 0; i < CoverCache::parallelFetches; ++i)
        QVERIFY(!QFileInfo::exists(
            covers.filePathOf(f.responder.url(QStringLiteral("/bad/%1.png").arg(i)).toString())));
}

void TestWorksList::repliesOfAnEndedSessionChangeNothing_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("session kept: the replies apply") << "nothing";
    QTest::newRow("signed out") << "sign-out";
    QTest::newRow("signed in again as another user") << "sign-in";
}

// The user's record and the works list, asked for and held by the service while the session
// ends: their replies land after it and change nothing, on screen or in the preference file.
void TestWorksList::repliesOfAnEndedSessionChangeNothing()
{
    QFETCH(QString, meanwhile);

    ClientFixture f;
    resetToast();
    f.session->setToken(QStringLiteral("tok-first"));
    f.session->applyHeaders();
    // Each held reply carries its whole body as one fragment at 400, so it is still under way when
    // the session changes.
    const auto held = [](const QByteArray &body) {
        ScriptedReply reply = ScriptedReply::json(body);
        reply.fragments = {{400, body}};
        return reply;
    };
    f.responder.setHandler([&](const RecordedRequest &request) {
        if (request.target == "/api/user")
            return held(R"({"code":10000,"data":{"user_id":1,"nickname":"甲","phone":"13800000000"}})");
        return held(
            R"({"code":10000,"data":{"data":[{"work_id":9007199254740993,"status":2,"first_text":"甲的作品"}]}})");
    });
    WorksList list;
    f.session->refreshUser();
    list.fetch();
    // Both requests reach the service before the session changes, so their replies can only land
    // after the change.
    QVERIFY(f.responder.waitForRequests(2));
    if (meanwhile == "sign-out")
        f.session->signOut();
    else if (meanwhile == "sign-in")
        f.session->adoptSession(QStringLiteral("tok-second"), {{"user_id", 2}, {"nickname", "乙"}});
    // Waits until no exchange is under way, then qWait(0) lets queued handlers of the last reply
    // run.
    QTRY_COMPARE(f.underWay(), 0);
    QTest::qWait(0);

    // In every case the stored userInfo must equal what the session holds now, so the late reply
    // must not write the first user's record.
    const QString stored = f.preferences.textOr(QStringLiteral("userInfo"));
    QCOMPARE(stored, f.session->userInfoJson());
    QVERIFY(!Toast::instance()->isLoading());
    if (meanwhile == "nothing") {
        QCOMPARE(f.session->userId(), QStringLiteral("1"));
        QVERIFY(stored.contains(QLatin1String("13800000000")));
        QCOMPARE(f.model.works().size(), 1);
        return;
    }
    // After a sign-out or a new sign-in, the first user's record and works must not appear. After
    // the sign-in, the stored record is the one adopted with the second token.
    QVERIFY(f.model.user().isEmpty());
    QVERIFY(f.model.works().isEmpty());
    QCOMPARE(
        stored, meanwhile == "sign-out" ? QString() : QStringLiteral(R"({"nickname":"乙","user_id":2})"));
}

QTEST_MAIN(TestWorksList)
#include "tst_workslist.moc"
