/*
 * Tests the creation tab: HomeScreen and the pages it opens, TemplateForm, GeneratedArticle and
 * TipDetail, each run against ClientFixture, whose scripted responder records every request and
 * answers from a handler or a queue of replies. init sends http and https openings to
 * openedInBrowser, points HOME and XDG_CONFIG_HOME at a temporary folder so downloads land there,
 * and gives CachedPicture a temporary cache; cleanup removes the URL handlers and the clock. Most
 * tests start a screen or form, let replies arrive inside QTRY_ loops, then check the shared
 * model, the Toast singleton and the recorded requests. A ManualClock replaces real time, so timed
 * typing moves only when a test advances it.
 */
#include "ApiCall.h"
#include "AppGlobals.h"
#include "AppInfo.h"
#include "CachedPicture.h"
#include "ClientFixture.h"
#include "DownloadPaths.h"
#include "Envelope.h"
#include "FileSaver.h"
#include "GeneratedArticle.h"
#include "HomeScreen.h"
#include "ManualClock.h"
#include "StreamingClient.h"
#include "TemplateForm.h"
#include "TestPictures.h"
#include "TipDetail.h"
#include "WorksTesting.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QtTest>

// Registers ScriptedReply with the meta-type system so loadOutcomes_data can use it as a column
// type.
Q_DECLARE_METATYPE(ScriptedReply)

// The creation tab's rules: what it loads and how often, live cards, durations, the floating
// tip's page, the template form (overlay place, paste limit, "生成") and the streamed article.
class TestHome : public QObject
{
    Q_OBJECT

public slots:
    // Stands in for the system browser: the address a live card hands over.
    void openedInBrowser(const QUrl &url) { m_opened << url.toString(); }

private slots:
    void init();
    void cleanup();

    void refreshLoadsEachSectionAndTutorialsOnlyOnce();
    void loadOutcomes_data();
    void loadOutcomes();
    void durations_data();
    void durations();
    void liveTaps_data();
    void liveTaps();
    void overlayPosition_data();
    void overlayPosition();
    void generate_data();
    void generate();
    void pasteKeepsTheLimit_data();
    void pasteKeepsTheLimit();
    void articleStreamsIn();
    void articleIsExactlyTheStreamedText_data();
    void articleIsExactlyTheStreamedText();
    void copyTakesTheTextAsReceived();
    void tipSavesTheQrPictureOnce();

private:
    // A 40 by 40 PNG; tipSavesTheQrPictureOnce reads the saved file back and checks that size.
    static QByteArray png() { return pngBytes(40, 40, Qt::darkMagenta); }

    static ScriptedReply ok(const QByteArray &data)
    {
        // The data bytes are pasted in raw, so callers must pass valid JSON; the result is the
        // success envelope every happy path here uses.
        return ScriptedReply::json(R"({"code":10000,"message":"ok","data":)" + data + "}");
    }

    static bool hasCallsInFlight(ClientFixture &fixture)
    {
        // Looks for ApiCall children of the API's network object; loadOutcomes and liveTaps treat
        // none found as no request outstanding.
        return !fixture.api.network()->findChildren<ApiCall *>().isEmpty();
    }

    // Answers each home endpoint; `overrides` replaces the answer of a path.
    static std::function<ScriptedReply(const RecordedRequest &)> homeService(
        QHash<QByteArray, ScriptedReply> overrides = {})
    {
        return [overrides](const RecordedRequest &request) {
            // The query string is dropped so overrides and the paths below match on the path
            // alone.
            const QByteArray path = request.target.split('?').constFirst();
            // Overrides are checked first, letting one row change a single endpoint while the rest
            // answer normally.
            if (overrides.contains(path))
                return overrides.value(path);
            if (path == "/api/video/course")
                return ok(R"({"data":[{"title":"三分钟上手","video_duration":75}]})");
            if (path == "/api/layout")
                return ok(
                    R"([{"category_name":"故事创作","layout":[{"layout_id":11,"layout_title":"小说推文"}]}])");
            if (path == "/api/course/list")
                return ok(R"({"title":"直播课堂","content":[{"id":101,"is_show":1,"type":1}]})");
            if (path == "/api/tip/floating")
                // (Plain quotes: moc takes "//" inside a raw string for a comment.)
                return ok("{\"is_show\":1,\"thumb\":\"http://127.0.0.1:9/t.png\"}");
            // Any other path, such as /api/user, gets an empty success object.
            return ok("{}");
        };
    }

    // One folder for the whole test object, not per test: files written by one test are still
    // there for the next.
    QTemporaryDir m_temp;
    QStringList m_opened;
    std::unique_ptr<ManualClock> m_clock;
};

void TestHome::init()
{
    m_clock = std::make_unique<ManualClock>();
    m_opened.clear();
    // The handler slot is looked up by name, so openedInBrowser must stay a slot with this
    // signature; file URLs get no handler here.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "openedInBrowser");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "openedInBrowser");
    // Saves go below the user's download folder, which follows the home folder.
    qputenv("HOME", QFile::encodeName(m_temp.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_temp.filePath(QStringLiteral(".config"))));
    CachedPicture::useFolder(m_temp.filePath(QStringLiteral("covers")));
    // Reset before every test so a test that hides the tip cannot affect the next.
    AppGlobals::instance()->floatingTipVisible = true;
}

void TestHome::cleanup()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    m_clock.reset();
}

void TestHome::refreshLoadsEachSectionAndTutorialsOnlyOnce()
{
    ClientFixture fixture;
    fixture.responder.setHandler(homeService());
    HomeScreen screen;
    // refreshHome starts its requests and returns without showing a loading toast.
    screen.refreshHome();
    // The sections fill in later; nothing waits for them.
    QVERIFY(Toast::instance()->kind() != Toast::Loading);
    QTRY_COMPARE(fixture.model.courseVideos().size(), 1);
    QTRY_COMPARE(fixture.model.templateCatalogue().size(), 1);
    QTRY_COMPARE(fixture.model.liveSection().value("title").toString(), QStringLiteral("直播课堂"));
    QTRY_COMPARE(fixture.model.floatingTip().value("is_show").toInt(), 1);
    // The user profile is fetched as well, answered by the default empty object.
    QTRY_COMPARE(fixture.requestsTo("/api/user").size(), 1);

    const RecordedRequest course = fixture.requestsTo("/api/video/course").constFirst();
    QCOMPARE(course.method, QByteArray("POST"));
    // Compared as parsed JSON, so key order and spacing do not matter; the layout body below must
    // match byte for byte.
    QCOMPARE(QJsonDocument::fromJson(course.body), QJsonDocument::fromJson(R"({"limit":200})"));
    QCOMPARE(fixture.requestsTo("/api/layout").constFirst().body, QByteArray("{}"));
    QCOMPARE(fixture.requestsTo("/api/course/list").constFirst().method, QByteArray("GET"));
    QCOMPARE(fixture.requestsTo("/api/tip/floating").constFirst().method, QByteArray("GET"));

    // Opened again with the tutorials there: everything but them is asked for again.
    HomeScreen again;
    again.refreshHome();
    QTRY_COMPARE(fixture.requestsTo("/api/user").size(), 2);
    QTRY_COMPARE(fixture.requestsTo("/api/tip/floating").size(), 2);
    QCOMPARE(fixture.requestsTo("/api/layout").size(), 2);
    QCOMPARE(fixture.requestsTo("/api/course/list").size(), 2);
    // The tutorials are kept in the shared model, so the second screen finds them and skips their
    // request: one tutorial request against two of each other section.
    QCOMPARE(fixture.requestsTo("/api/video/course").size(), 1);
}

void TestHome::loadOutcomes_data()
{
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QString>("toast");

    // refused is a JSON envelope with a non-success code; broken is an HTTP 502 with a text body.
    const ScriptedReply refused = ScriptedReply::json(R"({"code":40001,"message":"请先登录"})");
    const ScriptedReply broken = ScriptedReply::text("busy", "text/plain", 502);
    // Tutorials and layouts stay silent when refused, while live and tip show the server's
    // message; every failed transport shows the same fixed text.
    QTest::newRow("tutorials refused: silent") << QByteArray("/api/video/course") << refused << "";
    QTest::newRow("tutorials failed") << QByteArray("/api/video/course") << broken << "response error";
    QTest::newRow("layouts refused: silent") << QByteArray("/api/layout") << refused << "";
    QTest::newRow("live refused") << QByteArray("/api/course/list") << refused << "请先登录";
    QTest::newRow("live failed") << QByteArray("/api/course/list") << broken << "response error";
    QTest::newRow("tip refused") << QByteArray("/api/tip/floating") << refused << "请先登录";
    // A tip that is not a map, or tutorials that are not a list, are ignored without a toast and
    // leave the section empty.
    QTest::newRow("tip not a map: left alone") << QByteArray("/api/tip/floating") << ok("[1,2]") << "";
    QTest::newRow("tutorials not a list: left alone")
        << QByteArray("/api/video/course") << ok(R"({"data":"none"})") << "";
}

void TestHome::loadOutcomes()
{
    QFETCH(QByteArray, path);
    QFETCH(ScriptedReply, reply);
    QFETCH(QString, toast);

    ClientFixture fixture;
    // Cleared before loading, so the text compared below can only come from this run.
    resetToast();
    fixture.responder.setHandler(homeService({{path, reply}}));
    HomeScreen screen;
    screen.refreshHome();
    // Every call delivers, then goes: none left means every answer has been handled.
    QTRY_VERIFY(fixture.responder.requests().size() == 5 && !hasCallsInFlight(fixture));
    // Rows expecting "" require that none of the five answers produced any toast text.
    QCOMPARE(Toast::instance()->text(), toast);
    // The section whose load failed stays as it was: empty.
    const QHash<QByteArray, bool> empty{{"/api/video/course", fixture.model.courseVideos().isEmpty()},
        {"/api/layout", fixture.model.templateCatalogue().isEmpty()},
        {"/api/course/list", fixture.model.liveSection().isEmpty()},
        {"/api/tip/floating", fixture.model.floatingTip().isEmpty()}};
    // Only the section whose endpoint the row overrode is checked for emptiness.
    QVERIFY(empty.value(path));
}

void TestHome::durations_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QString>("text");
    // Seconds become minutes and two-digit seconds with no hour part: 75 gives 1:15, 5 gives 0:05,
    // and 3600 gives 60:00.
    QTest::newRow("59") << QVariant(59) << "0:59";
    QTest::newRow("60") << QVariant(60) << "1:00";
    QTest::newRow("3600") << QVariant(3600) << "60:00";
    QTest::newRow("75 as a JSON number") << QVariant(75.0) << "1:15";
    QTest::newRow("5") << QVariant(5) << "0:05";
    QTest::newRow("600") << QVariant(600) << "10:00";
    // A missing value or a non-number gives an empty string; a double such as 75.0 is accepted
    // like an integer.
    QTest::newRow("missing") << QVariant() << "";
    QTest::newRow("not a number") << QVariant(QStringLiteral("long")) << "";
}

void TestHome::durations()
{
    QFETCH(QVariant, seconds);
    QFETCH(QString, text);
    QCOMPARE(HomeScreen::durationText(seconds), text);
}

void TestHome::liveTaps_data()
{
    QTest::addColumn<QVariantMap>("item");
    QTest::addColumn<QString>("opened");
    QTest::addColumn<bool>("booked");
    QTest::addColumn<QString>("courseId"); // as sent when booked

    // 9007199254740993 is 2 to the 53rd plus 1, which a double cannot hold exactly, so it catches
    // an id passed through floating point.
    const QVariantMap base{{"id", 9007199254740993LL},
        {"pc_live_room_url", "https://live.example.com/room/7"},
        {"pc_douyin_url", "https://www.douyin.com/follow/7"}};
    QVariantMap live = base;
    live.insert("type", 1);
    live.insert("is_show", 1);
    QVariantMap announced = base;
    announced.insert("type", 1);
    announced.insert("is_show", 0);
    QVariantMap replay = base;
    replay.insert("type", 2);
    replay.insert("is_show", 1);
    // Type 1 showing opens the room link, type 1 not showing opens the other link, and both book
    // the course.
    QTest::newRow("live: the room opens, booked")
        << live << "https://live.example.com/room/7" << true << "9007199254740993";
    QTest::newRow("announced: Douyin opens, booked")
        << announced << "https://www.douyin.com/follow/7" << true << "9007199254740993";
    // Type 2 and an empty map neither open a link nor book.
    QTest::newRow("another type does nothing") << replay << "" << false << "";
    QTest::newRow("without its keys does nothing") << QVariantMap{} << "" << false << "";
    // Without links, type 1 still books, and a non-numeric id such as abc goes out unchanged.
    QTest::newRow("type 1 without links: booked, nothing opened")
        << QVariantMap{{"id", "abc"}, {"type", 1}} << "" << true << "abc";
    // A file URL in the room link is not opened, though the booking is still sent.
    QTest::newRow("a program path is never started")
        << QVariantMap{{"id", 4}, {"type", 1}, {"is_show", 1}, {"pc_live_room_url", "file:///usr/bin/xterm"}}
        << "" << true << "4";
}

void TestHome::liveTaps()
{
    QFETCH(QVariantMap, item);
    QFETCH(QString, opened);
    QFETCH(bool, booked);
    QFETCH(QString, courseId);

    ClientFixture fixture;
    // Set so the device parameter of the booking request can be checked.
    AppInfo::instance()->deviceId = QStringLiteral("device-42");
    // Every request, booking included, is answered with the same live section.
    fixture.responder.setHandler([](const RecordedRequest &) {
        return ok(R"({"title":"直播课堂","content":[{"id":1,"is_show":0}]})");
    });
    HomeScreen screen;
    screen.tapLive(item);
    QCOMPARE(m_opened, opened.isEmpty() ? QStringList() : QStringList{opened});
    // A request starts at the tap or not at all.
    QCOMPARE(hasCallsInFlight(fixture), booked);
    if (!booked)
        return;
    // Waits for that live section to reach the model before reading the recorded booking request.
    QTRY_COMPARE(fixture.model.liveSection().value("title").toString(), QStringLiteral("直播课堂"));
    const RecordedRequest request = fixture.requestsTo("/api/course/book").constFirst();
    QCOMPARE(request.method, QByteArray("GET"));
    // The id goes back exactly as it came, a 64-bit number included.
    const QUrlQuery query(QUrl(QString::fromUtf8(request.target)).query());
    QCOMPARE(query.queryItemValue("course_id"), courseId);
    QCOMPARE(query.queryItemValue("device"), QStringLiteral("device-42"));
}

void TestHome::overlayPosition_data()
{
    QTest::addColumn<QVariantList>("fields");
    QTest::addColumn<int>("formId");
    QTest::addColumn<qreal>("scroll");
    QTest::addColumn<qreal>("top");

    const auto text = [](int id) { return QVariantMap{{"form_id", id}, {"form_type", "text"}}; };
    const auto choice = [](int id) { return QVariantMap{{"form_id", id}, {"form_type", "select"}}; };
    const auto other = [](int id) { return QVariantMap{{"form_id", id}, {"form_type", "image"}}; };
    // 51 + inset 0 + 263 t + 92 s - scroll + 32
    QTest::newRow("choice first") << QVariantList{choice(1), text(2)} << 1 << 0.0 << 51 + 92 + 32.0;
    // Every field up to and including the target counts: with formId 2, the text before it adds
    // 263 and the choice itself 92.
    QTest::newRow("after a text field")
        << QVariantList{text(1), choice(2)} << 2 << 0.0 << 51 + 263 + 92 + 32.0;
    // Fields up to id 4 are two texts and two choices: 51 + 526 + 184 - 100 + 32 = 693.
    QTest::newRow("after text and choice, scrolled") << QVariantList{text(1), choice(2), text(3), choice(4)}
                                                     << 4 << 100.0 << 51 + 263 * 2 + 92 * 2 - 100 + 32.0;
    QTest::newRow("other kinds count for nothing")
        << QVariantList{other(1), text(2), choice(3)} << 3 << 0.0 << 51 + 263 + 92 + 32.0;
}

void TestHome::overlayPosition()
{
    QFETCH(QVariantList, fields);
    QFETCH(int, formId);
    QFETCH(qreal, scroll);
    QFETCH(qreal, top);
    // The third argument is the inset from the formula above, zero in every row.
    QCOMPARE(TemplateForm::optionsTopFor(fields, formId, 0, scroll), top);
    // The box is 170 high unless the window ends sooner.
    QCOMPARE(TemplateForm::optionsHeight(top + 500, top), 170.0);
    QCOMPARE(TemplateForm::optionsHeight(top + 150, top), 130.0);
}

void TestHome::generate_data()
{
    QTest::addColumn<QVariantList>("form");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("request"); // "" when nothing opens

    // The choice field carries its options as JSON text and a default used when nothing is chosen.
    const QVariantMap topic{
        {"form_id", 1}, {"form_type", "text"}, {"form_name", "topic"}, {"form_max_len", 100}};
    const QVariantMap tone{{"form_id", 2}, {"form_type", "select"}, {"form_name", "tone"},
        {"form_default_value", "悬疑"}, {"form_options", R"(["悬疑","温情","奇幻"])"}};
    const QVariantMap details{{"form_id", 3}, {"form_type", "text"}, {"form_name", "details"}};
    const QVariantMap picture{{"form_id", 4}, {"form_type", "image"}, {"form_name", "picture"}};
    const QVariantList form{topic, tone, details, picture};

    // An empty first field blocks generation and shows the empty-input toast.
    QTest::newRow("first field empty") << form << QStringList{"", "", "x", ""} << ""
                                       << "";
    // An empty later text field is sent as "", the image field is left out, the choice falls back
    // to its default, and the numeric layout id is sent as text.
    QTest::newRow("default choice, later field empty")
        << form << QStringList{"书生", "", "", ""} << ""
        << R"([["title","小说推文"],["layout_id","11"],["topic","书生"],["tone","悬疑"],["details",""]])";
    QTest::newRow("another choice is sent")
        << form << QStringList{"书生", "", "大团圆", ""} << "温情"
        << R"([["title","小说推文"],["layout_id","11"],["topic","书生"],["tone","温情"],["details","大团圆"]])";
    // When the first field is a choice, generation is refused even though text was typed.
    QTest::newRow("a choice first cannot be generated")
        << QVariantList{tone, topic} << QStringList{"", "书生"} << ""
        << "";
    QTest::newRow("no fields at all") << QVariantList{} << QStringList{} << ""
                                      << "";
}

void TestHome::generate()
{
    QFETCH(QVariantList, form);
    QFETCH(QStringList, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, request);

    ClientFixture fixture;
    resetToast();
    TemplateForm templateForm;
    templateForm.setLayout({{"layout_id", 11}, {"layout_title", "小说推文"}});
    templateForm.setDetail({{"layout_form", form}});
    // Indices follow the form's fields, so choice and image fields also receive a typed entry, ""
    // in these rows.
    for (int i = 0; i < typed.size(); ++i)
        templateForm.setText(i, typed.at(i));
    if (!chosen.isEmpty()) {
        // Index 1 is the choice field in the one form whose rows choose something.
        const int choiceIndex = 1;
        templateForm.toggleOptions(choiceIndex);
        QVERIFY(fixture.model.showFormOptions());
        QCOMPARE(TemplateForm::optionsOf(fixture.model.optionsSpec()),
            (QStringList{QStringLiteral("悬疑"), QStringLiteral("温情"), QStringLiteral("奇幻")}));
        templateForm.choose(chosen);
        QVERIFY(!fixture.model.showFormOptions());
        QCOMPARE(templateForm.selections().at(choiceIndex), chosen);
    }
    QSignalSpy opened(&templateForm, &TemplateForm::generateRequested);
    QCOMPARE(templateForm.generate(), !request.isEmpty());
    if (request.isEmpty()) {
        QCOMPARE(opened.size(), 0);
        QCOMPARE(Toast::instance()->text(), QStringLiteral("文本输入不能为空"));
        return;
    }
    QCOMPARE(opened.size(), 1);
    // The signal's argument is compared as compact JSON, so both the pairs and their order are
    // checked.
    QCOMPARE(QJsonDocument::fromVariant(opened.constFirst().constFirst()).toJson(QJsonDocument::Compact),
        request.toUtf8());
}

void TestHome::pasteKeepsTheLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QString>("after");

    // Pasting stops at the limit: two characters already there leave room for 198 more.
    QTest::newRow("300 pasted into 200")
        << QString() << QString(300, QChar(0x4e00)) << 200 << QString(200, QChar(0x4e00));
    QTest::newRow("appended to what is there")
        << QStringLiteral("开头") << QString(250, QLatin1Char('x')) << 200
        << QStringLiteral("开头") + QString(198, QLatin1Char('x'));
    // The emoji needs units 10 and 11 of a 10-unit field, so it is dropped, and the b after it is
    // dropped too: paste keeps only a prefix of the clipboard.
    QTest::newRow("a surrogate pair is never split")
        << QString(9, QLatin1Char('a')) << QStringLiteral("😀b") << 10 << QString(9, QLatin1Char('a'));
    QTest::newRow("empty clipboard changes nothing")
        << QStringLiteral("原文") << QString() << 10 << QStringLiteral("原文");
}

void TestHome::pasteKeepsTheLimit()
{
    QFETCH(QString, before);
    QFETCH(QString, clipboard);
    QFETCH(int, maxLength);
    QFETCH(QString, after);

    TemplateForm form;
    form.setDetail({{"layout_form",
        QVariantList{QVariantMap{{"form_id", 1}, {"form_type", "text"}, {"form_max_len", maxLength}}}}});
    form.setText(0, before);
    QGuiApplication::clipboard()->setText(clipboard);
    QCOMPARE(form.paste(0), after);
    // paste both returns the new text and stores it in the field.
    QCOMPARE(form.texts().constFirst(), after);
}

void TestHome::articleStreamsIn()
{
    ClientFixture fixture;
    StreamingClient streaming(&fixture.api);
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    reply.chunked = true;
    // Text fragments, then the end marker, then a summary envelope; only the text before the
    // marker should become the article.
    reply.fragments = {{30, "从前"}, {60, "有座山。"}, {60, "[DONE]"},
        {60, R"({"code":10000,"message":"ok","data":{"answer":"从前有座山。"}})"}};
    fixture.responder.enqueue(reply);

    GeneratedArticle article;
    // The title pair sets the article's title and is left out of the request body, which gains a
    // stream field set to 1.
    article.setRequest({QVariantList{"title", "小说推文"}, QVariantList{"layout_id", "11"},
        QVariantList{"topic", "书生"}, QVariantList{"tone", "悬疑"}});
    QCOMPARE(article.title(), QStringLiteral("小说推文"));
    QSignalSpy grown(&article, &GeneratedArticle::generatedChanged);
    article.start();
    QTRY_VERIFY(article.isDone());
    QCOMPARE(article.generated(), QStringLiteral("从前有座山。"));
    QVERIFY(grown.size() >= 2); // it grew piece by piece
    QVERIFY(!article.hasFailed());

    const RecordedRequest request = fixture.requestsTo("/api/layout/send").constFirst();
    QCOMPARE(request.body, QByteArray(R"({"layout_id":"11","topic":"书生","tone":"悬疑","stream":1})"));
}

void TestHome::articleIsExactlyTheStreamedText_data()
{
    QTest::addColumn<QList<QByteArray>>("fragments");
    QTest::addColumn<bool>("whole"); // the body ends where it says
    QTest::addColumn<QString>("toast"); // the error shown; "" for none

    const QByteArray summary = R"({"code":10000,"message":"ok","data":{"answer":"从前有座山。"}})";
    // The marker may be split across fragments or share one with the summary; in every case the
    // article is exactly the text before it.
    QTest::newRow("marker split over two")
        << QList<QByteArray>{"从前", "有座山。[DO", "NE]", summary} << true << "";
    QTest::newRow("summary in the marker's fragment")
        << QList<QByteArray>{"从前", "有座山。", "[DONE]" + summary} << true << "";
    QTest::newRow("summary split over two, begun with the marker")
        << QList<QByteArray>{"从前", "有座山。[DONE]" + summary.left(30), summary.mid(30)} << true << "";
    // The stream ends with no marker, which is shown as a cut; a marker with no summary after it
    // is a different failure with its own toast.
    QTest::newRow("a real cut") << QList<QByteArray>{"从前", "有座山。"} << false
                                << QStringLiteral("文章没有写完，连接已断开");
    QTest::newRow("marker without a summary")
        << QList<QByteArray>{"从前", "有座山。[DONE]"} << true << QStringLiteral("文章生成失败，请稍后再试");
}

// The article is the text fragments and nothing of the protocol; a cut is said only when the
// stream ended before its marker.
void TestHome::articleIsExactlyTheStreamedText()
{
    QFETCH(QList<QByteArray>, fragments);
    QFETCH(bool, whole);
    QFETCH(QString, toast);

    ClientFixture fixture;
    resetToast();
    StreamingClient streaming(&fixture.api);
    ScriptedReply reply;
    reply.headers = {{"Content-Type", "text/event-stream"}};
    // A cut row announces 4096 bytes, far more than its fragments carry, so the body ends early;
    // whole rows are chunked and end normally.
    reply.chunked = whole;
    if (!whole)
        reply.headers << std::pair<QByteArray, QByteArray>{"Content-Length", "4096"};
    for (const QByteArray &fragment : std::as_const(fragments))
        reply.fragments << std::pair{60, fragment};
    fixture.responder.enqueue(reply);

    GeneratedArticle article;
    article.setRequest({QVariantList{"layout_id", "11"}});
    article.start();
    QTRY_VERIFY(article.isDone() || article.hasFailed());
    // Waiting for the connection to close and then for pending events lets any late error arrive
    // before the checks.
    QTRY_COMPARE(fixture.responder.openConnections(), 0);
    QTest::qWait(0);
    QCOMPARE(article.generated(), QStringLiteral("从前有座山。"));
    QCOMPARE(article.hasFailed(), !toast.isEmpty());
    // Only an error toast counts; any other kind compares as no toast.
    QCOMPARE(Toast::instance()->kind() == Toast::Error ? Toast::instance()->text() : QString(), toast);
}

void TestHome::copyTakesTheTextAsReceived()
{
    ClientFixture fixture;
    StreamingClient streaming(&fixture.api);
    // A plain JSON refusal instead of a stream fails the article and shows the server's message.
    fixture.responder.enqueue(ScriptedReply::json(R"({"code":40001,"message":"今日次数已用完"})"));
    GeneratedArticle refused;
    refused.setRequest({QVariantList{"layout_id", "11"}});
    refused.start();
    QTRY_VERIFY(refused.hasFailed());
    QCOMPARE(Toast::instance()->text(), QStringLiteral("今日次数已用完"));

    // A plain JSON answer with the text under answer still produces a finished article.
    fixture.responder.enqueue(ScriptedReply::json(R"({"code":10000,"data":{"answer":"春眠"}})"));
    GeneratedArticle article;
    article.setRequest({QVariantList{"layout_id", "11"}});
    article.start();
    // The answer is typed out on the test clock once it has arrived.
    QTRY_VERIFY((m_clock->advance(40), article.isDone()));
    // copy puts the article text on the clipboard and shows the copied toast.
    article.copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("春眠"));
    QCOMPARE(Toast::instance()->text(), QStringLiteral("复制成功"));
}

void TestHome::tipSavesTheQrPictureOnce()
{
    ClientFixture fixture;
    resetToast();
    fixture.responder.setHandler([](const RecordedRequest &) {
        // Every request gets the same PNG, so the request count below shows how many downloads
        // happened.
        ScriptedReply reply = ScriptedReply::text(png(), "image/png");
        return reply;
    });
    TipDetail detail;
    detail.setTip({{"qr_code", fixture.responder.url(QStringLiteral("/media/qr.png")).toString()}});
    // The picture folder follows the temporary HOME set in init; the file is removed because
    // m_temp outlives each test.
    const QString path = DownloadPaths::pictureFolder() + QStringLiteral("/qrcode.png");
    QVERIFY(path.startsWith(m_temp.path()));
    QFile::remove(path);
    // The label stays empty until checkFile has looked for the file.
    QCOMPARE(detail.buttonLabel(), QString());
    QVERIFY(!detail.checkFile());
    QCOMPARE(detail.buttonLabel(), QStringLiteral("点击保存公众号二维码"));

    QSignalSpy finished(&detail, &TipDetail::downloadFinished);
    detail.saveOrOpen();
    // No overlay before the first progress report.
    QVERIFY(Toast::instance()->kind() != Toast::Progress);
    QVERIFY(finished.wait());
    // The first argument of downloadFinished reports success.
    QCOMPARE(finished.constFirst().constFirst().toBool(), true);
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(QImage(path).size(), QSize(40, 40));
    QCOMPARE(detail.buttonLabel(), QStringLiteral("打开文件夹"));
    QCOMPARE(Toast::instance()->text(), FileSaver::savedMessage(DownloadPaths::pictureFolder()));

    // A page opened later finds the file and offers its folder.
    TipDetail later;
    later.setTip(detail.tip());
    QVERIFY(later.checkFile());
    QCOMPARE(later.buttonLabel(), QStringLiteral("打开文件夹"));
    // The later page found the saved file, so the responder saw only the first download.
    QCOMPARE(fixture.responder.requests().size(), 1);
}

QTEST_MAIN(TestHome)
#include "tst_home.moc"
