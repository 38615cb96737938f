/*
 * Plays a generated clip through both video pages and checks what each page shows and how it
 * reacts. Each test builds a page from its QML URL into a window of its own, or pushes it on a
 * StackView, then waits for the page's MpvPlayer to play. It then checks object-named items, page
 * properties, taps, slider seeks, keys and full screen. initTestCase loads the mpv library and
 * writes the clip once, and init makes any QML warning fail the running test. cleanup deletes the
 * page and its window and then requires no MpvHandle to be left, so a test passes only if closing
 * its page releases its player.
 */
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "MpvHandle.h"
#include "MpvLibrary.h"
#include "MpvPlayer.h"
#include "Navigator.h"
#include "QmlWarnings.h"
#include "Toast.h"
#include "VideoPreview.h"

#include <QFile>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <memory>

// Links the statically built QML modules into this executable so the pages' imports resolve.
Q_IMPORT_QML_PLUGIN(Qirvo_AppPlugin)
Q_IMPORT_QML_PLUGIN(Qirvo_MediaPlugin)

namespace {

// The one colour the clip is filled with; the pixel check at the window's centre compares the
// rendered frame against it.
const QColor videoColour(0xcc, 0x66, 0x33);

} // namespace

class TestVideoPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void openVideoPreviewChoosesTheDesktopPageBehindSignIn();
    void unplayableUrlShowsTheToastAndNoVideo_data();
    void unplayableUrlShowsTheToastAndNoVideo();
    void simplePageSpinnerTapsAndSlider();
    void desktopPageLayoutKeysAndFullScreen();
    void onTheStackKeysReachThePageAndClosingSilencesIt();

private:
    // Opens a page the way the page stack does, in a window of its own.
    QQuickItem *openPage(const QUrl &page, const QString &url);
    // Finds any descendant of the page by objectName, or null when none exists; the refused-URL
    // test relies on null for items a page may lack.
    QQuickItem *child(const char *name) { return m_page->findChild<QQuickItem *>(QLatin1String(name)); }
    // The first MpvPlayer under the page, or null; after a refused address null shows that no
    // player was made.
    MpvPlayer *player() { return m_page->findChild<MpvPlayer *>(); }

    ManualClock m_clock; // toasts stay until the test looks
    MediaFixtures m_media;
    QUrl m_video;
    QQmlEngine m_engine;
    // Members are destroyed in reverse order, so the page goes before its window and both go
    // before the engine that built the page.
    std::unique_ptr<QQuickWindow> m_window;
    std::unique_ptr<QQuickItem> m_page;
};

void TestVideoPages::initTestCase()
{
    // Every test needs mpv, so without it the whole case stops here with the library's own error.
    QVERIFY2(MpvLibrary::load(), qPrintable(MpvLibrary::errorString()));
    // Sized 640×360; the simple page's aspect check later expects the player's height to be width
    // × 360 / 640.
    const QUrl file = m_media.video("tutorial.mp4", 8, QSize(640, 360), videoColour);
    QVERIFY2(!file.isEmpty(), qPrintable(m_media.errorString()));
    // A file the app saved itself, as the finished-work page plays it.
    m_video = QUrl(VideoPreview::instance()->localFileUrl(file.toLocalFile()));
    // Lets the engine find the app's QML modules under the resource root, for both the page files
    // and the inline StackView.
    m_engine.addImportPath(QStringLiteral("qrc:/"));
}

void TestVideoPages::init()
{
    // Called before each test, so a warning from any page binding fails the test that caused it.
    failOnQmlWarnings();
}

void TestVideoPages::cleanup()
{
    // The page is reset while its window still exists, so it leaves a live scene; only then is the
    // window deleted.
    m_page.reset();
    m_window.reset();
    // Closing a page releases its player there and then.
    QCOMPARE(MpvHandle::liveCount(), 0);
}

void TestVideoPages::cleanupTestCase()
{
    // No toast timer may outlive the test's clock.
    Toast::instance()->showProgress(0, {});
    Toast::instance()->dismissLoading();
}

QQuickItem *TestVideoPages::openPage(const QUrl &page, const QString &url)
{
    // Built on each call. createWithInitialProperties sets url before the page completes, so the
    // page's start-up code already sees its address.
    QQmlComponent component(&m_engine, page);
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1000, 700);
    QObject *object = component.createWithInitialProperties({{QStringLiteral("url"), url}});
    // On a QML error the errors are printed and null returned; every caller wraps the call in
    // QVERIFY.
    if (!object) {
        qWarning() << component.errors();
        return nullptr;
    }
    // Ownership of the created root passes to m_page, so cleanup deletes it.
    m_page.reset(qobject_cast<QQuickItem *>(object));
    m_page->setParentItem(m_window->contentItem());
    // The page is sized before show. At 1000×700 the desktop page's 16:9 box works out to 1000 by
    // 562.5.
    m_page->setSize(m_window->size());
    m_window->show();
    m_window->requestActivate();
    // Key clicks go to the active window, so the key tests depend on this wait succeeding.
    if (!QTest::qWaitForWindowActive(m_window.get()))
        return nullptr;
    return m_page.get();
}

void TestVideoPages::openVideoPreviewChoosesTheDesktopPageBehindSignIn()
{
    // Navigator is shared by all tests, so the sign-in check set here is cleared again at the end.
    Navigator *navigator = Navigator::instance();
    QSignalSpy pushes(navigator, &Navigator::pushRequested);
    QSignalSpy signIns(navigator, &Navigator::signInRequested);
    const QString url = QStringLiteral("http://127.0.0.1:8787/media/tutorial/1.mp4");

    // Signed in: one push of the desktop player page, with the address carried in the push's
    // property map.
    navigator->setSignedInCheck([] { return true; });
    openVideoPreview(url);
    QCOMPARE(pushes.count(), 1);
    QCOMPARE(pushes.first().at(0).toUrl(), VideoPreview::videoPlayerPage());
    QCOMPARE(pushes.first().at(1).toMap().value("url").toString(), url);
    // Both page files must exist as resources under the module path that the engine's import path
    // points at.
    QVERIFY(QFile::exists(":/Qirvo/Media/VideoPlayerPage.qml"));
    QVERIFY(QFile::exists(":/Qirvo/Media/SimpleVideoPage.qml"));

    // Signed out: the open becomes a single sign-in request, and the push count stays at the one
    // from the first half.
    navigator->setSignedInCheck([] { return false; });
    VideoPreview::instance()->open(url);
    QCOMPARE(signIns.count(), 1);
    QCOMPARE(pushes.count(), 1);
    navigator->setSignedInCheck({});
}

void TestVideoPages::unplayableUrlShowsTheToastAndNoVideo_data()
{
    QTest::addColumn<QUrl>("page");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("toast");

    // Addresses from the network that would make the player open something on this machine.
    const QStringList refused = {QStringLiteral("file:///etc/hosts"), QStringLiteral("FILE:/etc/hosts"),
        QStringLiteral("/etc/hosts"), QStringLiteral("lavfi://testsrc")};
    // Every address is tried on both pages, so both must refuse the same inputs.
    for (const QUrl &page : {VideoPreview::videoPlayerPage(), VideoPreview::simpleVideoPage()}) {
        const QString name = page.fileName();
        // An empty address gets its own message, not the refused-URL text used by the other rows.
        QTest::addRow("%s, empty", qPrintable(name)) << page << QString() << QStringLiteral("链接地址为空");
        for (const QString &url : refused)
            QTest::addRow("%s, %s", qPrintable(name), qPrintable(url))
                << page << url << VideoPreview::refusedUrlText();
    }
}

void TestVideoPages::unplayableUrlShowsTheToastAndNoVideo()
{
    QFETCH(QUrl, page);
    QFETCH(QString, url);
    QFETCH(QString, toast);
    // Clears the toast left by an earlier row, so the Error kind checked below can only come from
    // this page.
    Toast::instance()->dismissLoading();
    QVERIFY(openPage(page, url));
    QCOMPARE(Toast::instance()->kind(), Toast::Error);
    QCOMPARE(Toast::instance()->text(), toast);
    // For a refused address neither a player item nor an mpv handle may exist.
    QVERIFY(!player());
    QCOMPARE(MpvHandle::liveCount(), 0);
    // Either page may lack these items; when one is absent its check is skipped.
    if (QQuickItem *spinner = child("spinner"))
        QVERIFY(!spinner->isVisible());
    if (QQuickItem *layer = child("playLayer"))
        QVERIFY(!layer->isVisible());
    // Still drawn, and the close icon on the right of the title bar closes it.
    QVERIFY(!m_window->grabWindow().isNull());
    QSignalSpy closes(Navigator::instance(), &Navigator::popRequested);
    // Clicks 30 pixels in from the right edge and 25 down, where the title bar's close icon sits;
    // it must emit exactly one popRequested.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, QPoint(m_window->width() - 30, 25));
    QCOMPARE(closes.count(), 1);
}

void TestVideoPages::simplePageSpinnerTapsAndSlider()
{
    QVERIFY(openPage(VideoPreview::simpleVideoPage(), m_video.toString()));
    QQuickItem *spinner = child("spinner");
    QQuickItem *playLayer = child("playLayer");
    QVERIFY(spinner && playLayer && player());
    QVERIFY(spinner->isVisible());
    // The page starts uninitialised, with the spinner showing.
    QVERIFY(!m_page->property("initialised").toBool());

    // Ready: the spinner gives way to the video at its own aspect ratio, playing.
    QTRY_VERIFY_WITH_TIMEOUT(m_page->property("isPlaying").toBool(), 10000);
    QVERIFY(!spinner->isVisible());
    QVERIFY(!playLayer->isVisible());
    // QTRY polls because the player's height follows the video size once it is known; for example
    // a player 800 wide must become 450 high.
    QTRY_COMPARE(player()->height(), player()->width() * 360 / 640);
    QColor seen;
    // Taken once while playing; the later taps reuse this scene point.
    const QPointF centre = player()->mapToScene(QPointF(player()->width() / 2, player()->height() / 2));
    // On failure the colour actually sampled is printed.
    QTRY_VERIFY2(MediaFixtures::centreLooksLike(*m_window, videoColour, &seen), qPrintable(seen.name()));

    // A tap on the playing video pauses it and brings up the play layer; a tap there plays.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY(!m_page->property("isPlaying").toBool());
    QTRY_VERIFY(playLayer->isVisible());
    // The second tap lands 100 pixels right of centre, still on the play layer.
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint() + QPoint(100, 0));
    QTRY_VERIFY(m_page->property("isPlaying").toBool());

    // Pause, then let the slider seek: it seeks to whole milliseconds and plays.
    player()->pause();
    QTRY_VERIFY(!m_page->property("isPlaying").toBool());
    QQuickItem *slider = child("positionSlider");
    QVERIFY(slider);
    QCOMPARE(slider->property("to").toDouble(), double(player()->durationMs()));
    // A fractional target 1000.7 ms before the end; with a duration of 8000 ms it is 6999.3, which
    // the seek truncates to 6999 ms.
    const double nearTheEnd = player()->durationMs() - 1000.7;
    // Sets value first and then emits moved, the order a drag produces.
    slider->setProperty("value", nearTheEnd);
    QMetaObject::invokeMethod(slider, "moved");
    QTRY_VERIFY(m_page->property("isPlaying").toBool());
    // position() is in seconds: a 6999 ms seek must leave it at 6.999 or later.
    QTRY_VERIFY(player()->position() >= std::trunc(nearTheEnd) / 1000);

    // The end leaves it paused with the play layer; play starts again from 0.
    QTRY_VERIFY_WITH_TIMEOUT(player()->isEof(), 10000);
    QTRY_VERIFY(playLayer->isVisible());
    QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre.toPoint());
    QTRY_VERIFY(m_page->property("isPlaying").toBool());
    // Under 2 s shows that play after the end restarts from the start instead of resuming at the
    // end.
    QVERIFY(player()->position() < 2.0);
    QVERIFY(!player()->isEof());
}

void TestVideoPages::desktopPageLayoutKeysAndFullScreen()
{
    QVERIFY(openPage(VideoPreview::videoPlayerPage(), m_video.toString()));
    QQuickItem *box = child("videoBox");
    QVERIFY(box && player());
    // The box spans the page's width and is 9/16 of it high.
    QCOMPARE(box->width(), m_page->width());
    QCOMPARE(box->height(), m_page->width() * 9 / 16);
    QTRY_VERIFY_WITH_TIMEOUT(player()->isPlaying(), 10000);
    QVERIFY(child("seekBar") && child("volumeBar"));

    // The test gives the page no focus, so the page itself must pick up Space from the active
    // window.
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(player()->isPaused());
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(player()->isPlaying());

    QTest::keyClick(m_window.get(), Qt::Key_F);
    // F switches fullScreen at once and puts the window itself into full screen, after which the
    // box takes the page's whole height.
    QVERIFY(m_page->property("fullScreen").toBool());
    QCOMPARE(m_window->visibility(), QWindow::FullScreen);
    QCOMPARE(box->height(), m_page->height());
    // Escape clears both the page flag and the window's full-screen state.
    QTest::keyClick(m_window.get(), Qt::Key_Escape);
    QVERIFY(!m_page->property("fullScreen").toBool());
    QVERIFY(m_window->visibility() != QWindow::FullScreen);
}

void TestVideoPages::onTheStackKeysReachThePageAndClosingSilencesIt()
{
    // The page stack as the root window runs it: pushed by URL with its address, popped to close.
    QQmlComponent component(&m_engine);
    // A minimal StackView whose open and close functions are reached through invokeMethod: push by
    // URL with the address as url, pop to close.
    component.setData("import QtQuick\nimport QtQuick.Controls\n"
                      "StackView {\n"
                      "  initialItem: Item {}\n"
                      "  function open(page, address) { push(page, { url: address }) }\n"
                      "  function close() { pop() }\n"
                      "}\n",
        QUrl());
    m_window = std::make_unique<QQuickWindow>();
    m_window->resize(1000, 700);
    // Here m_page is the StackView, so child and player() search the pushed page through it.
    m_page.reset(qobject_cast<QQuickItem *>(component.create()));
    QVERIFY2(m_page, qPrintable(component.errorString()));
    m_page->setParentItem(m_window->contentItem());
    m_page->setSize(m_window->size());
    m_window->show();
    m_window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));

    QMetaObject::invokeMethod(m_page.get(), "open", Q_ARG(QVariant, VideoPreview::videoPlayerPage()),
        Q_ARG(QVariant, m_video.toString()));
    // The pushed page and its player may appear after invokeMethod returns, hence the polling.
    QTRY_VERIFY(player());
    // Held as a QPointer so its deletion can be seen after the pop.
    QPointer<MpvPlayer> pushed = player();
    QTRY_VERIFY_WITH_TIMEOUT(pushed->isPlaying(), 10000);
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(pushed->isPaused());
    QTest::keyClick(m_window.get(), Qt::Key_Space);
    QTRY_VERIFY(pushed->isPlaying());

    // Silent from the start of the way out, then released with the page.
    bool pausedWhileLeaving = false;
    // Records the paused state on each change, so the flag keeps the state from the last change
    // before the player is deleted.
    connect(pushed, &MpvPlayer::pausedChanged, this, [&] { pausedWhileLeaving = pushed->isPaused(); });
    QMetaObject::invokeMethod(m_page.get(), "close");
    // The player is deleted with the popped page, which may happen after pop returns.
    QTRY_VERIFY(pushed.isNull());
    // This holds only if the player was paused during the pop; without that, no pausedChanged
    // would have set the flag.
    QVERIFY(pausedWhileLeaving);
    // On OpenGL the renderer lets go of the core with the next frame.
    QTRY_COMPARE(MpvHandle::liveCount(), 0);
}

QTEST_MAIN(TestVideoPages)
#include "tst_videopages.moc"
