#include "ClientFixture.h"
#include "Envelope.h"
#include "FaceRepair.h"
#include "FrameFields.h"
#include "FrameTextEditor.h"
#include "OwnerKey.h"
#include "Reassembly.h"
#include "RepaintPanel.h"
#include "ServerLauncher.h"
#include "ServiceFlow.h"
#include "Storyboard.h"
#include "WorksList.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace ServiceFlow;

// A finished work refined against the stand-in service: a face repair followed in the
// candidates until painted and chosen, a text refused for its sensitive words and then saved,
// a frame deleted, and the video assembled again with other options.
class TestRefineFlow : public QObject
{
    Q_OBJECT

    ServerLauncher m_server{{QStringLiteral("--media-scale"), QStringLiteral("0.25"),
                                QStringLiteral("--workers"), QStringLiteral("2")},
        ServerLauncher::Answers::Owner};

    static QVariantMap frameAt(int index) { return AppModel::instance()->workFrames().value(index).toMap(); }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        // As the client talks to its own service: every request carries the owner's key.
        OwnerKey::use(m_server.url(), m_server.ownerKey());
    }
    void aFinishedWorkRefinedAndAssembledAgain();
};

void TestRefineFlow::aFinishedWorkRefinedAndAssembledAgain()
{
    ClientFixture f;
    ApiPaths::instance().setHosts(m_server.address(), m_server.address());
    QVERIFY(signInAsGuest(*f.session, QStringLiteral("refine-flow-guest")));
    const QVariantMap submitted = submitWork({QStringLiteral("清晨的港口雾气很浓，渔船慢慢驶出海湾。"),
        QStringLiteral("一位老人站在码头上，望着远方的灯塔。"),
        QStringLiteral("太阳升起时，海面闪着金色的光。")});
    QVERIFY2(Envelope::hasCode(submitted), QJsonDocument::fromVariant(submitted).toJson());

    WorksList list;
    list.fetch();
    QVERIFY(idle());
    const QString workId = Envelope::idText(AppModel::instance()->works().value(0).toMap().value("work_id"));
    QVERIFY(!workId.isEmpty());
    QVariantMap work = finishedWork(list, workId);
    QCOMPARE(work.value("status").toInt(), 2);
    const QString firstVideo = work.value("video_url").toString();

    Storyboard board;
    board.setWork(work);
    board.open();
    QVERIFY(idle());
    QCOMPARE(AppModel::instance()->workFrames().size(), 3);
    const QString firstId = Envelope::idText(frameAt(0).value("detail_id"));
    const QString secondId = Envelope::idText(frameAt(1).value("detail_id"));

    // Face repair: accepted (the line may paint the picture before anyone looks).
    FaceRepair repair;
    QSignalSpy repaired(&repair, &FaceRepair::accepted);
    repair.setDetailId(firstId);
    repair.startRepair();
    QTRY_COMPARE_WITH_TIMEOUT(repaired.count(), 1, 10000);
    QVERIFY(idle());

    // The candidates show the new picture; refreshing follows it until it is painted.
    RepaintPanel panel;
    QSignalSpy closing(&panel, &RepaintPanel::closeRequested);
    panel.setDetailId(firstId);
    panel.open();
    QVERIFY(idle());
    QCOMPARE(panel.count(), 2);
    QCOMPARE(panel.selectedIndex(), 0); // the frame's own picture
    QDeadlineTimer deadline(60000);
    while (panel.tiles().value(1).toMap().value("painting").toBool() && !deadline.hasExpired()) {
        QTest::qWait(300);
        panel.fetchRepaints();
        QVERIFY(idle());
    }
    QVERIFY(!panel.tiles().at(1).toMap().value("painting").toBool());
    QVERIFY(panel.tiles().at(1).toMap().value("isNew").toBool());
    const QString repaired1 = panel.candidates().at(1).toMap().value("painting_url").toString();
    panel.tap(1); // new: marked seen, then highlighted
    QTRY_COMPARE(panel.selectedIndex(), 1);
    QVERIFY(idle());
    QTRY_VERIFY(!panel.tiles().at(1).toMap().value("isNew").toBool());
    QCOMPARE(panel.preview(), repaired1);
    panel.confirm();
    QTRY_COMPARE(closing.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(FrameFields::shownPicture(frameAt(0)), repaired1, 10000);
    QVERIFY(idle());

    // A text with a sensitive word is refused with the word; a clean one is saved.
    FrameTextEditor editor;
    QSignalSpy saved(&editor, &FrameTextEditor::saved);
    editor.setDetailId(secondId);
    editor.setText(QStringLiteral("码头上有人在赌博"));
    editor.saveFrameText();
    QTRY_VERIFY(!editor.busy());
    QCOMPARE(Toast::instance()->kind(), Toast::Message);
    QCOMPARE(Toast::instance()->text(), QStringLiteral("当前内容包含敏感词[赌博]"));
    QCOMPARE(saved.count(), 0);
    editor.setText(QStringLiteral("一位老人站在码头上，静静地望着灯塔。"));
    editor.saveFrameText();
    QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(
        frameAt(1).value("text").toString(), QStringLiteral("一位老人站在码头上，静静地望着灯塔。"), 10000);
    QVERIFY(idle());

    // The third frame deleted, the music removed, the description off: assembled again.
    board.setFrameDeleted(Envelope::idText(frameAt(2).value("detail_id")), true);
    QTRY_VERIFY_WITH_TIMEOUT(FrameFields::isDeleted(frameAt(2)), 10000);
    QVERIFY(idle());
    Reassembly reassembly;
    QSignalSpy backToMain(Navigator::instance(), &Navigator::popAllRequested);
    QVERIFY(reassembly.mayAssemble());
    reassembly.submitReassembly(board.workId(), true, false, QString());
    QTRY_COMPARE_WITH_TIMEOUT(backToMain.count(), 1, 10000);
    QCOMPARE(Toast::instance()->kind(), Toast::Success);

    work = finishedWork(list, workId);
    QCOMPARE(work.value("status").toInt(), 2);
    QCOMPARE(Envelope::idText(work.value("bgm_id")), QStringLiteral("0"));
    QCOMPARE(work.value("is_description").toInt(), 0);
    QCOMPARE(work.value("is_subtitles").toInt(), 1);
    QVERIFY(!work.value("video_url").toString().isEmpty());
    QVERIFY(work.value("video_url").toString() != firstVideo);
}

QTEST_MAIN(TestRefineFlow)
#include "tst_refineflow.moc"
