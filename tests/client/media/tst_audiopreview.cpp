/*
 * Checks the AudioPreviewPlayer singleton, which plays a sound URL through libmpv and shows the
 * Toast loading indicator until playback starts. It calls the given function once a sample plays
 * to its end. initTestCase() loads libmpv and writes three tones of 0.4, 1.5 and 2.5 s. Each test
 * plays through the singleton and follows its state, the toast's kind and MpvHandle::liveCount(),
 * and cleanup() stops the player and requires no live mpv handle, so nothing from one test reaches
 * the next. The player's loading time-out moves only when the test advances the ManualClock
 * member.
 */
#include "AudioPreviewPlayer.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "MpvHandle.h"
#include "MpvLibrary.h"
#include "QmlWarnings.h"
#include "ScriptedResponder.h"
#include "Toast.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)

class TestAudioPreview : public QObject
{
    Q_OBJECT

private slots:
    void init() { failOnQmlWarnings(); }
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void indicatorUntilPlaybackStartsThenCompletion();
    void aSecondPlayReplacesTheFirst();
    void stopMeansNoCompletion();
    void unplayableUrlLeavesNoIndicator_data();
    void unplayableUrlLeavesNoIndicator();
    void aServerThatNeverAnswersEndsTheIndicatorAfterTheTimeOut();
    void scriptCallbackFromQml();

private:
    // The singleton keeps its state across test functions, which is why cleanup() stops it.
    AudioPreviewPlayer *player() { return AudioPreviewPlayer::instance(); }

    ManualClock m_clock; // toasts stay until the test looks
    MediaFixtures m_media;
    QUrl m_short;
    QUrl m_long;
    QUrl m_longer;
};

void TestAudioPreview::initTestCase()
{
    // A failure here ends the whole test case with the loader's message.
    QVERIFY2(MpvLibrary::load(), qPrintable(MpvLibrary::errorString()));
    m_short = m_media.audio("short.wav", 0.4);
    m_long = m_media.audio("long.wav", 1.5);
    m_longer = m_media.audio("longer.wav", 2.5);
    // An empty URL means ffmpeg failed, and its message is in errorString().
    QVERIFY2(
        !m_short.isEmpty() && !m_long.isEmpty() && !m_longer.isEmpty(), qPrintable(m_media.errorString()));
}

void TestAudioPreview::cleanupTestCase()
{
    // No toast timer may outlive the test's clock.
    Toast::instance()->showProgress(0, {});
    Toast::instance()->dismissLoading();
}

void TestAudioPreview::cleanup()
{
    player()->stop();
    Toast::instance()->dismissLoading();
    // This is checked right after stop() with no event loop run in between, so the mpv handle must
    // go synchronously.
    QCOMPARE(MpvHandle::liveCount(), 0);
}

void TestAudioPreview::indicatorUntilPlaybackStartsThenCompletion()
{
    int completions = 0;
    player()->play(m_long, [&] { ++completions; });
    // These are read straight after play(), before any event is processed, so the indicator and
    // the Loading state come from play() itself.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QCOMPARE(player()->state(), AudioPreviewPlayer::Loading);

    QTRY_COMPARE_WITH_TIMEOUT(player()->state(), AudioPreviewPlayer::Playing, 10000);
    // Once playing, the indicator is gone; the 1.5 s tone then runs to its end.
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    QTRY_COMPARE_WITH_TIMEOUT(completions, 1, 10000);
    QCOMPARE(player()->state(), AudioPreviewPlayer::Completed);
}

void TestAudioPreview::aSecondPlayReplacesTheFirst()
{
    int first = 0;
    int second = 0;
    player()->play(m_short, [&] { ++first; });
    player()->play(m_long, [&] { ++second; });
    // Only one player exists: the first was discarded, not left to run out.
    QCOMPARE(MpvHandle::liveCount(), 1);
    QCOMPARE(player()->url(), m_long);

    // The second sample is longer, so the first would have ended before it.
    QTRY_COMPARE_WITH_TIMEOUT(second, 1, 15000);
    // first stays 0: the replaced callback is never called, even after its 0.4 s sample would have
    // ended.
    QCOMPARE(first, 0);
    QCOMPARE(Toast::instance()->kind(), Toast::None);
}

void TestAudioPreview::stopMeansNoCompletion()
{
    int stopped = 0;
    player()->play(m_long, [&] { ++stopped; });
    QTRY_COMPARE_WITH_TIMEOUT(player()->state(), AudioPreviewPlayer::Playing, 10000);
    player()->stop();
    // stop() sets Stopped and frees the handle before it returns.
    QCOMPARE(player()->state(), AudioPreviewPlayer::Stopped);
    QCOMPARE(MpvHandle::liveCount(), 0);

    // A longer sample played to its end afterwards: the stopped one had all the time it needed.
    int later = 0;
    // The 2.5 s sample ends well after the stopped 1.5 s one would have, so stopped staying at 0
    // shows that no late completion came.
    player()->play(m_longer, [&] { ++later; });
    QTRY_COMPARE_WITH_TIMEOUT(later, 1, 15000);
    QCOMPARE(stopped, 0);

    // Stop while still loading takes the indicator down as well.
    player()->play(m_long, [&] { ++stopped; });
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    player()->stop();
    QCOMPARE(Toast::instance()->kind(), Toast::None);
}

void TestAudioPreview::unplayableUrlLeavesNoIndicator_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("http 404") << "404";
    QTest::newRow("not audio") << "garbage";
    QTest::newRow("missing file") << "missing";
    QTest::newRow("empty") << "empty";
    QTest::newRow("scheme mpv must not reach") << "scheme";
}

void TestAudioPreview::unplayableUrlLeavesNoIndicator()
{
    QFETCH(QString, kind);
    ScriptedResponder server;
    // Paths under /garbage get 16 KiB of 0x7f bytes labelled audio/mpeg, and any other path gets a
    // 404.
    server.setHandler([](const RecordedRequest &request) {
        if (request.target.startsWith("/garbage"))
            return ScriptedReply::text(QByteArray(16 * 1024, '\x7f'), "audio/mpeg");
        return ScriptedReply::text("not here", "text/plain", 404);
    });
    // The empty row has no branch, so url stays empty and an empty QUrl is played.
    QString url;
    if (kind == "404")
        url = server.url("/voice/missing.mp3").toString();
    else if (kind == "garbage")
        url = server.url("/garbage.mp3").toString();
    else if (kind == "missing")
        url = QUrl::fromLocalFile(m_media.path("absent.wav")).toString();
    else if (kind == "scheme")
        url = "lavfi://sine";

    int completions = 0;
    player()->play(QUrl(url), [&] { ++completions; });
    // Every kind ends in Failed, with the player's failure text in an error toast that is not
    // masked, no completion and no live handle.
    QTRY_COMPARE_WITH_TIMEOUT(player()->state(), AudioPreviewPlayer::Failed, 15000);
    QCOMPARE(Toast::instance()->kind(), Toast::Error);
    QCOMPARE(Toast::instance()->text(), AudioPreviewPlayer::failureText());
    QVERIFY(!Toast::instance()->masked());
    QCOMPARE(completions, 0);
    QCOMPARE(MpvHandle::liveCount(), 0);
}

void TestAudioPreview::aServerThatNeverAnswersEndsTheIndicatorAfterTheTimeOut()
{
    ScriptedResponder server;
    // The held reply is never sent, so the load can only end through the time-out.
    server.enqueue(ScriptedReply::withMode(ScriptedReply::Mode::Hold));
    int completions = 0;
    player()->play(server.url("/voice/slow.mp3"), [&] { ++completions; });
    // The request has reached the server before the clock moves, so the load is under way while
    // the time-out is counted.
    QVERIFY(server.waitForRequests(1));
    // One millisecond short of loadingTimeoutMs nothing changes. The next millisecond fails the
    // load at once, which is checked without QTRY.
    m_clock.advance(AudioPreviewPlayer::loadingTimeoutMs - 1);
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QCOMPARE(player()->state(), AudioPreviewPlayer::Loading);

    m_clock.advance(1);
    QCOMPARE(player()->state(), AudioPreviewPlayer::Failed);
    QCOMPARE(Toast::instance()->kind(), Toast::Error);
    QCOMPARE(Toast::instance()->text(), AudioPreviewPlayer::failureText());
    QCOMPARE(MpvHandle::liveCount(), 0);
    QCOMPARE(completions, 0);
}

void TestAudioPreview::scriptCallbackFromQml()
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQmlComponent component(&engine);
    // A QML object calls the singleton with a script function as the completion. The base URL is
    // empty because the component has no file.
    component.setData(
        "import QtQml\nimport Qirvo.Media\n"
        "QtObject {\n"
        "  property int completions: 0\n"
        "  function start(url) { AudioPreviewPlayer.play(url, function() { completions += 1 }) }\n"
        "}\n",
        QUrl());
    std::unique_ptr<QObject> caller(component.create());
    QVERIFY2(caller, qPrintable(component.errorString()));
    // The URL goes in as a string inside a QVariant, as a QML caller would pass it.
    QMetaObject::invokeMethod(caller.get(), "start", Q_ARG(QVariant, m_short.toString()));
    // completions reaches 1 after the 0.4 s sample ends.
    QTRY_COMPARE_WITH_TIMEOUT(caller->property("completions").toInt(), 1, 10000);
    // The player is stopped before the engine holding the script function is destroyed at the end
    // of this function.
    player()->stop();
}

QTEST_MAIN(TestAudioPreview)
#include "tst_audiopreview.moc"
