/*
 * Exercises the client's shell helpers: hex colour parsing, window-relative scaling, the shared
 * Toast's timing and how it yields to or waits behind the loading indicator, the event bus's
 * deferred delivery, and the model's sign-out reset. Each toast test makes its own ManualClock and
 * expects deadlines to follow clock.advance to the millisecond. Those tests all use the single
 * Toast::instance(), and each leaves it at None so the next one starts from an empty toast.
 */
#include "AppModel.h"
#include "Colors.h"
#include "EventBus.h"
#include "ManualClock.h"
#include "Scaling.h"
#include "Toast.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

class TestAppShell : public QObject
{
    Q_OBJECT

private slots:
    void colorFromHex_data();
    void colorFromHex();
    void scalingFollowsTheWindow();
    void toastLastsTwoSecondsAndIsReplaced();
    void dismissLoadingNeverCutsAToastShort();
    void aToastKeepsItsTimeWhenALoadingFollows();
    void loadingAndProgressStayUntilDismissed();
    void busDeliversAfterTheCurrentStepInOrder();
    void resetAfterSignOutKeepsCatalogues();
};

// Six digits must come out opaque (alpha 0xff). Eight digits are read alpha first, so "#80112233"
// gives alpha 0x80 and red 0x11. The leading # is optional either way.
void TestAppShell::colorFromHex_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<uint>("argb");
    QTest::newRow("six digits are opaque") << "252525" << 0xff252525u;
    QTest::newRow("leading #") << "#FF7878" << 0xffff7878u;
    QTest::newRow("same without #") << "FF7878" << 0xffff7878u;
    QTest::newRow("eight F") << "FFFFFFFF" << 0xffffffffu;
    QTest::newRow("eight digits with #") << "#80112233" << 0x80112233u;
}

void TestAppShell::colorFromHex()
{
    QFETCH(QString, hex);
    QFETCH(uint, argb);
    const QColor color = ::colorFromHex(hex);
    QVERIFY(color.isValid());
    QCOMPARE(color.rgba(), argb);
    // The invalid-input check does not depend on the row, so it runs once per row.
    QVERIFY(!::colorFromHex(QStringLiteral("zzzzzz")).isValid());
}

void TestAppShell::scalingFollowsTheWindow()
{
    QWindow window;
    // The expected values fit a 375 x 812 reference size. Width 750 gives a factor of 2 (20
    // becomes 40) and height 812 gives 1, so scaleR takes the smaller factor and scaleSp the
    // width's.
    window.resize(750, 812);
    Scaling scaling(nullptr);
    scaling.setWindow(&window);
    QCOMPARE(scaling.scaleW(20), 40.0);
    QCOMPARE(scaling.scaleH(20), 20.0);
    QCOMPARE(scaling.scaleR(20), 20.0);
    QCOMPARE(scaling.scaleSp(20), 40.0);

    // The spy is attached after setWindow, so it counts only what the resize emits. One resize may
    // emit more than once, hence the >= 1 check.
    QSignalSpy changed(&scaling, &Scaling::metricsChanged);
    window.resize(375, 406);
    QVERIFY(changed.count() >= 1);
    // At 375 x 406 the width factor is 1 and the height factor 0.5, so scaleR gives 20 * 0.5 = 10.
    QCOMPARE(scaling.scaleR(20), 10.0);
    QVERIFY(Scaling::isDesktop());
}

void TestAppShell::toastLastsTwoSecondsAndIsReplaced()
{
    ManualClock clock;
    Toast &toast = *Toast::instance();
    toast.showError(QStringLiteral("第一条"));
    clock.advance(1500);
    // The second toast replaces the first and starts its own 2000 ms at t = 1500. It must still
    // show at 1500 + 1999 and go at 3500.
    toast.showError(QStringLiteral("第二条"));
    QCOMPARE(toast.kind(), Toast::Error);
    QCOMPARE(toast.text(), QStringLiteral("第二条"));
    clock.advance(1999); // the first toast's time has long passed; the second keeps its own 2 s
    QCOMPARE(toast.text(), QStringLiteral("第二条"));
    clock.advance(1);
    QCOMPARE(toast.kind(), Toast::None);

    // Passing true masks the screen for as long as the toast shows; the mask goes with it at 2000
    // ms.
    toast.showMessage(QStringLiteral("请稍候"), true);
    QVERIFY(toast.masked());
    clock.advance(2000);
    QCOMPARE(toast.kind(), Toast::None);
    QVERIFY(!toast.masked());
}

void TestAppShell::dismissLoadingNeverCutsAToastShort()
{
    ManualClock clock;
    Toast &toast = *Toast::instance();
    // With no argument the indicator reads "loading...", masks the screen and has no deadline.
    toast.showLoading();
    QCOMPARE(toast.kind(), Toast::Loading);
    QCOMPARE(toast.text(), QStringLiteral("loading..."));
    QVERIFY(toast.masked());

    // A reply handler shows its message before the screen dismisses the indicator.
    toast.showSuccess(QStringLiteral("微信登录成功"));
    // A toast arriving over the indicator replaces it at once, with no fade. The later
    // dismissLoading must leave the success toast alone for its full 2000 ms.
    QVERIFY(!toast.fading()); // the indicator went without animation
    toast.dismissLoading();
    QCOMPARE(toast.kind(), Toast::Success);
    clock.advance(1999);
    QCOMPARE(toast.kind(), Toast::Success);
    clock.advance(1);
    QCOMPARE(toast.kind(), Toast::None);

    // dismissLoading with nothing shown neither changes the kind nor starts a fade.
    toast.dismissLoading(); // nothing shown: nothing happens
    QCOMPARE(toast.kind(), Toast::None);
    QVERIFY(!toast.fading());
}

void TestAppShell::aToastKeepsItsTimeWhenALoadingFollows()
{
    ManualClock clock;
    Toast &toast = *Toast::instance();
    // "修改成功", then the reload's indicator: the confirmation stays its 2 s, masked.
    toast.showSuccess(QStringLiteral("修改成功"));
    // The indicator requested at t = 40 waits behind the success toast. The screen is masked and
    // isLoading is already true, but the toast still ends at its own 2000 ms (40 + 1959 + 1), and
    // then the indicator shows.
    clock.advance(40);
    toast.showLoading();
    QCOMPARE(toast.kind(), Toast::Success);
    QCOMPARE(toast.text(), QStringLiteral("修改成功"));
    QVERIFY(toast.masked());
    QVERIFY(toast.isLoading());
    clock.advance(1959);
    QCOMPARE(toast.kind(), Toast::Success);
    clock.advance(1);
    QCOMPARE(toast.kind(), Toast::Loading); // the reload is still under way
    QCOMPARE(toast.text(), QStringLiteral("loading..."));
    toast.dismissLoading();
    QCOMPARE(toast.kind(), Toast::None);

    // The reload ends first: the confirmation keeps the rest of its time, unmasked again.
    toast.showSuccess(QStringLiteral("已提交面部修复，请稍候查看"));
    // Here the indicator is dismissed at 500 ms, before the toast ends. The toast keeps its
    // deadline at 2000 ms (500 + 1499 + 1), and the mask lifts with the dismissal.
    toast.showLoading(QStringLiteral("生成中"));
    clock.advance(500);
    toast.dismissLoading();
    QCOMPARE(toast.kind(), Toast::Success);
    QVERIFY(!toast.masked());
    QVERIFY(!toast.isLoading());
    clock.advance(1499);
    QCOMPARE(toast.text(), QStringLiteral("已提交面部修复，请稍候查看"));
    clock.advance(1);
    QCOMPARE(toast.kind(), Toast::None);

    // A toast that comes while the indicator waits replaces the first; the indicator still waits.
    toast.showMessage(QStringLiteral("一"));
    toast.showLoading();
    toast.showError(QStringLiteral("二"));
    QVERIFY(toast.masked());
    clock.advance(2000);
    QCOMPARE(toast.kind(), Toast::Loading);
    toast.dismissLoading();
    QCOMPARE(toast.kind(), Toast::None);
}

void TestAppShell::loadingAndProgressStayUntilDismissed()
{
    ManualClock clock;
    Toast &toast = *Toast::instance();
    // Progress and loading have no deadline: each survives 60 s unchanged. showLoading replaces
    // the progress toast.
    toast.showProgress(0.5, QStringLiteral("下载中"));
    clock.advance(60000);
    QCOMPARE(toast.kind(), Toast::Progress);
    QCOMPARE(toast.progress(), 0.5);
    toast.showLoading();
    clock.advance(60000);
    QCOMPARE(toast.kind(), Toast::Loading);
    toast.dismissLoading();
    QCOMPARE(toast.kind(), Toast::None);
    // Dismissing an indicator that is actually on screen starts a fade. Compare the case above
    // where a toast had already replaced it.
    QVERIFY(toast.fading());
}

void TestAppShell::busDeliversAfterTheCurrentStepInOrder()
{
    EventBus bus;
    QObject listener;
    QStringList heard;
    bus.on(Events::worksChanged, &listener, [&](const QVariant &p) { heard << "works:" + p.toString(); });
    bus.on(Events::framesChanged, &listener, [&](const QVariant &p) { heard << "frames:" + p.toString(); });

    bus.fire(Events::worksChanged, 1);
    bus.fire(Events::framesChanged, 2);
    bus.fire(Events::signedIn); // nobody listens: nothing happens
    bus.fire(Events::worksChanged, 3);
    // fire only queues the event: handlers run once the event loop turns, which QTRY_COMPARE makes
    // happen. Order is kept across different events.
    QVERIFY(heard.isEmpty()); // not during the firing step
    QTRY_COMPARE(heard, (QStringList{"works:1", "frames:2", "works:3"}));

    {
        // A subscription lasts only as long as its context object. Once closedScreen is destroyed
        // its handler must not run, so the list grows to 4, not 5.
        QObject closedScreen;
        bus.on(Events::worksChanged, &closedScreen, [&](const QVariant &) { heard << "closed screen"; });
    }
    bus.fire(Events::worksChanged, 4);
    QTRY_COMPARE(heard.size(), 4);
    QCOMPARE(heard.last(), QStringLiteral("works:4"));
}

void TestAppShell::resetAfterSignOutKeepsCatalogues()
{
    AppModel model(nullptr);
    const QVariantList courses{QVariantMap{{"title", "新手入门"}}};
    model.setUser({{"user_id", 1}});
    model.setWorks({1, 2});
    model.setWorkFrames({3});
    model.setLiveSection({{"live", true}});
    model.setFloatingTip({{"thumb", "x"}});
    model.setCourseVideos(courses);
    model.setTemplateCatalogue({4});
    model.setStyles({5});

    // The spies are attached after the setup, so they count only the reset's emissions, one each.
    QSignalSpy userChanged(&model, &AppModel::userChanged);
    QSignalSpy worksChanged(&model, &AppModel::worksChanged);
    model.resetAfterSignOut();
    QCOMPARE(userChanged.count(), 1);
    QCOMPARE(worksChanged.count(), 1);
    QVERIFY(model.user().isEmpty());
    QVERIFY(model.works().isEmpty());
    QVERIFY(model.workFrames().isEmpty());
    QVERIFY(model.liveSection().isEmpty());
    QVERIFY(model.floatingTip().isEmpty());
    // The catalogues (course videos, templates, styles) survive sign-out. User-specific data is
    // cleared.
    QCOMPARE(model.courseVideos(), courses);
    QCOMPARE(model.templateCatalogue(), QVariantList{4});
    QCOMPARE(model.styles(), QVariantList{5});
}

QTEST_MAIN(TestAppShell)
#include "tst_appshell.moc"
