/*
 * Shows the start-up failure window inside the test process and acts as the user through a 20 ms
 * timer. The timer starts before showStartupFailureWindow is called and stops after it returns, so
 * its callback runs while that call is in progress. The callback looks for an exposed Quick window
 * with items named explanation and quitButton, records the text and whether the button is visible,
 * and clicks the button's centre. After more than 500 ticks it closes every top-level window
 * instead, and the final check on looks turns that way out into a failure.
 */
#include "StartupFailure.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>

// The window that says why the program cannot start: it shows the whole explanation and
// stays until the user closes it.
class TestStartupFailure : public QObject
{
    Q_OBJECT

private slots:
    void theWindowShowsTheExplanationUntilClosed();
};

void TestStartupFailure::theWindowShowsTheExplanationUntilClosed()
{
    const QString text = QStringLiteral("Qirvo cannot start: required media dependencies are missing.\n"
                                        "libmpv could not be loaded (libmpv.so.2: not found).");
    QString shown;
    bool quitVisible = false;
    int looks = 0;
    QTimer hands;
    hands.setInterval(20);
    connect(&hands, &QTimer::timeout, this, [&] {
        ++looks;
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || !quick->isExposed())
                continue;
            auto *explanation = quick->findChild<QQuickItem *>(QStringLiteral("explanation"));
            auto *quit = quick->findChild<QQuickItem *>(QStringLiteral("quitButton"));
            // A width of zero means the button has not been laid out yet, so a click at its centre
            // would miss; the next tick tries again.
            if (!explanation || !quit || quit->width() <= 0)
                continue;
            shown = explanation->property("text").toString();
            quitVisible = quit->isVisible();
            // mapToScene turns the button's local centre into window coordinates, which is what
            // mouseClick expects.
            const QPointF centre = quit->mapToScene(QPointF(quit->width() / 2, quit->height() / 2));
            QTest::mouseClick(quick, Qt::LeftButton, {}, centre.toPoint());
            // Returning after the first matching window makes each tick click at most once.
            return;
        }
        // A window that never came up must not hold the test.
        if (looks > 500) {
            for (QWindow *window : QGuiApplication::topLevelWindows())
                window->close();
        }
    });
    hands.start();
    showStartupFailureWindow(text);
    hands.stop();
    QCOMPARE(shown, text);
    QVERIFY(quitVisible);
    QVERIFY(looks <= 500);
}

QTEST_MAIN(TestStartupFailure)
#include "tst_startupfailure.moc"
