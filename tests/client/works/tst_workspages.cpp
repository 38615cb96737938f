/*
 * Loads the works QML pages from the statically imported app plugins into real windows, with a
 * fresh engine for each load. failOnQmlWarnings runs before every test function, so any QML
 * warning fails that test. Data comes from the shared AppModel and from a scripted responder
 * behind ClientFixture. The tests then query named child items for visibility, position, line
 * counts and truncation. Shown owns the engine, window and item together, so each test's QML is
 * torn down when it ends.
 */
#include "ClientFixture.h"
#include "ManualClock.h"
#include "QmlWarnings.h"
#include "WorksTesting.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

// Statically linked QML plugins must be imported this way before the engine can find their
// modules.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)

// The works screens as QML: each builds without a warning (every picture it names is there),
// the list shows its banner when it fills, and the rows lay their texts out in their boxes.
class TestWorksPages : public QObject
{
    Q_OBJECT

    static QVariantMap work(int id, const QString &text, const QString &createdAt = "2026-12-15 10:00:00")
    {
        // A finished work with every key that the finished, storyboard and row pages read.
        return {{"work_id", id}, {"status", 2}, {"first_text", text}, {"description", QString()},
            {"created_at", createdAt}, {"video_url", "http://127.0.0.1:9/v.mp4"}, {"is_description", 1},
            {"is_subtitles", 1}, {"bgm_id", 0}};
    }

    // A QML item shown in a window of its own, so that views lay themselves out.
    struct Shown
    {
        // Members are destroyed in reverse order: item first, then window, then engine. The item
        // therefore never outlives the engine that built it.
        QQmlEngine engine;
        QQuickWindow window;
        std::unique_ptr<QQuickItem> item;

        bool load(const QString &file, const QVariantMap &properties = {}, QSize size = {800, 600})
        {
            engine.addImportPath(QStringLiteral("qrc:/"));
            QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Works/%1.qml").arg(file)));
            // Properties are set before the component completes, so completion handlers already
            // see them. A root that is not a QQuickItem gives null, and the load fails.
            item.reset(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
            if (!item) {
                qWarning().noquote() << component.errorString();
                return false;
            }
            window.resize(size);
            item->setParentItem(window.contentItem());
            item->setSize(size);
            window.show();
            // The window must be exposed before views lay out their delegates.
            return QTest::qWaitForWindowExposed(&window);
        }

        template <typename T = QQuickItem> T *find(const char *name) const
        {
            // Searches by objectName anywhere below the root and returns null when no such child
            // exists.
            return item->findChild<T *>(QLatin1String(name));
        }
    };

private slots:
    void init() { failOnQmlWarnings(); }

    void pagesBuildWithoutWarnings_data();
    void pagesBuildWithoutWarnings();
    void bannerShowsWhenTheListFills();
    void workRowTextsKeepToTheirBoxes();
    void myPageShowsTheUserIdAsReceived_data();
    void myPageShowsTheUserIdAsReceived();
};

void TestWorksPages::pagesBuildWithoutWarnings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("properties");
    QTest::newRow("works list") << "WorksListSection" << QVariantMap{{"fetchOnOpen", false}};
    QTest::newRow("finished work") << "FinishedWorkPage" << QVariantMap{{"workId", "7"}};
    QTest::newRow("storyboard") << "StoryboardPage" << QVariantMap{{"workId", "7"}};
    QTest::newRow("shot") << "ShotPage" << QVariantMap{{"detailId", "1"}};
}

void TestWorksPages::pagesBuildWithoutWarnings()
{
    QFETCH(QString, file);
    QFETCH(QVariantMap, properties);

    ClientFixture f;
    ManualClock clock;
    resetToast();
    // Every request gets a one-frame list, so a page that fetches at load gets a valid reply.
    f.responder.setHandler([](const RecordedRequest &) {
        return ScriptedReply::json(R"({"code":10000,"data":{"list":[{"detail_id":1,"repaint_id":2,
            "text":"第一句","text_index_str":"镜头1","painting_url":"","is_select":0}]}})");
    });
    AppModel::instance()->setWorks({work(7, QStringLiteral("一个作品"))});
    AppModel::instance()->setWorkFrames(
        {QVariantMap{{"detail_id", 1}, {"repaint_id", 2}, {"text", "第一句"}, {"text_index_str", "镜头1"}}});
    Shown shown;
    QVERIFY(shown.load(file, properties));
    // The test ends only after any fetch that a page started at load has finished.
    QTRY_VERIFY(Toast::instance()->kind() != Toast::Loading);
}

void TestWorksPages::bannerShowsWhenTheListFills()
{
    ClientFixture f;
    Shown shown;
    QVERIFY(shown.load(QStringLiteral("WorksListSection"), {{"fetchOnOpen", false}}));
    auto *list = shown.find("worksList");
    QVERIFY(list);
    QVERIFY(shown.find("emptyState")->isVisible());

    // Two rounds, so that the banner item is looked up again after the list was emptied and filled
    // with 12 works once more.
    for (int round = 0; round < 2; ++round) {
        QVariantList works;
        for (int i = 0; i < 12; ++i)
            works << work(100 + i, QStringLiteral("作品%1").arg(i));
        AppModel::instance()->setWorks(works);
        QTRY_VERIFY(shown.find("banner"));
        auto *banner = shown.find("banner");
        // Row 0, the banner, sits at the top of the list, in view.
        QTRY_COMPARE(banner->mapToItem(list, QPointF(0, 0)).y(), 0.0);
        QVERIFY(banner->isVisible());
        QVERIFY(!shown.find("emptyState")->isVisible());
        // Emptied (every work deleted) and filled again: the banner shows again.
        AppModel::instance()->setWorks({});
        QTRY_VERIFY(shown.find("emptyState")->isVisible());
    }
}

void TestWorksPages::workRowTextsKeepToTheirBoxes()
{
    ClientFixture f;
    // A text and a date far longer than a 400 by 103 row can show, to force both to truncate.
    const QString longText = QStringLiteral("很长的一段文字，").repeated(20);
    const QString longDate = QStringLiteral("2026-12-15 10:00:00 星期二 北京时间 ").repeated(4);
    Shown shown;
    QVERIFY(shown.load(QStringLiteral("WorkRow"),
        {{"workId", "1"}, {"statusLine", "制作完成"},
            {"placeholder", "qrc:/assets/home/my_video_default.png"}, {"failed", false}, {"coverSource", ""},
            {"text", longText}, {"createdAt", longDate}},
        {400, 103}));
    auto *text = shown.find("workText");
    // The text box is 60 high and shows three lines, with the rest cut off.
    QCOMPARE(text->height(), 60.0);
    QTRY_COMPARE(text->property("lineCount").toInt(), 3);
    QVERIFY(text->property("truncated").toBool());

    auto *date = shown.find("createdAt");
    QVERIFY(date->property("truncated").toBool());
    // It starts right of the cover (138 wide) and its box.
    QVERIFY(date->mapToItem(shown.item.get(), QPointF(0, 0)).x() >= 138 + 10);
    QCOMPARE(date->height(), 31.0);
}

void TestWorksPages::myPageShowsTheUserIdAsReceived_data()
{
    QTest::addColumn<QByteArray>("id"); // as the service writes it in JSON
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << QByteArray("0") << "0";
    // 2^53+1 and 2^63-1 do not survive a round trip through a double, so the page must show the
    // digits exactly as sent.
    QTest::newRow("2^53+1") << QByteArray("9007199254740993") << "9007199254740993";
    QTest::newRow("2^63-1") << QByteArray("9223372036854775807") << "9223372036854775807";
    QTest::newRow("text") << QByteArray(R"("u-9007199254740993")") << "u-9007199254740993";
}

void TestWorksPages::myPageShowsTheUserIdAsReceived()
{
    QFETCH(QByteArray, id);
    QFETCH(QString, text);
    ClientFixture f;
    f.session->setToken(QStringLiteral("tok"));
    f.responder.setHandler([id](const RecordedRequest &request) {
        if (request.target == "/api/user")
            return ScriptedReply::json(R"({"code":10000,"data":{"user_id":)" + id
                + R"(,"nickname":"小测","avatar":"","phone":""}})");
        return ScriptedReply::json(R"({"code":10000,"data":{"data":[]}})");
    });
    Shown shown;
    QVERIFY(shown.load(QStringLiteral("MyPage")));
    QTRY_COMPARE(shown.find("idLine")->property("text").toString(), QStringLiteral("ID：") + text);
    // Waits for every exchange, including the works fetch, to finish before the fixture is
    // destroyed.
    QTRY_COMPARE(f.underWay(), 0);
}

QTEST_MAIN(TestWorksPages)
#include "tst_workspages.moc"
