/*
 * Tests CreationScreen and the catalogue code in C++, without building any QML. firstFailingCheck
 * fixes the order in which an unfinished work is reported. next() acts on that first failure with
 * a toast, a truncate offer or a review request. applyCreationCatalogue fills AppModel and picks
 * defaults into the selection. init gives each test a fresh CreationSelection and empty style,
 * size and voice lists, cleanup dismisses any loading indicator, and the request tests run against
 * a ClientFixture's scripted responder.
 */
#include "AppGlobals.h"
#include "ClientFixture.h"
#include "CreationCatalogue.h"
#include "CreationScreen.h"
#include "CreationSelection.h"
#include "ManualClock.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

using Check = CreationScreen::Check;

namespace {

// Parses a scripted reply into a map; text that is not a JSON object gives an empty map.
QVariantMap json(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).toVariant().toMap();
}

} // namespace

class TestCreationScreen : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextChecksInOrder_data();
    void nextChecksInOrder();
    void nextActsOnTheFirstFailure();
    void catalogueDefaults_data();
    void catalogueDefaults();
    void openingRequestsShareOneIndicator();
    void openingRequestFailureIsShown();
    void pasteAppendsAndOffersTheCut();
    void counterCountsUtf16Units();

private:
    ManualClock m_clock; // toasts stay until the test looks
    // Recreated in init and dropped in cleanup. The tests set choices here and expect the screen
    // and the catalogue code to act on them, so no choice carries over into the next test.
    std::unique_ptr<CreationSelection> m_selection;
};

void TestCreationScreen::init()
{
    m_selection = std::make_unique<CreationSelection>(nullptr);
    // Emptying the lists matters to catalogueDefaults: a reply with another code must leave the
    // voices at 0, not at what an earlier row stored.
    AppModel::instance()->setStyles({});
    AppModel::instance()->setSizes({});
    AppModel::instance()->setVoices({});
}

void TestCreationScreen::cleanup()
{
    m_selection.reset();
    Toast::instance()->dismissLoading();
}

void TestCreationScreen::nextChecksInOrder_data()
{
    // The rows walk the checks in order. The article comes first, tested for empty and then for
    // more than 3000 units, before any choice; style, voice, music and size follow, and the voice
    // speed is last. ok is exactly 3000 units, the longest article that passes.
    QTest::addColumn<QString>("article");
    QTest::addColumn<QString>("styleId");
    QTest::addColumn<QVariantMap>("voice");
    QTest::addColumn<QVariantMap>("bgm");
    QTest::addColumn<QVariantMap>("size");
    QTest::addColumn<Check>("check");

    const QVariantMap voice{{"commentator_id", 2}, {"voice_speed", "1.3"}};
    const QVariantMap bgm{{"bgm_id", "0"}};
    const QVariantMap size{{"size_id", 1}};
    const QString ok(3000, QLatin1Char('a'));
    QTest::newRow("empty article first")
        << ""
        << "" << QVariantMap() << QVariantMap() << QVariantMap() << Check::EmptyArticle;
    QTest::newRow("3001 before any choice")
        << QString(3001, 'a') << "" << QVariantMap() << QVariantMap() << QVariantMap() << Check::TooLong;
    QTest::newRow("style") << ok << "" << QVariantMap() << QVariantMap() << QVariantMap() << Check::NoStyle;
    QTest::newRow("voice") << ok << "1" << QVariantMap() << QVariantMap() << QVariantMap() << Check::NoVoice;
    // A voice whose commentator_id is empty counts as no voice, even with music and size set.
    QTest::newRow("voice with an empty id")
        << ok << "1" << QVariantMap{{"commentator_id", ""}} << bgm << size << Check::NoVoice;
    // With music and size both missing, music is reported first.
    QTest::newRow("music before size")
        << ok << "1" << voice << QVariantMap() << QVariantMap() << Check::NoMusic;
    QTest::newRow("size") << ok << "1" << voice << bgm << QVariantMap() << Check::NoSize;
    // A voice without voice_speed fails last, after every other choice is set.
    QTest::newRow("speed last") << ok << "1" << QVariantMap{{"commentator_id", 2}} << bgm << size
                                << Check::NoSpeed;
    QTest::newRow("all set") << ok << "1" << voice << bgm << size << Check::Ready;
    // A numeric speed is accepted just like the text "1.3", and a one-letter article passes.
    QTest::newRow("numeric speed") << "x"
                                   << "1" << QVariantMap{{"commentator_id", 2}, {"voice_speed", 1.5}} << bgm
                                   << size << Check::Ready;
}

void TestCreationScreen::nextChecksInOrder()
{
    QFETCH(QString, article);
    QFETCH(QString, styleId);
    QFETCH(QVariantMap, voice);
    QFETCH(QVariantMap, bgm);
    QFETCH(QVariantMap, size);
    QFETCH(Check, check);
    m_selection->setStyleId(styleId);
    m_selection->setVoice(voice);
    m_selection->setBgm(bgm);
    m_selection->setSize(size);
    QCOMPARE(CreationScreen::firstFailingCheck(article, *m_selection), check);
}

void TestCreationScreen::nextActsOnTheFirstFailure()
{
    CreationScreen screen;
    QSignalSpy truncate(&screen, &CreationScreen::truncateOffered);
    QSignalSpy review(&screen, &CreationScreen::reviewRequested);

    // Nothing is set yet, so the empty-article message is toasted.
    screen.next();
    QCOMPARE(Toast::instance()->text(), QStringLiteral("文本输入不能为空"));

    // Music and size both missing: the music is reported.
    screen.setArticle(QStringLiteral("一段文章"));
    m_selection->setVoice({{"commentator_id", 2}, {"voice_speed", "1.0"}});
    screen.next();
    QCOMPARE(Toast::instance()->kind(), Toast::Message);
    QCOMPARE(Toast::instance()->text(), QStringLiteral("背景音乐还没选择"));

    // An article of 3001 units emits truncateOffered instead of a toast; the spy on Toast::changed
    // shows the toast is left untouched.
    screen.setArticle(QString(3001, 'a'));
    QSignalSpy toasts(Toast::instance(), &Toast::changed);
    screen.next();
    QCOMPARE(truncate.size(), 1);
    QVERIFY(toasts.isEmpty());

    // truncate() cuts the article to the 3000-unit limit. Music is then given as the number 0 and
    // size as the text "2", and with that reviewRequested carries the cut article as its first
    // argument.
    screen.truncate();
    QCOMPARE(screen.counterText(), QStringLiteral("3000/3000"));
    m_selection->setBgm({{"bgm_id", 0}});
    m_selection->setSize({{"size_id", "2"}});
    screen.next();
    QCOMPARE(review.size(), 1);
    QCOMPARE(review.at(0).at(0).toString(), QString(3000, 'a'));
}

void TestCreationScreen::catalogueDefaults_data()
{
    // applied is applyCreationCatalogue's result. voices is the expected length of AppModel's
    // voice list, which gains a leading no-narration entry whenever a reply is applied: one
    // commentator gives 2, two give 3, and a list without objects gives 1.
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<QString>("styleId");
    QTest::addColumn<QString>("sizeId");
    QTest::addColumn<QString>("commentatorId");
    QTest::addColumn<int>("voices");

    QTest::newRow("one default each") << QByteArray(R"({"code":10000,"data":{
        "styles":[{"style_id":4,"is_default":0},{"style_id":5,"is_default":1}],
        "sizes":[{"size_id":"2","is_default":1}],
        "commentators":[{"commentator_id":8,"voice_speed":"1.0","is_default":1}]}})")
                                      << true << "5"
                                      << "2"
                                      << "8" << 2;
    // When several entries are marked default, the first in each list wins: style 4, size 1,
    // commentator 8.
    QTest::newRow("two defaults: the first wins") << QByteArray(R"({"code":10000,"data":{
        "styles":[{"style_id":4,"is_default":1},{"style_id":5,"is_default":1}],
        "sizes":[{"size_id":1,"is_default":1},{"size_id":2,"is_default":1}],
        "commentators":[{"commentator_id":8,"is_default":1},{"commentator_id":9,"is_default":1}]}})")
                                                  << true << "4"
                                                  << "1"
                                                  << "8" << 3;
    // With none marked, the choices preset in catalogueDefaults (7, 3, 6) stay.
    QTest::newRow("none marked keeps the choices") << QByteArray(R"({"code":10000,"data":{
        "styles":[{"style_id":4}],"sizes":[{"size_id":1,"is_default":0}],"commentators":[{"commentator_id":8}]}})")
                                                   << true << "7"
                                                   << "3"
                                                   << "6" << 2;
    // is_default must be the number 1; the string "1" is ignored.
    QTest::newRow("is_default as text is not a default") << QByteArray(R"({"code":10000,"data":{
        "styles":[{"style_id":4,"is_default":"1"}],"sizes":[{"size_id":1,"is_default":"1"}],
        "commentators":[{"commentator_id":8,"is_default":"1"}]}})")
                                                         << true << "7"
                                                         << "3"
                                                         << "6" << 2;
    // Lists of the wrong type, and entries that are not objects, count as empty, leaving only the
    // no-narration voice.
    QTest::newRow("wrong types give empty lists") << QByteArray(R"({"code":10000,"data":{
        "styles":{"style_id":4},"sizes":"x","commentators":[3,"y"]}})")
                                                  << true << "7"
                                                  << "3"
                                                  << "6" << 1;
    QTest::newRow("data not an object") << QByteArray(R"({"code":10000,"data":[1]})") << true << "7"
                                        << "3"
                                        << "6" << 1;
    // The code 20001, unlike 10000 in the other rows, gives false and applies nothing, so voices
    // stays at the 0 that init set.
    QTest::newRow("other code changes nothing")
        << QByteArray(R"({"code":20001,"data":{"styles":[{"style_id":4,"is_default":1}]}})") << false << "7"
        << "3"
        << "6" << 0;
}

void TestCreationScreen::catalogueDefaults()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, applied);
    QFETCH(QString, styleId);
    QFETCH(QString, sizeId);
    QFETCH(QString, commentatorId);
    QFETCH(int, voices);
    // Preset choices show which ones a reply replaces. The size is set as the number 3 and read
    // back as the text "3".
    m_selection->setStyleId(QStringLiteral("7"));
    m_selection->setSize({{"size_id", 3}});
    m_selection->setVoice({{"commentator_id", 6}});

    AppModel *model = AppModel::instance();
    QCOMPARE(applyCreationCatalogue(json(reply), model, m_selection.get()), applied);
    QCOMPARE(m_selection->styleId(), styleId);
    QCOMPARE(m_selection->sizeId(), sizeId);
    QCOMPARE(m_selection->commentatorId(), commentatorId);
    QCOMPARE(model->voices().size(), voices);
    if (applied) {
        // The no-narration entry leads the voices and carries a speed of its own.
        const QVariantMap silent = model->voices().constFirst().toMap();
        QCOMPARE(silent.value("commentator_id").toString(), QStringLiteral("0"));
        QCOMPARE(silent.value("voice_speed").toString(), QStringLiteral("1.0"));
    }
}

void TestCreationScreen::openingRequestsShareOneIndicator()
{
    ClientFixture fixture;
    const QByteArray demoUrl = fixture.responder.url(QStringLiteral("/demo.mp4")).toEncoded();
    // Every path except /api/tool/config gets a catalogue whose only style, 2, is the default.
    fixture.responder.setHandler([demoUrl](const RecordedRequest &request) {
        if (request.target == "/api/tool/config") {
            // The tool-config reply has its first fragment changed so that it arrives after the
            // catalogue reply; the indicator checks below depend on that order.
            ScriptedReply slow = ScriptedReply::json(
                "{\"code\":10000,\"data\":{\"video\":{\"video_demo_url\":\"" + demoUrl + "\"}}}");
            slow.fragments.first().first = 400;
            return slow;
        }
        return ScriptedReply::json(R"({"code":10000,"data":{"styles":[{"style_id":2,"is_default":1}],
            "sizes":[],"commentators":[]}})");
    });
    CreationScreen screen;
    screen.load();
    // load() shows a single loading indicator that covers both requests.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    // The first reply dismisses the indicator while the other request still runs.
    QTRY_COMPARE(m_selection->styleId(), QStringLiteral("2"));
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    QTRY_COMPARE(AppGlobals::instance()->demoVideoUrl, QString::fromUtf8(demoUrl));
    // The catalogue request must send exactly this body, and the tool-config request the empty
    // object "{}".
    QCOMPARE(ClientFixture::body(fixture.requestsTo("/api/video/config").constFirst()),
        (QVariantMap{{"limgi", 200}}));
    QCOMPARE(fixture.requestsTo("/api/tool/config").constFirst().body, QByteArray("{}"));
}

void TestCreationScreen::openingRequestFailureIsShown()
{
    ClientFixture fixture;
    // Every connection is closed without a reply, so every request fails.
    fixture.responder.setHandler([](const RecordedRequest &) {
        return ScriptedReply::withMode(ScriptedReply::Mode::CloseWithoutReply);
    });
    auto screen = std::make_unique<CreationScreen>();
    screen->load();
    // The screen is closed while waiting: the indicator still goes.
    screen.reset();
    // The failure still ends as an error toast, and the toast is not masked.
    QTRY_COMPARE(Toast::instance()->kind(), Toast::Error);
    QVERIFY(!Toast::instance()->masked());
}

void TestCreationScreen::pasteAppendsAndOffersTheCut()
{
    CreationScreen screen;
    QSignalSpy truncate(&screen, &CreationScreen::truncateOffered);
    QGuiApplication::clipboard()->clear();
    // With an empty clipboard, paste() reports false.
    QVERIFY(!screen.paste());

    screen.setArticle(QString(2800, 'a'));
    QGuiApplication::clipboard()->setText(QString(500, 'b'));
    // 2800 + 500 = 3300 units, over the 3000 limit: the text is appended at the end and the cut is
    // offered at once.
    QVERIFY(screen.paste());
    QCOMPARE(screen.counterText(), QStringLiteral("3300/3000"));
    QVERIFY(screen.article().endsWith(QString(500, 'b')));
    QCOMPARE(truncate.size(), 1);

    // "不截断" keeps the article; the next "下一步" offers the cut again.
    screen.next();
    QCOMPARE(truncate.size(), 2);
    QCOMPARE(screen.length(), 3300);

    // clear() leaves the article as an empty string.
    screen.clear();
    QCOMPARE(screen.article(), QString());
}

void TestCreationScreen::counterCountsUtf16Units()
{
    CreationScreen screen;
    // The four-byte UTF-8 sequence is a single code point above U+FFFF, which takes two UTF-16
    // units. The count is therefore 1 + 2 + 1 = 4.
    screen.setArticle(QString::fromUtf8("a\xF0\x9F\x98\x80中"));
    QCOMPARE(screen.counterText(), QStringLiteral("4/3000"));
}

QTEST_MAIN(TestCreationScreen)
#include "tst_creationscreen.moc"
