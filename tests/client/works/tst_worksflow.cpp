#include "AppInfo.h"
#include "ClientFixture.h"
#include "DownloadPaths.h"
#include "Envelope.h"
#include "FinishedWork.h"
#include "OwnerKey.h"
#include "ServerLauncher.h"
#include "ServiceFlow.h"
#include "ShotView.h"
#include "Storyboard.h"
#include "WorksList.h"
#include "WorksRequests.h"

#include <QSignalSpy>
#include <QtTest>

using namespace ServiceFlow;

// A new user's road through the works screens against the stand-in service: a submitted work
// shows queued, then finished; its video saves into its day folder (after the one-time
// prompt) and the folder opens; a frame picture saves from the shot page; frames are deleted
// and restored; the work is deleted.
class TestWorksFlow : public QObject
{
    Q_OBJECT

    ServerLauncher m_server{{QStringLiteral("--media-scale"), QStringLiteral("0.25"),
                                QStringLiteral("--workers"), QStringLiteral("2")},
        ServerLauncher::Answers::Owner};
    QTemporaryDir m_temp;
    QTemporaryDir m_bin;

private slots:
    void initTestCase()
    {
        QVERIFY(m_temp.isValid());
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // As the client talks to its own service: every request carries the owner's key.
        OwnerKey::use(m_server.url(), m_server.ownerKey());
        // Saves go below the user's download folder, which follows the home folder.
        qputenv("HOME", QFile::encodeName(m_temp.filePath("home")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_temp.filePath("home/.config")));
        // No file manager answers on a bus: the folder goes to the desktop's opener.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
        qputenv("QIRVO_PREFERENCES_FILE", QFile::encodeName(m_temp.filePath("preferences.ini")));
        QVERIFY(PreferenceStore::open());
        // The desktop's opener, replaced by one that writes down the folder it was given.
        QFile opener(m_bin.filePath("xdg-open"));
        QVERIFY(opener.open(QIODevice::WriteOnly));
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$0.opened\"\n");
        opener.close();
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_bin.path()) + ":" + qgetenv("PATH"));
    }

    void aWorkFromQueueToSavedAndDeleted();
};

void TestWorksFlow::aWorkFromQueueToSavedAndDeleted()
{
    ClientFixture f;
    ApiPaths::instance().setHosts(m_server.address(), m_server.address());
    QVERIFY(signInAsGuest(*f.session, QStringLiteral("works-flow-guest")));

    // An empty account shows the empty list.
    WorksList list;
    list.fetch();
    QVERIFY(idle());
    QCOMPARE(AppModel::instance()->works(), QVariantList());

    const QVariantMap submitted = submitWork({QStringLiteral("清晨的港口雾气很浓，渔船慢慢驶出海湾。"),
        QStringLiteral("太阳升起时，海面闪着金色的光。")});
    QVERIFY2(Envelope::hasCode(submitted), QJsonDocument::fromVariant(submitted).toJson());

    list.fetch();
    QVERIFY(idle());
    QCOMPARE(AppModel::instance()->works().size(), 1);
    const QString id = Envelope::idText(AppModel::instance()->works().at(0).toMap().value("work_id"));
    QVERIFY(!id.isEmpty());
    QVERIFY(workById(id).value("status").toInt() < 2);

    // Finished once the production line is done.
    QVariantMap work = finishedWork(list, id);
    QCOMPARE(work.value("status").toInt(), 2);
    QVERIFY(!work.value("video_url").toString().isEmpty());

    // Saving: the prompt first, then the download into the day folder, then the folder opens.
    FinishedWork finished;
    finished.setWork(work);
    QCOMPARE(finished.saveLabel(), QStringLiteral("保存到电脑"));
    QVERIFY(!finished.promptSeen());
    QSignalSpy prompted(&finished, &FinishedWork::promptRequested);
    finished.save();
    QCOMPARE(prompted.count(), 1);
    QVERIFY(PreferenceStore::opened()->boolean(FinishedWork::promptKey));
    finished.continueSaving();
    QCOMPARE(Toast::instance()->kind(), Toast::Progress);
    QTRY_COMPARE_WITH_TIMEOUT(finished.saveLabel(), QStringLiteral("打开文件夹"), 30000);
    QCOMPARE(Toast::instance()->kind(), Toast::Success);
    const QString path = finished.videoFilePath();
    QVERIFY(DownloadPaths::isInside(DownloadPaths::downloadFolder(), path));
    QCOMPARE(QFileInfo(path).dir().dirName(), DownloadPaths::dayOf(work.value("created_at").toString()));
    QFile video(path);
    QVERIFY(video.open(QIODevice::ReadOnly));
    QCOMPARE(video.read(8).mid(4), QByteArray("ftyp"));
    QVERIFY(video.size() > 1000);

    finished.save(); // no prompt any more: the day folder opens
    QCOMPARE(prompted.count(), 1);
    QTRY_VERIFY(QFile::exists(m_bin.filePath("xdg-open.opened")));
    QFile opened(m_bin.filePath("xdg-open.opened"));
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(opened.readAll()), QFileInfo(path).absolutePath());

    // The storyboard: frames load, one is deleted and restored, its picture saves.
    Storyboard board;
    board.setWork(work);
    QVERIFY(board.withSubtitles());
    QCOMPARE(board.musicId(), QStringLiteral("3"));
    board.open();
    QVERIFY(idle());
    const QVariantList frames = AppModel::instance()->workFrames();
    QCOMPARE(frames.size(), 2);
    const QString first = Envelope::idText(frames.at(0).toMap().value("detail_id"));
    const QString second = Envelope::idText(frames.at(1).toMap().value("detail_id"));

    board.setFrameDeleted(first, true);
    QTRY_VERIFY_WITH_TIMEOUT(
        AppModel::instance()->workFrames().at(0).toMap().value("is_delete").toInt() == 1, 10000);
    ShotView shot;
    shot.setDetailId(second);
    QCOMPARE(shot.currentIndex(), 0); // the deleted frame before it does not count
    board.setFrameDeleted(first, false);
    QTRY_VERIFY_WITH_TIMEOUT(
        AppModel::instance()->workFrames().at(0).toMap().value("is_delete").toInt() == 0, 10000);
    QCOMPARE(shot.currentIndex(), 0); // stays where it was
    QVERIFY(idle());

    shot.setDetailId(first);
    QCOMPARE(shot.saveLabel(), QStringLiteral("保存到电脑"));
    shot.save();
    QTRY_COMPARE_WITH_TIMEOUT(shot.saveLabel(), QStringLiteral("打开文件夹"), 20000);
    const QString picture = DownloadPaths::pictureFilePath(shot.picture());
    QFile png(picture);
    QVERIFY(png.open(QIODevice::ReadOnly));
    QCOMPARE(png.read(8), QByteArray("\x89PNG\r\n\x1a\n"));

    // Deleted: the list is fetched again and the work is gone.
    list.deleteWork(id);
    QTRY_VERIFY_WITH_TIMEOUT(AppModel::instance()->works().isEmpty(), 10000);
    QVERIFY(idle());
}

QTEST_MAIN(TestWorksFlow)
#include "tst_worksflow.moc"
