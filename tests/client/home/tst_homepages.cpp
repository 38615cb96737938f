/*
 * Builds the Qirvo.Home pages from their QML and checks the texts they show for the records the
 * tests feed them. Each test makes a ClientFixture, whose model holds the records and whose
 * responder answers the page's requests, and then builds a page with build(). build() parents the
 * page into the shared m_window so that lists lay out their rows. visibleTexts() reads back what
 * is drawn, filtered by object name, and QTRY macros wait for bindings and replies to settle.
 * init() makes any QML warning fail the test, so every page must build and update without
 * warnings.
 */
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"
#include "QmlWarnings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Registers the statically linked QML modules so that imports of them resolve in the engines
// below.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

// The creation tab's pages build from their QML and show what their records say, also when a
// record lacks keys.
class TestHomePages : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, including each data row of pagesBuild.
    void init() { failOnQmlWarnings(); }
    void pagesBuild_data();
    void pagesBuild();
    void liveCardsShowTheirState();
    void tutorialListShowsDurations();
    void signInLoadsWhatAVisitorWasRefused();

private:
    // Builds `file` of Qirvo.Home at the window's size.
    std::unique_ptr<QObject> build(QQmlEngine &engine, const QString &file, QVariantMap properties = {})
    {
        // These keys overwrite any the caller passed, so every page is built at the 1200 x 745
        // that the window is resized to below.
        properties.insert(QStringLiteral("width"), 1200);
        properties.insert(QStringLiteral("height"), 745);
        // For file "HomePage" this loads qrc:/Qirvo/Home/HomePage.qml.
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Qirvo/Home/%1.qml").arg(file)));
        // On a component error the message is printed and nullptr is returned, so the caller's
        // QVERIFY(page) fails with the reason in the log.
        if (!component.isReady()) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // The caller owns the page. Each test declares its engine before the page, so the page is
        // destroyed first.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(properties));
        if (!object) {
            qWarning() << component.errorString();
            return nullptr;
        }
        // Lists lay out their rows only in a window that shows.
        if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
            // Only the visual parent is set; the unique_ptr still owns the item. The same window
            // serves all tests, and each page sits in its content item until it is deleted.
            item->setParentItem(m_window.contentItem());
            m_window.resize(1200, 745);
            m_window.show();
        }
        return object;
    }

    // The texts of every visible text item below `root` in the visual tree, in drawing order,
    // by object name when it has one.
    static QStringList visibleTexts(QObject *root, const QString &objectName = {})
    {
        QStringList texts;
        // A std::function rather than a plain lambda, so that the walk can call itself.
        std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
            // A hidden item ends the walk for its whole subtree.
            if (!item->isVisible())
                return;
            // Any item with a text property counts, and with no objectName given every such item
            // does.
            if (item->property("text").isValid()
                && (objectName.isEmpty() || item->objectName() == objectName))
                texts << item->property("text").toString();
            for (QQuickItem *child : item->childItems())
                walk(child);
        };
        if (auto *item = qobject_cast<QQuickItem *>(root))
            walk(item);
        return texts;
    }

    ManualClock m_clock;
    QQuickWindow m_window;
};

void TestHomePages::pagesBuild_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QVariantMap>("properties");
    // Each row's map becomes the page's initial properties next to width and height; an empty map
    // adds nothing beyond those two.
    QTest::newRow("home") << "HomePage" << QVariantMap();
    QTest::newRow("tutorial list") << "TutorialListPage" << QVariantMap();
    QTest::newRow("tip page") << "TipDetailPage" << QVariantMap{{"tip", QVariantMap{{"is_show", 1}}}};
    QTest::newRow("template form") << "TemplateFormPage" << QVariantMap{{"layoutId", "11"}};
    QTest::newRow("article page") << "GeneratedArticlePage"
                                  << QVariantMap{{"request", QVariantList{QVariantList{"layout_id", "11"}}}};
}

void TestHomePages::pagesBuild()
{
    QFETCH(QString, file);
    QFETCH(QVariantMap, properties);
    ClientFixture fixture;
    CreationSelection selection(nullptr);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    std::unique_ptr<QObject> page = build(engine, file, properties);
    QVERIFY(page);
    // The page goes before its engine and fixture. Then any loading indicator still up is taken
    // down, so none carries into the next row.
    page.reset();
    Toast::instance()->dismissLoading();
}

void TestHomePages::liveCardsShowTheirState()
{
    ClientFixture fixture;
    // The service answers nothing useful: the test's own records stay.
    fixture.responder.setHandler([](const RecordedRequest &) {
        return ScriptedReply::json(R"({"code":40001,"message":"请先登录"})");
    });
    // Two cards are expected from three items, in item order. Id 1 with is_show 1 gives badge 直播中
    // and button 直播观看. Id 2 with is_show 0 gives the preview badge with its start_time and button
    // 直播预约. The empty map gives no card.
    fixture.model.setLiveSection({{"title", "直播课堂"},
        {"content",
            QVariantList{QVariantMap{{"id", 1}, {"is_show", 1}, {"type", 1}},
                QVariantMap{{"id", 2}, {"is_show", 0}, {"type", 1}, {"start_time", "12月20日 19:30"}},
                QVariantMap{}}}});
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    std::unique_ptr<QObject> page = build(engine, QStringLiteral("HomePage"));
    QVERIFY(page);
    // The item without its keys would read "直播预告：" alone: it has no card.
    QTRY_COMPARE(visibleTexts(page.get(), QStringLiteral("badgeText")),
        (QStringList{"直播中", "直播预告：12月20日 19:30"}));
    QCOMPARE(visibleTexts(page.get(), QStringLiteral("buttonText")), (QStringList{"直播观看", "直播预约"}));
    QCOMPARE(visibleTexts(page.get(), QStringLiteral("liveTitle")), QStringList{"直播课堂"});

    // A section without its keys: an empty header and no cards.
    fixture.model.setLiveSection({});
    // Clearing the section removes every card, while the title item stays visible with empty text.
    QTRY_COMPARE(visibleTexts(page.get(), QStringLiteral("badgeText")), QStringList());
    QCOMPARE(visibleTexts(page.get(), QStringLiteral("liveTitle")), QStringList{""});
}

void TestHomePages::tutorialListShowsDurations()
{
    ClientFixture fixture;
    // Durations in seconds are shown as minutes and seconds with no hour field: 59 gives 0:59, 60
    // gives 1:00 and 3600 gives 60:00. An item without video_duration gives an empty text.
    fixture.model.setCourseVideos({QVariantMap{{"title", "一"}, {"video_duration", 59}},
        QVariantMap{{"title", "二"}, {"video_duration", 60}},
        QVariantMap{{"title", "三"}, {"video_duration", 3600}}, QVariantMap{{"title", "没有时长"}}});
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    std::unique_ptr<QObject> page = build(engine, QStringLiteral("TutorialListPage"));
    QVERIFY(page);
    QTRY_COMPARE(
        visibleTexts(page.get(), QStringLiteral("duration")), (QStringList{"0:59", "1:00", "60:00", ""}));
}

// QTEST_MAIN makes main. The moc include is needed because TestHomePages is declared in this file
// with Q_OBJECT.
QTEST_MAIN(TestHomePages)
#include "tst_homepages.moc"

void TestHomePages::signInLoadsWhatAVisitorWasRefused()
{
    ClientFixture fixture;
    bool signedIn = false;
    // signedIn is read at each request, so flipping it later changes the replies without a new
    // handler. Until then every request gets code 40001.
    fixture.responder.setHandler([&signedIn](const RecordedRequest &request) {
        if (!signedIn)
            return ScriptedReply::json(R"({"code":40001,"message":"登录已失效，请重新登录"})");
        // After sign-in only /api/layout returns data: one category holding layout 12, 睡前故事. Every
        // other path gets code 10000 with empty data.
        if (request.target.startsWith("/api/layout"))
            return ScriptedReply::json(
                R"({"code":10000,"data":[{"category_name":"故事创作","layout":[{"layout_id":12,"layout_title":"睡前故事"}]}]})");
        return ScriptedReply::json(R"({"code":10000,"data":{}})");
    });
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    std::unique_ptr<QObject> page = build(engine, QStringLiteral("HomePage"));
    QVERIFY(page);
    // Waits for the five requests the page makes on start-up, all of them refused.
    QTRY_COMPARE(fixture.responder.requests().size(), 5);
    // No request is left under way, so the refusals have been handled before the catalogue is
    // checked.
    QTRY_COMPARE(fixture.underWay(), 0);
    QVERIFY(fixture.model.templateCatalogue().isEmpty());

    signedIn = true;
    // The test itself reloads nothing: the signedIn event alone has to make the page ask again.
    accountEvents().fire(Events::signedIn);
    QTRY_COMPARE(fixture.model.templateCatalogue().size(), 1);
    // With no object name given, any visible text item showing the layout title counts.
    QTRY_VERIFY(visibleTexts(page.get()).contains(QStringLiteral("睡前故事")));
    Toast::instance()->dismissLoading();
}
