/*
 * Checks MpvPlayer, the Qt Quick item that plays video through libmpv, on its two ways of drawing:
 * a software path and an OpenGL path, reported by renderPath(). PlayerWindow puts one player over
 * a 320 x 180 window. A test sets a source, waits with long time-outs for mpv's reports to reach
 * the item's properties, then grabs the window and compares pixels with the colour the video was
 * made of. The QIRVO_VIDEO_RENDER variable forces a path and is unset by a scope guard, and
 * MpvHandle::liveCount() shows whether a core was released. The OpenGL tests skip on platforms
 * other than xcb, and formatTime() and isSoftwareRasterizer() are checked with data rows.
 */
#include "MediaFixtures.h"
#include "MpvHandle.h"
#include "MpvLibrary.h"
#include "MpvPlayer.h"
#include "ScriptedResponder.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGSimpleRectNode>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// The colour of every test video, and of the first half of the two-colour one.
const QColor videoColour(0x33, 0x66, 0xcc);
// The same channels the other way round: a frame drawn with red and blue swapped shows it.
const QColor laterColour(0xcc, 0x66, 0x33);

// Differs from both video colours, so a single pixel tells whether the box or the video is in
// front.
const QColor boxColour(0x22, 0xaa, 0x44);

// An opaque square over the player, as the pages' controls are.
class Box : public QQuickItem
{
public:
    // ItemHasContents is needed for the scene graph to call updatePaintNode().
    explicit Box(QQuickItem *parent)
        : QQuickItem(parent)
    {
        setFlag(ItemHasContents);
    }

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override
    {
        // The first call makes the node, and later calls get it back to update. The scene graph
        // owns it.
        auto *node = old ? static_cast<QSGSimpleRectNode *>(old) : new QSGSimpleRectNode;
        node->setRect(boundingRect());
        node->setColor(boxColour);
        return node;
    }
};

// A window showing one player that fills it.
struct PlayerWindow
{
    QQuickWindow window;
    // Declared after window so that its content item exists when the player is made. That item
    // owns the player unless a test deletes the player first.
    MpvPlayer *player = new MpvPlayer(window.contentItem());

    PlayerWindow()
    {
        // The window matches the 320 x 180 test video, so the centre pixel shows the video.
        window.resize(320, 180);
        player->setSize(QSizeF(320, 180));
        window.show();
    }
};

} // namespace

class TestMpvPlayer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void formatTime_data();
    void formatTime();
    void softwarePathShowsTheVideo();
    void softwarePathFollowsTheFramesAndTheSize();
    void controlsAskMpvAndFollowItsReports();
    void playAfterTheEndStartsFromZero();
    void unplayableSources_data();
    void unplayableSources();
    void destroyingTheItemReleasesTheCoreAtOnce();
    void softwareRasterizers_data();
    void softwareRasterizers();
    void openGlPathShowsTheVideo();
    void openGlDrawnByTheProcessorTakesTheSoftwarePath();
    void preparedWindowDrawsOverlaysOverTheVideo();

private:
    MediaFixtures m_media;
    QUrl m_twoSeconds;
    QUrl m_oneSecond;
    QUrl m_twoColours;
};

void TestMpvPlayer::initTestCase()
{
    QVERIFY2(MpvLibrary::load(), qPrintable(MpvLibrary::errorString()));
    // two.mp4 is 2 s at 16:9 and one.mp4 is 1 s at 4:3. two-colours.mp4 switches from videoColour
    // to laterColour 1.5 s into its 3 s.
    m_twoSeconds = m_media.video("two.mp4", 2, QSize(320, 180), videoColour);
    m_oneSecond = m_media.video("one.mp4", 1, QSize(320, 240), videoColour);
    m_twoColours = m_media.video("two-colours.mp4", 1.5, QSize(320, 180), {videoColour, laterColour});
    QVERIFY2(!m_twoSeconds.isEmpty() && !m_oneSecond.isEmpty() && !m_twoColours.isEmpty(),
        qPrintable(m_media.errorString()));
}

void TestMpvPlayer::formatTime_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "00:00";
    // Seconds are cut, not rounded, so 59.99 shows 00:59. 754 is 12 min 34 s, 3723 is 1 h 2 min 3
    // s and gets an hour field, and NaN and negative values show 00:00.
    QTest::newRow("fractions are cut") << 59.99 << "00:59";
    QTest::newRow("minutes") << 754.0 << "12:34";
    QTest::newRow("an hour gets its own field") << 3723.0 << "1:02:03";
    QTest::newRow("unknown") << qQNaN() << "00:00";
    QTest::newRow("negative") << -5.0 << "00:00";
}

void TestMpvPlayer::formatTime()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(MpvPlayer::formatTime(seconds), text);
}

void TestMpvPlayer::softwarePathShowsTheVideo()
{
    PlayerWindow w;
    MpvPlayer *player = w.player;
    QSignalSpy errors(player, &MpvPlayer::errorOccurred);
    player->setSource(m_twoSeconds);

    // mpv opens the file asynchronously, so readiness can take seconds.
    QTRY_VERIFY_WITH_TIMEOUT(player->isReady(), 10000);
    // Offscreen there is no OpenGL, and under Xvfb the renderer is a software one, so software is
    // expected either way.
    QCOMPARE(player->renderPath(), QStringLiteral("software"));
    QTRY_COMPARE(player->videoWidth(), 320);
    QCOMPARE(player->videoHeight(), 180);
    QCOMPARE(player->aspectRatio(), 320.0 / 180.0);
    QTRY_VERIFY(player->duration() > 1.9);
    // durationMs() is duration() in milliseconds cut to an integer, so 2.0 s gives 2000.
    QCOMPARE(player->durationMs(), qint64(player->duration() * 1000));
    QTRY_VERIFY(player->isPlaying());
    QColor seen;
    // seen receives the sampled colour, so a failure prints what was actually there.
    QTRY_VERIFY2(MediaFixtures::centreLooksLike(w.window, videoColour, &seen), qPrintable(seen.name()));
    QVERIFY(errors.isEmpty());
}

void TestMpvPlayer::softwarePathFollowsTheFramesAndTheSize()
{
    // Offscreen this is the software scene graph; under Xvfb, OpenGL.
    qputenv("QIRVO_VIDEO_RENDER", "software");
    // The scope guard unsets the variable however the test ends, so later tests pick their own
    // path.
    const auto restore = qScopeGuard([] { qunsetenv("QIRVO_VIDEO_RENDER"); });
    PlayerWindow w;
    QSignalSpy errors(w.player, &MpvPlayer::errorOccurred);
    w.player->setSource(m_twoColours);
    QTRY_VERIFY_WITH_TIMEOUT(w.player->isPlaying(), 10000);
    QCOMPARE(w.player->renderPath(), QStringLiteral("software"));
    QColor seen;
    QTRY_VERIFY2(MediaFixtures::centreLooksLike(w.window, videoColour, &seen), qPrintable(seen.name()));

    // A new size makes frames of that size, and later frames replace earlier ones on screen.
    w.window.resize(240, 136);
    w.player->setSize(QSizeF(240, 136));
    QTRY_VERIFY2_WITH_TIMEOUT(
        MediaFixtures::centreLooksLike(w.window, laterColour, &seen), qPrintable(seen.name()), 10000);
    // The grab is in device pixels: 240 x 136 at ratio 1, or 480 x 272 at ratio 2.
    QCOMPARE(w.window.grabWindow().size(), QSize(240, 136) * w.window.effectiveDevicePixelRatio());
    QVERIFY(errors.isEmpty());
}

void TestMpvPlayer::controlsAskMpvAndFollowItsReports()
{
    PlayerWindow w;
    MpvPlayer *player = w.player;
    player->setSource(m_twoSeconds);
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 10000);

    // A setter only asks: the value read back is mpv's report.
    player->setVolume(40);
    QTRY_COMPARE(player->volume(), 40.0);
    player->setVolume(250);
    QTRY_COMPARE(player->volume(), 100.0);
    QVERIFY(player->handleKey(Qt::Key_Down));
    QTRY_COMPARE(player->volume(), 95.0);
    player->setMuted(true);
    QTRY_VERIFY(player->isMuted());

    // Space toggles pause, and the second Space at the end resumes playback.
    QVERIFY(player->handleKey(Qt::Key_Space));
    QTRY_VERIFY(player->isPaused());
    QVERIFY(!player->isPlaying());
    player->seek(1.5);
    QTRY_VERIFY(qAbs(player->position() - 1.5) < 0.05);
    // From 1.5 s, Left lands at the start.
    QVERIFY(player->handleKey(Qt::Key_Left));
    QTRY_VERIFY(player->position() < 0.05);
    // A key the player does not handle returns false.
    QVERIFY(!player->handleKey(Qt::Key_A));
    QVERIFY(player->handleKey(Qt::Key_Space));
    QTRY_VERIFY(player->isPlaying());
}

void TestMpvPlayer::playAfterTheEndStartsFromZero()
{
    PlayerWindow w;
    MpvPlayer *player = w.player;
    QSignalSpy ends(player, &MpvPlayer::endOfFile);
    player->setSource(m_oneSecond);
    // The 1 s video ends once; isEof, not playing and a position near the end follow from that.
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 1, 10000);
    // The end leaves the video paused on its last frame.
    QVERIFY(player->isEof());
    QVERIFY(!player->isPlaying());
    QVERIFY(player->position() > 0.8);

    QList<double> positions;
    // this is the context, so the connection ends with the test object. positions records each
    // report after play().
    connect(player, &MpvPlayer::positionChanged, this, [&] { positions << player->position(); });
    player->play();
    QTRY_VERIFY(!player->isEof());
    // The first position reported after play() is near 0, so play() after the end restarted the
    // video rather than staying at its end.
    QTRY_VERIFY(!positions.isEmpty() && positions.first() < 0.1);
    // The video then reaches its end a second time.
    QTRY_COMPARE_WITH_TIMEOUT(ends.count(), 2, 10000);
}

void TestMpvPlayer::unplayableSources_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("http 404") << "404";
    QTest::newRow("not a video") << "garbage";
    QTest::newRow("scheme mpv must not reach") << "scheme";
}

void TestMpvPlayer::unplayableSources()
{
    QFETCH(QString, kind);
    ScriptedResponder server;
    server.setHandler([](const RecordedRequest &request) {
        if (request.target.startsWith("/garbage"))
            return ScriptedReply::text(QByteArray(64 * 1024, 'x'), "video/mp4");
        return ScriptedReply::text("not here", "text/plain", 404);
    });
    QUrl source;
    if (kind == "missing")
        source = QUrl::fromLocalFile(m_media.path("nothing-here.mp4"));
    else if (kind == "404")
        source = server.url("/media/missing.mp4");
    else if (kind == "garbage")
        source = server.url("/garbage.mp4");
    else
        source = QUrl("lavfi://testsrc");

    PlayerWindow w;
    QSignalSpy errors(w.player, &MpvPlayer::errorOccurred);
    w.player->setSource(source);
    // Exactly one error with a non-empty message is expected, and the player must be neither ready
    // nor playing.
    QTRY_COMPARE_WITH_TIMEOUT(errors.count(), 1, 15000);
    QVERIFY(!errors.first().first().toString().isEmpty());
    QVERIFY(!w.player->isReady());
    QVERIFY(!w.player->isPlaying());

    // The same item plays a good file afterwards.
    w.player->setSource(m_oneSecond);
    QTRY_VERIFY_WITH_TIMEOUT(w.player->isReady(), 10000);
    QCOMPARE(errors.count(), 1);
}

void TestMpvPlayer::destroyingTheItemReleasesTheCoreAtOnce()
{
    // The count is taken relative to before rather than zero, so cores alive from elsewhere do not
    // matter.
    const int before = MpvHandle::liveCount();
    auto w = std::make_unique<PlayerWindow>();
    w->player->setSource(m_twoSeconds);
    QTRY_VERIFY_WITH_TIMEOUT(w->player->isPlaying(), 10000);
    QCOMPARE(MpvHandle::liveCount(), before + 1);

    // The player is deleted alone, before its window, and the core count drops before delete
    // returns.
    delete w->player;
    QCOMPARE(MpvHandle::liveCount(), before);
    // The core ended before delete returned, so nothing new can come from it; what it had
    // posted is delivered now, to nobody.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The window's item already lost the deleted child, so destroying the window does not delete
    // it again.
    w.reset();
    QCOMPARE(MpvHandle::liveCount(), before);
}

void TestMpvPlayer::softwareRasterizers_data()
{
    QTest::addColumn<QByteArray>("renderer");
    QTest::addColumn<bool>("software");
    // A software rasterizer is recognised from its renderer string. The AMD row names LLVM too and
    // must not count, and neither does an empty string.
    QTest::newRow("llvmpipe") << QByteArray("llvmpipe (LLVM 15.0.6, 256 bits)") << true;
    QTest::newRow("softpipe") << QByteArray("softpipe") << true;
    QTest::newRow("Mesa without a driver") << QByteArray("Software Rasterizer") << true;
    QTest::newRow("SwiftShader") << QByteArray("Google SwiftShader") << true;
    QTest::newRow("Windows without a driver") << QByteArray("GDI Generic") << true;
    QTest::newRow("Windows basic driver") << QByteArray("Microsoft Basic Render Driver") << true;
    QTest::newRow("AMD on Mesa names LLVM too")
        << QByteArray("AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)") << false;
    QTest::newRow("Intel") << QByteArray("Mesa Intel(R) UHD Graphics 620 (KBL GT2)") << false;
    QTest::newRow("NVIDIA") << QByteArray("NVIDIA GeForce RTX 3060/PCIe/SSE2") << false;
    QTest::newRow("unknown") << QByteArray() << false;
}

void TestMpvPlayer::softwareRasterizers()
{
    QFETCH(QByteArray, renderer);
    QFETCH(bool, software);
    QCOMPARE(MpvPlayer::isSoftwareRasterizer(renderer), software);
}

void TestMpvPlayer::openGlPathShowsTheVideo()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("The OpenGL path runs under Xvfb (the tst_mpvplayer_gl entry); this platform has no OpenGL.");
    // Xvfb's OpenGL is llvmpipe, where the player would choose its software path by itself.
    qputenv("QIRVO_VIDEO_RENDER", "opengl");
    const auto restore = qScopeGuard([] { qunsetenv("QIRVO_VIDEO_RENDER"); });
    const int before = MpvHandle::liveCount();
    auto w = std::make_unique<PlayerWindow>();
    // Waits until the window is exposed, so its scene graph exists before the source is set.
    QVERIFY(QTest::qWaitForWindowExposed(&w->window));
    w->player->setSource(m_twoSeconds);
    QTRY_VERIFY_WITH_TIMEOUT(w->player->isPlaying(), 10000);
    QCOMPARE(w->player->renderPath(), QStringLiteral("opengl"));
    QColor seen;
    QTRY_VERIFY2(MediaFixtures::centreLooksLike(w->window, videoColour, &seen), qPrintable(seen.name()));

    // The renderer frees its context on the render thread, then the core goes.
    delete w->player;
    // Unlike the software path's immediate drop, the count falls only after the render thread has
    // freed the context, hence QTRY.
    QTRY_COMPARE(MpvHandle::liveCount(), before);
}

void TestMpvPlayer::openGlDrawnByTheProcessorTakesTheSoftwarePath()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Runs under Xvfb (the tst_mpvplayer_gl entry); this platform has no OpenGL.");
    const QByteArray renderer = MpvPlayer::openGlRenderer();
    QVERIFY(!renderer.isEmpty());

    PlayerWindow w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    // The window's scene graph must be drawing with OpenGL.
    QCOMPARE(w.window.rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    w.player->setSource(m_twoSeconds);
    QTRY_VERIFY_WITH_TIMEOUT(w.player->isPlaying(), 10000);
    // With nothing forcing a path, the player's choice follows isSoftwareRasterizer() on this
    // renderer, so llvmpipe under Xvfb gives software.
    QCOMPARE(w.player->renderPath(),
        MpvPlayer::isSoftwareRasterizer(renderer) ? QStringLiteral("software") : QStringLiteral("opengl"));
    QColor seen;
    QTRY_VERIFY2(MediaFixtures::centreLooksLike(w.window, videoColour, &seen), qPrintable(seen.name()));
}

void TestMpvPlayer::preparedWindowDrawsOverlaysOverTheVideo()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("Runs under Xvfb (the tst_mpvplayer_gl entry); this platform has no OpenGL.");
    const bool software = MpvPlayer::isSoftwareRasterizer(MpvPlayer::openGlRenderer());
    QQuickWindow window;
    window.resize(320, 180);
    auto *player = new MpvPlayer(window.contentItem());
    player->setSize(QSizeF(320, 180));
    auto *box = new Box(window.contentItem());
    box->setPosition(QPointF(120, 50));
    box->setSize(QSizeF(80, 80));
    // Called before show(), because a window's surface format takes effect only before its native
    // window is created.
    MpvPlayer::prepareWindow(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Without depth buffer the scene graph must not rely on one to put the box in front.
    QCOMPARE(window.format().depthBufferSize() <= 0, software);
    QCOMPARE(window.format().stencilBufferSize() <= 0, software);

    player->setSource(m_twoSeconds);
    QTRY_VERIFY_WITH_TIMEOUT(player->isPlaying(), 10000);
    QColor seen;
    // At 0.2 of the width, x 64, the video shows to the left of the box, which spans x 120 to 200.
    // The centre at 160 x 90 lies inside the box, which spans y 50 to 130, so it must show
    // boxColour.
    QTRY_VERIFY2(
        MediaFixtures::looksLike(window, QPointF(0.2, 0.5), videoColour, &seen), qPrintable(seen.name()));
    QVERIFY2(MediaFixtures::centreLooksLike(window, boxColour, &seen), qPrintable(seen.name()));
}

QTEST_MAIN(TestMpvPlayer)
#include "tst_mpvplayer.moc"
