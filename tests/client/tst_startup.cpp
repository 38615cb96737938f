/*
 * Runs the built client as a separate process and checks what it does before any window appears.
 * One test points the media library variable at a path that does not exist. It expects a nonzero
 * exit and an explanation framed by two rules of 80 dashes on standard error. The other passes
 * version or help options with no display available, and expects exit code 0 with the answer on
 * standard output. Both tests put the preference file in a fresh temporary directory and then
 * check that the file was never created, which shows start-up stopped before the preference store
 * was opened.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void missingMediaLibraryStopsBeforeAnyWindow();
    void versionAndHelpAnswerOnTheConsole_data();
    void versionAndHelpAnswerOnTheConsole();
};

void TestStartup::missingMediaLibraryStopsBeforeAnyWindow()
{
    QTemporaryDir dir;
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The path is under a subdirectory that the fresh temporary directory never contains, so
    // loading the library must fail.
    env.insert(QStringLiteral("QIRVO_MPV_LIBRARY"), dir.filePath(QStringLiteral("missing/libmpv.so.2")));
    env.insert(QStringLiteral("QIRVO_PREFERENCES_FILE"), dir.filePath(QStringLiteral("preferences.ini")));
    // The offscreen platform keeps the run independent of any display, so a failure here comes
    // from the missing library alone.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(QIRVO_CLIENT_BINARY), {});
    // Thirty seconds is the limit, so a client that stayed running, for example with a window
    // open, fails here.
    QVERIFY(client.waitForFinished(30000));

    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    // A normal exit with a nonzero code means the client ended on its own rather than by a crash,
    // and reported failure.
    QVERIFY(client.exitCode() != 0);
    const QStringList lines = QString::fromUtf8(client.readAllStandardError()).split(QLatin1Char('\n'));
    const QString rule(80, QLatin1Char('-'));
    // The explanation is the text between the first and the last line that is exactly 80 dashes.
    // close > open + 1 requires at least one line between the two rules. On failure, all of
    // standard error is printed.
    const qsizetype open = lines.indexOf(rule);
    const qsizetype close = lines.lastIndexOf(rule);
    QVERIFY2(open >= 0 && close > open + 1, qPrintable(lines.join('\n')));
    const QString explanation = lines.mid(open + 1, close - open - 1).join('\n');
    QVERIFY(explanation.contains(QLatin1String("required media dependencies are missing")));
    QVERIFY(explanation.contains(QLatin1String("libmpv")));
    // Nothing was started: the preference store was never opened.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("preferences.ini"))));
}

void TestStartup::versionAndHelpAnswerOnTheConsole_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected"); // a line of the answer
    // Only a prefix of the version is checked, so any 1.x version passes.
    QTest::newRow("--version") << QStringList{"--version"} << "qirvo 1.";
    QTest::newRow("-v") << QStringList{"-v"} << "qirvo 1.";
    // The help answer is recognised by its own mention of the --version option.
    QTest::newRow("--help") << QStringList{"--help"} << "--version";
    // -platform offscreen is an option that Qt consumes, and -h after it must still be found and
    // answered.
    QTest::newRow("help after a Qt option") << QStringList{"-platform", "offscreen", "-h"} << "--help";
}

// Answered before any window or display: no platform is needed at all.
void TestStartup::versionAndHelpAnswerOnTheConsole()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both display variables are removed while xcb is forced, so any attempt to reach a display
    // would fail. An exit code of 0 therefore shows the answer came before a display was needed.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QIRVO_PREFERENCES_FILE"), dir.filePath(QStringLiteral("preferences.ini")));
    client.setProcessEnvironment(env);
    client.start(QStringLiteral(QIRVO_CLIENT_BINARY), arguments);
    QVERIFY(client.waitForFinished(30000));
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    QCOMPARE(client.exitCode(), 0);
    const QString answer = QString::fromUtf8(client.readAllStandardOutput());
    QVERIFY2(answer.contains(expected), qPrintable(answer));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("preferences.ini"))));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
