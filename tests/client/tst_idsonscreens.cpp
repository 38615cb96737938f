/*
 * Loads screens' QML into one QQuickWindow, walks each with real mouse clicks (or a dialog's own
 * method where one ends the walk), and checks the request the walk sends. Screens owns the engine,
 * the window and every page opened, including pages the fixture's navigator is asked to push.
 * ClientFixture supplies the API client, the session, the navigator and a responder that records
 * requests and answers through a handler. Every row runs once per id: zero, 2^53 + 1, the largest
 * qint64 and a text id. An id passed through a double would arrive changed for the second and
 * third.
 */
#include "AppInfo.h"
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "HomeScreen.h"
#include "ManualClock.h"
#include "StreamingClient.h"

#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrlQuery>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

// Registers the statically linked QML plugins so the qrc:/ pages can import their modules.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_CreatePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_RefinePlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_WorksPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_HomePlugin)

namespace {

// The screens of one walk in one 1200 x 800 window: the first page, then every page the
// navigator is asked to open, each above the one before.
class Screens : public QObject
{
public:
    explicit Screens(Navigator &navigator)
    {
        // Lets module imports resolve from the resource tree.
        engine.addImportPath(QStringLiteral("qrc:/"));
        window.resize(1200, 800);
        // Every page a screen asks the navigator for is loaded into this same window, above what
        // is already there.
        connect(&navigator, &Navigator::pushRequested, this,
            [this](const QUrl &page, const QVariantMap &properties) { open(page, properties); });
    }

    bool open(const QUrl &url, const QVariantMap &properties = {})
    {
        // Placed in the window before it completes, as the page stack does, so that what it
        // places on the window's overlay finds it.
        QQmlComponent component(&engine, url);
        // beginCreate and completeCreate are split so properties and parent can be set in between.
        // The unique_ptr owns the object, and a failed creation logs the component errors and
        // returns false.
        std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
        if (!object) {
            qWarning().noquote() << component.errorString();
            return false;
        }
        component.setInitialProperties(object.get(), properties);
        if (auto *item = qobject_cast<QQuickItem *>(object.get())) {
            item->setParentItem(window.contentItem());
            item->setSize(window.size());
            // z is the number of pages already open, so each new page stacks above the previous
            // ones.
            item->setZ(qreal(pages.size()));
        } else {
            // A sheet or dialog on its own: it shows above the window's content.
            object->setProperty("parent", QVariant::fromValue(window.contentItem()));
        }
        component.completeCreate();
        pages.push_back(std::move(object));
        window.show();
        // Returns false if the window is never exposed, which fails the walk's QVERIFY.
        return QTest::qWaitForWindowExposed(&window);
    }

    // The first item shown (the page, its sheets and dialogs) that `test` accepts.
    QQuickItem *find(const std::function<bool(QQuickItem *)> &test) const
    {
        // Depth-first in child order. Invisible or fully transparent subtrees are skipped whole,
        // so hidden pages and closed popups never match.
        std::function<QQuickItem *(QQuickItem *)> walk = [&](QQuickItem *item) -> QQuickItem * {
            if (!item->isVisible() || item->opacity() <= 0)
                return nullptr;
            if (test(item))
                return item;
            for (QQuickItem *child : item->childItems()) {
                if (QQuickItem *found = walk(child))
                    return found;
            }
            return nullptr;
        };
        return walk(window.contentItem());
    }
    QQuickItem *named(const QString &name) const
    {
        return find([&](QQuickItem *item) { return item->objectName() == name; });
    }
    QQuickItem *texted(const QString &text) const
    {
        // Requiring a positive width skips items that share the text but are not laid out or are
        // collapsed.
        return find(
            [&](QQuickItem *item) { return item->property("text").toString() == text && item->width() > 0; });
    }
    QQuickItem *withProperty(const char *property) const
    {
        return find(
            [&](QQuickItem *item) { return item->property(property).isValid() && item->width() > 0; });
    }

    // A real click in the middle of the item, as the user makes it.
    void click(QQuickItem *item, Qt::MouseButton button = Qt::LeftButton)
    {
        // The item's centre, mapped to scene coordinates, is where the window receives the press
        // and release.
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&window, button, {}, centre.toPoint());
    }

    QQmlEngine engine;
    QQuickWindow window;
    // Destroyed with Screens. front() is the first page shown, which the walks use as the screen
    // under test.
    std::vector<std::unique_ptr<QObject>> pages;
};

} // namespace

// Every screen that sends an identifier, walked through its QML (clicks, and a dialog's own
// confirm where one closes the walk): each request carries the id exactly as the service gave it (a 64-bit
// number as received, or its decimal text where the request asks for text), for ids a double cannot hold and
// for ids that are texts.
class TestIdsOnScreens : public QObject
{
    Q_OBJECT

private slots:
    void idsTravelExactly_data();
    void idsTravelExactly();

private:
    ManualClock m_clock;
};

void TestIdsOnScreens::idsTravelExactly_data()
{
    // walk picks a branch in idsTravelExactly. path names the request whose last recorded instance
    // is compared with expected.
    QTest::addColumn<QString>("walk");
    QTest::addColumn<QByteArray>("path");
    // The request as sent: @RAW@ is the id as the service wrote it, @TEXT@ its decimal text.
    QTest::addColumn<QByteArray>("expected");

    // Where the request carries the id as text, the expected body has @TEXT@ inside quotes. Where
    // it passes the number through, @RAW@ stands unquoted.
    QTest::newRow("works list: delete")
        << "delete" << QByteArray("/api/video/worksDelete") << QByteArray(R"({"work_id":"@TEXT@"})");
    QTest::newRow("storyboard: its frames")
        << "storyboard" << QByteArray("/api/video/worksDetailList") << QByteArray(R"({"work_id":@RAW@})");
    QTest::newRow("storyboard: delete a frame")
        << "deleteFrame" << QByteArray("/api/video/setWorksDetailRepaint")
        << QByteArray(R"({"detail_id":@RAW@,"repaint_id":@RAW@,"set_type":"1"})");
    QTest::newRow("storyboard: 合成视频, 确认")
        << "assemble" << QByteArray("/api/video/worksSubmitRepaint")
        << QByteArray(R"({"is_description":true,"is_subtitles":true,"bgm_id":"@TEXT@","work_id":"@TEXT@"})");
    QTest::newRow("shot page: candidates") << "candidates" << QByteArray("/api/video/worksDetailRepaintList")
                                           << QByteArray(R"({"detail_id":@RAW@})");
    QTest::newRow("shot page: 面部修复")
        << "faceRepair" << QByteArray("/api/video/startRepaint")
        << QByteArray(R"({"detail_id":@RAW@,"repaint_id":@RAW@,"set_type":"1","prompt_zh":""})");
    QTest::newRow("text editor: 提交") << "editText" << QByteArray("/api/video/setText")
                                       << QByteArray(R"({"detail_id":@RAW@,"text":"第一句"})");
    // A form-style request. Its device value is the id set on AppInfo during each run.
    QTest::newRow("live card") << "live" << QByteArray("/api/course/book")
                               << QByteArray("course_id=@TEXT@&device=device-ids");
    QTest::newRow("template card") << "template" << QByteArray("/api/layout/detail")
                                   << QByteArray(R"({"layout_id":"@TEXT@"})");
    QTest::newRow("template form: 生成") << "generate" << QByteArray("/api/layout/send")
                                         << QByteArray(R"({"layout_id":"@TEXT@","主题":"书生","stream":1})");
    QTest::newRow("voice sheet: 试听") << "audition" << QByteArray("/api/video/voiceDemo")
                                       << QByteArray(R"({"voice_speed":"1.0","commentator_id":"@TEXT@"})");
}

void TestIdsOnScreens::idsTravelExactly()
{
    QFETCH(QString, walk);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, expected);

    // (as the service writes it in JSON, its decimal text)
    const QList<std::pair<QByteArray, QString>> ids{{"0", "0"}, {"9007199254740993", "9007199254740993"},
        {"9223372036854775807", "9223372036854775807"}, {R"("t-9007199254740993")", "t-9007199254740993"}};
    for (const auto &[raw, text] : ids) {
        const QByteArray label = walk.toUtf8() + " with id " + raw;
        // A fresh fixture for each id, so requests recorded by one run never satisfy the next
        // run's checks.
        ClientFixture f;
        CreationSelection selection(nullptr);
        StreamingClient streaming(&f.api);
        AppInfo::instance()->deviceId = QStringLiteral("device-ids");
        // The token is set and the headers applied before any screen opens, so every request of
        // the walk goes out with them.
        f.session->setToken(QStringLiteral("tok-ids"));
        f.session->applyHeaders();
        const auto parsed = [](const QByteArray &json) { return QJsonDocument::fromJson(json).toVariant(); };
        // The work and the frame enter the model as parsed JSON with the raw id spliced in. The
        // same id is used for work_id, bgm_id, detail_id and repaint_id, which is why the assemble
        // body expects it twice.
        const QByteArray work = R"({"work_id":)" + raw
            + R"(,"status":2,"first_text":"一个作品","description":"",)"
            + R"("created_at":"2026-12-15 10:00:00","video_url":"","is_description":1,"is_subtitles":1,"bgm_id":)"
            + raw + "}";
        const QByteArray frame = R"({"detail_id":)" + raw + R"(,"repaint_id":)" + raw
            + R"(,"text":"第一句","text_index_str":"镜头1","painting_url":"","repaint_type_str":"原图"})";
        // The query string is dropped before matching. Both list requests answer with the one
        // frame. The sensitive-words check answers with an empty word list. The layout detail
        // answers with a single text field named as the generate body expects. Anything else gets
        // a plain success.
        f.responder.setHandler([&](const RecordedRequest &request) {
            const QByteArray target = request.target.split('?').constFirst();
            if (target == "/api/video/worksDetailList" || target == "/api/video/worksDetailRepaintList")
                return ScriptedReply::json(R"({"code":10000,"data":{"list":[)" + frame + "]}}");
            if (target == "/api/video/checkSensitiveWords")
                return ScriptedReply::json(R"({"code":10000,"data":[{"words":[]}]})");
            if (target == "/api/layout/detail")
                return ScriptedReply::json(
                    R"({"code":10000,"data":{"layout_form":[{"form_id":1,"form_type":"text","form_name":"主题"}]}})");
            return ScriptedReply::json(R"({"code":10000,"message":"ok","data":{}})");
        });
        AppModel::instance()->setWorks({parsed(work)});
        AppModel::instance()->setWorkFrames({parsed(frame)});

        HomeScreen home; // the live cards' controller, as the home page holds it
        Screens screens(f.navigator);
        const auto show = [&](const char *url, const QVariantMap &properties = {}) {
            return screens.open(QUrl(QString::fromLatin1(url)), properties);
        };
        // Returns false for a missing item instead of clicking, so QTRY_VERIFY keeps retrying
        // until the item appears.
        const auto click = [&](QQuickItem *item, Qt::MouseButton button = Qt::LeftButton) {
            if (!item)
                return false;
            screens.click(item, button);
            return true;
        };
        // Each walk ends with the request under test sent.
        if (walk == "delete") {
            // fetchOnOpen is false, so the section is expected to work from the work already
            // placed in the model.
            QVERIFY(show("qrc:/Qirvo/Works/WorksListSection.qml", {{"fetchOnOpen", false}}));
            QTRY_VERIFY(screens.withProperty("statusLine"));
            // The row names its work as the delete dialog gets it, then "确定".
            QObject *section = screens.pages.front().get();
            // askDelete is called with the workId the visible row holds, then the dialog's accept
            // is called. The id in the body is therefore the one the row carried.
            QVERIFY(QMetaObject::invokeMethod(section, "askDelete",
                Q_ARG(QVariant, screens.withProperty("statusLine")->property("workId"))));
            QVERIFY(QMetaObject::invokeMethod(
                section->findChild<QObject *>(QStringLiteral("deleteDialog")), "accept"));
        } else if (walk == "storyboard" || walk == "deleteFrame" || walk == "assemble") {
            // The page gets the id's decimal text. The frames request is still expected to send
            // the raw number.
            QVERIFY(show("qrc:/Qirvo/Works/StoryboardPage.qml", {{"workId", text}}));
            if (walk == "deleteFrame") {
                QTRY_VERIFY(click(screens.texted(QStringLiteral("删除"))));
            } else if (walk == "assemble") {
                // Waiting for a frame's delete button ensures the frame list has loaded before the
                // action button is clicked.
                QTRY_VERIFY(screens.texted(QStringLiteral("删除"))); // the frames have come
                QVERIFY(click(screens.named(QStringLiteral("actionButton"))));
                // "确认" of the dialog the button opens.
                QObject *dialog
                    = screens.pages.front()->findChild<QObject *>(QStringLiteral("assembleDialog"));
                QVERIFY(dialog);
                QVERIFY(QMetaObject::invokeMethod(dialog, "confirm"));
            }
        } else if (walk == "candidates" || walk == "faceRepair" || walk == "editText") {
            // The shot page gets the decimal text of the id, as the storyboard page does.
            QVERIFY(show("qrc:/Qirvo/Works/ShotPage.qml", {{"detailId", text}}));
            if (walk == "candidates") {
                QTRY_VERIFY(click(screens.texted(QStringLiteral("原图"))));
            } else if (walk == "faceRepair") {
                QTRY_VERIFY(click(screens.named(QStringLiteral("faceRepairButton"))));
                QTRY_VERIFY(click(screens.named(QStringLiteral("confirmButton"))));
            } else {
                QTRY_VERIFY(click(screens.texted(QStringLiteral("编辑"))));
                QTRY_VERIFY(click(screens.named(QStringLiteral("submitButton"))));
            }
        } else if (walk == "live") {
            // The live card's id comes from the section content. home is passed as the screen's
            // controller.
            AppModel::instance()->setLiveSection(parsed(R"({"title":"直播课堂","content":[{"id":)" + raw
                + R"(,"type":1,"is_show":0,"start_time":"12月20日 19:30","thumb":""}]})")
                                                     .toMap());
            QVERIFY(show("qrc:/Qirvo/Home/LiveSection.qml", {{"screen", QVariant::fromValue(&home)}}));
            QTRY_VERIFY(click(screens.texted(QStringLiteral("直播预约"))));
            // Waits here for the request to go out. The shared wait after the walks then finds it
            // already recorded.
            QTRY_VERIFY(!f.requestsTo(path).isEmpty());
        } else if (walk == "template" || walk == "generate") {
            AppModel::instance()->setTemplateCatalogue(
                parsed(R"([{"category_name":"故事创作","layout":[{"layout_id":)" + raw
                    + R"(,"layout_title":"小说推文","layout_description":"一段推文"}]}])")
                    .toList());
            // The category passed to the row is the one the model holds after parsing, id
            // included.
            const QVariantMap category = AppModel::instance()->templateCatalogue().constFirst().toMap();
            QVERIFY(show(
                "qrc:/Qirvo/Home/TemplateCategoryRow.qml", {{"category", category}, {"categoryIndex", 0}}));
            QTRY_VERIFY(click(screens.texted(QStringLiteral("小说推文"))));
            if (walk == "generate") {
                // The input appears only once the layout detail reply has built the form. Its text
                // then fills the body's field.
                QTRY_VERIFY(screens.named(QStringLiteral("input")));
                screens.named(QStringLiteral("input"))->setProperty("text", QStringLiteral("书生"));
                QVERIFY(click(screens.named(QStringLiteral("generate"))));
            }
        } else if (walk == "audition") {
            // A first voice precedes the one under test, so the audition must use the clicked
            // voice rather than the first in the list.
            AppModel::instance()->setVoices(parsed(R"([{"commentator_id":"0"},{"commentator_id":)" + raw
                + R"(,"commentator_name":"小云","voice_speed":"1.0"}])")
                                                .toList());
            QVERIFY(show("qrc:/Qirvo/Create/VoicePickerSheet.qml"));
            QVERIFY(QMetaObject::invokeMethod(screens.pages.front().get(), "open"));
            // Waits for the sheet to finish opening before looking for its rows.
            QTRY_VERIFY(screens.pages.front()->property("opened").toBool());
            QTRY_VERIFY(click(screens.texted(QStringLiteral("小云"))));
            QTRY_VERIFY(click(screens.texted(QStringLiteral("试听"))));
        }
        QTRY_VERIFY2(!f.requestsTo(path).isEmpty(), label.constData());
        // The last one: a panel may mark its frame seen on the same path before the tap.
        const RecordedRequest sent = f.requestsTo(path).constLast();
        // For GET the id travels in the query string, so only the part after ? is compared.
        // Otherwise the body is compared.
        const QByteArray asSent
            = sent.method == "GET" ? sent.target.mid(sent.target.indexOf('?') + 1) : sent.body;
        QByteArray want = expected;
        want.replace("@RAW@", raw).replace("@TEXT@", text.toUtf8());
        if (sent.method == "GET")
            want = QUrlQuery(QString::fromUtf8(want)).toString(QUrl::FullyEncoded).toUtf8();
        QVERIFY2(asSent == want, (label + ": " + asSent + " is not " + want).constData());
        // Waits until no request is under way before the fixture is destroyed. dismissLoading then
        // clears any indicator left on the shared toast, so the next id starts without one.
        QTRY_COMPARE(f.underWay(), 0);
        Toast::instance()->dismissLoading();
    }
}

QTEST_MAIN(TestIdsOnScreens)
#include "tst_idsonscreens.moc"
