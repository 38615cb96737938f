/*
 * Exercises the music picker against a scripted service and a real audio player. It covers
 * duration formatting, the library request and the row list with its leading no-music row, and how
 * an initial id or a later choice reaches the CreationSelection built in init. It also checks that
 * malformed or failed replies end the loading toast, and that the preview mark tracks playback.
 * Each test gets a fresh selection, and cleanup drops it along with any loading toast, so no
 * choice or indicator carries over to the next row.
 */
#include "AudioPreviewPlayer.h"
#include "ClientFixture.h"
#include "CreationSelection.h"
#include "ManualClock.h"
#include "MediaFixtures.h"
#include "MpvLibrary.h"
#include "MusicPicker.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

namespace {

// Two tracks, one with a numeric id and a URL, one with its id as text and an empty URL, so tests
// see both id forms become the row ids "3" and "7".
QByteArray libraryReply()
{
    return R"({"code":10000,"message":"ok","data":{"data":[
        {"bgm_id":3,"bgm_name":"晨光","bgm_icon":"","bgm_url":"a.mp3","bgm_duration":185},
        {"bgm_id":"7","bgm_name":"夜雨","bgm_icon":"i.png","bgm_url":"","bgm_duration":59}]}})";
}

// The address of a loopback port nobody listens on: every call to it fails at once.
QString closedPortUrl()
{
    // The server takes a free loopback port and releases it when it is destroyed on return, so the
    // port is left with no listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

} // namespace

class TestMusicPicker : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void durationText_data();
    void durationText();
    void listArrivesWithTheNoMusicRowInFront();
    void initialIdMarksItsTrackUsed_data();
    void initialIdMarksItsTrackUsed();
    void headlineAndChipFollowTheChoice();
    void malformedLibraryIsDropped_data();
    void malformedLibraryIsDropped();
    void failedCallShowsItsMessage();
    void playMarkFollowsThePlayer();

private:
    ManualClock m_clock; // toasts stay until the test looks
    // Rebuilt in init and reset in cleanup; the picker's choices land here.
    std::unique_ptr<CreationSelection> m_selection;
};

void TestMusicPicker::init()
{
    m_selection = std::make_unique<CreationSelection>(nullptr);
}

void TestMusicPicker::cleanup()
{
    m_selection.reset();
    // A loading toast left by a failed or abandoned call would otherwise still be up in the next
    // test.
    Toast::instance()->dismissLoading();
}

void TestMusicPicker::durationText_data()
{
    QTest::addColumn<QVariant>("seconds");
    QTest::addColumn<QString>("text");
    // 185 s gives 3 minutes and 5 seconds: seconds are padded to two digits, minutes are not
    // ("0:59", "10:00"). Doubles and integers both count, while a number held as text or an absent
    // value gives an empty string.
    QTest::newRow("185") << QVariant(185.0) << "3:05";
    QTest::newRow("59") << QVariant(59.0) << "0:59";
    QTest::newRow("600") << QVariant(qint64(600)) << "10:00";
    QTest::newRow("0") << QVariant(0) << "0:00";
    QTest::newRow("text") << QVariant(QStringLiteral("185")) << "";
    QTest::newRow("absent") << QVariant() << "";
}

void TestMusicPicker::durationText()
{
    QFETCH(QVariant, seconds);
    QFETCH(QString, text);
    QCOMPARE(MusicPicker::durationText(seconds), text);
}

void TestMusicPicker::listArrivesWithTheNoMusicRowInFront()
{
    ClientFixture fixture;
    // The queued reply answers the first request the picker sends.
    fixture.responder.enqueue(ScriptedReply::json(libraryReply()));
    MusicPicker picker;
    QSignalSpy rows(&picker, &MusicPicker::rowsChanged);
    picker.load();
    // The loading toast is already up when load returns, before any reply; it is gone once
    // rowsChanged fires.
    QCOMPARE(Toast::instance()->kind(), Toast::Loading);
    QVERIFY(rows.wait());
    QCOMPARE(Toast::instance()->kind(), Toast::None);
    // The library request carries a body with only a limit of 200.
    QCOMPARE(ClientFixture::body(fixture.requestsTo("/api/video/bgm").constFirst()),
        (QVariantMap{{QStringLiteral("limit"), 200}}));

    // Two tracks plus the no-music row in front, whose id is "0" and which carries the none flag.
    QCOMPARE(picker.rows().size(), 3);
    const QVariantMap none = picker.rows().at(0).toMap();
    QCOMPARE(none.value("id").toString(), QStringLiteral("0"));
    QVERIFY(none.value("none").toBool());
    const QVariantMap first = picker.rows().at(1).toMap();
    QCOMPARE(first.value("id").toString(), QStringLiteral("3"));
    QCOMPARE(first.value("duration").toString(), QStringLiteral("3:05"));
    QCOMPARE(picker.rows().at(2).toMap().value("id").toString(), QStringLiteral("7"));
    // -1 means no row is previewing.
    QCOMPARE(picker.playingIndex(), -1);
    // Without an initial id nothing is chosen by the list itself.
    QCOMPARE(m_selection->bgmId(), QString());
}

void TestMusicPicker::initialIdMarksItsTrackUsed_data()
{
    QTest::addColumn<QString>("initial");
    QTest::addColumn<QString>("chosen");
    // Both the number 3 and the text "7" in the reply match the initial id given as text, and "0"
    // picks the no-music row. An unknown or empty id leaves the selection's earlier id 5 alone.
    QTest::newRow("number id") << "3"
                               << "3";
    QTest::newRow("text id") << "7"
                             << "7";
    QTest::newRow("no music") << "0"
                              << "0";
    QTest::newRow("unknown keeps the choice") << "99"
                                              << "5";
    QTest::newRow("absent keeps the choice") << ""
                                             << "5";
}

void TestMusicPicker::initialIdMarksItsTrackUsed()
{
    QFETCH(QString, initial);
    QFETCH(QString, chosen);
    // The earlier choice that the last two rows expect to survive.
    m_selection->setBgm({{QStringLiteral("bgm_id"), 5}});
    MusicPicker picker;
    picker.setInitialBgmId(initial);
    // The tracks go in directly, bypassing the network, as the data.data list of the library
    // reply.
    picker.setTracks(QJsonDocument::fromJson(libraryReply())
                         .toVariant()
                         .toMap()
                         .value("data")
                         .toMap()
                         .value("data")
                         .toList());
    // Picker and shared selection report the same id.
    QCOMPARE(m_selection->bgmId(), chosen);
    QCOMPARE(picker.bgmId(), chosen);
}

void TestMusicPicker::headlineAndChipFollowTheChoice()
{
    MusicPicker picker;
    picker.setTracks(QJsonDocument::fromJson(libraryReply())
                         .toVariant()
                         .toMap()
                         .value("data")
                         .toMap()
                         .value("data")
                         .toList());
    QSignalSpy chosen(&picker, &MusicPicker::chosen);
    // Before any choice the headline is the prompt and no chip shows.
    QCOMPARE(picker.headline(), QStringLiteral("选择背景音乐"));
    QVERIFY(!picker.chipVisible());

    // Row 0 is the no-music row: it emits id "0" and the headline names no music, still without a
    // chip.
    picker.use(0);
    QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("0"));
    QCOMPARE(picker.headline(), QStringLiteral("当前背景音乐：无"));
    QVERIFY(!picker.chipVisible());

    // For a real track the headline ends at its label and the chip carries the track name.
    picker.use(1);
    QCOMPARE(chosen.takeFirst().at(0).toString(), QStringLiteral("3"));
    QCOMPARE(picker.headline(), QStringLiteral("当前背景音乐："));
    QVERIFY(picker.chipVisible());
    QCOMPARE(picker.chipText(), QStringLiteral("晨光"));

    // Clearing emits an empty id, restores the prompt and empties the selection's music.
    picker.clearChoice();
    QCOMPARE(chosen.takeFirst().at(0).toString(), QString());
    QCOMPARE(picker.headline(), QStringLiteral("选择背景音乐"));
    QVERIFY(m_selection->bgm().isEmpty());

    // A row without an id is no choice; out-of-range rows are ignored.
    picker.setTracks({QVariantMap{{QStringLiteral("bgm_name"), QStringLiteral("无编号")}}});
    // With one id-less track, row 1 is that track and row 9 is out of range; neither emits nor
    // touches the selection.
    picker.use(1);
    picker.use(9);
    QVERIFY(chosen.isEmpty());
    QVERIFY(m_selection->bgm().isEmpty());
}

void TestMusicPicker::malformedLibraryIsDropped_data()
{
    QTest::addColumn<QByteArray>("reply");
    // Each reply has the success code but no list at data.data.
    QTest::newRow("data is a list") << QByteArray(R"({"code":10000,"data":[]})");
    QTest::newRow("no data.data") << QByteArray(R"({"code":10000,"data":{}})");
    QTest::newRow("data.data is text") << QByteArray(R"({"code":10000,"data":{"data":"x"}})");
}

void TestMusicPicker::malformedLibraryIsDropped()
{
    QFETCH(QByteArray, reply);
    ClientFixture fixture;
    fixture.responder.enqueue(ScriptedReply::json(reply));
    MusicPicker picker;
    picker.load();
    // The reply arrives asynchronously, so the toast is polled until it clears.
    QTRY_COMPARE(Toast::instance()->kind(), Toast::None);
    QVERIFY(fixture.responder.waitForRequests(1));
    // The reply has been handled.
    QTRY_COMPARE(fixture.underWay(), 0);
    // Not even the no-music row is added when the list is unusable.
    QVERIFY(picker.rows().isEmpty());
}

void TestMusicPicker::failedCallShowsItsMessage()
{
    ClientFixture fixture;
    const QString closed = closedPortUrl();
    // Both hosts point at the closed port, so load fails with a connection error.
    ApiPaths::instance().setHosts(closed, closed);
    auto picker = std::make_unique<MusicPicker>();
    picker->load();
    // The sheet closes while the call runs: the indicator still goes.
    picker.reset();
    QTRY_COMPARE(Toast::instance()->kind(), Toast::Error);
    // The error toast shows without a mask.
    QVERIFY(!Toast::instance()->masked());
}

void TestMusicPicker::playMarkFollowsThePlayer()
{
    // Playback needs libmpv; the message explains why loading it failed.
    QVERIFY2(MpvLibrary::load(), qPrintable(MpvLibrary::errorString()));
    MediaFixtures media;
    // A 0.4 s tone ends during the test, while the 30 s tone keeps playing until stopped.
    const QUrl shortTone = media.audio(QStringLiteral("short.wav"), 0.4);
    const QUrl longTone = media.audio(QStringLiteral("long.wav"), 30);
    QVERIFY2(shortTone.isValid() && longTone.isValid(), qPrintable(media.errorString()));

    MusicPicker picker;
    // Rows become 0 no-music, 1 the long tone and 2 the short tone.
    picker.setTracks({QVariantMap{{"bgm_id", 1}, {"bgm_url", longTone.toString()}},
        QVariantMap{{"bgm_id", 2}, {"bgm_url", shortTone.toString()}}});
    // The no-music row has nothing to play.
    picker.togglePreview(0);
    QCOMPARE(picker.playingIndex(), -1);

    picker.togglePreview(1);
    QCOMPARE(picker.playingIndex(), 1);
    // Playback starts asynchronously, so the state is polled for up to 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(AudioPreviewPlayer::instance()->state(), AudioPreviewPlayer::Playing, 10000);
    // The same row again stops it.
    picker.togglePreview(1);
    QCOMPARE(picker.playingIndex(), -1);
    QCOMPARE(AudioPreviewPlayer::instance()->state(), AudioPreviewPlayer::Stopped);

    // A sample that plays to its end clears its mark by itself.
    picker.togglePreview(2);
    QCOMPARE(picker.playingIndex(), 2);
    // The 0.4 s tone ends well within the 10 s wait, and the mark goes back to -1 without any
    // call.
    QTRY_COMPARE_WITH_TIMEOUT(picker.playingIndex(), -1, 10000);

    // Closing the sheet stops what it started.
    picker.togglePreview(1);
    QTRY_COMPARE_WITH_TIMEOUT(AudioPreviewPlayer::instance()->state(), AudioPreviewPlayer::Playing, 10000);
    picker.close();
    // close stops playback at once, so the state is read without waiting.
    QCOMPARE(AudioPreviewPlayer::instance()->state(), AudioPreviewPlayer::Stopped);
    QCOMPARE(picker.playingIndex(), -1);
}

QTEST_MAIN(TestMusicPicker)
#include "tst_musicpicker.moc"
