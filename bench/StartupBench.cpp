// Start-up of the client against a bare Qt Quick window of the same size showing text in the
// same fonts: the time from starting the process to its first frame, and its resident memory
// one second after that frame. Each is the median of a few runs; the ratios go to stdout.
//
//     qirvo-startup-bench [--runs 3]        (QT_QPA_PLATFORM chooses the platform as usual)
//
// The first frame is seen the same way in both programs: in the scene graph's own timing log
// (qt.scenegraph.time.renderloop), which every render loop writes once a frame is out. Memory
// is read from /proc, so this runs on Linux.

#include "WindowProcess.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>

using WindowProcess::median;

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Start-up of qirvo against a bare Qt Quick window"));
    parser.addHelpOption();
    parser.addOption({"runs", "Runs of each program (the median counts).", "n", "3"});
    parser.addOption({"bare", "Be the bare window (started by the benchmark itself)."});
    parser.process(app);
    if (parser.isSet("bare"))
        return WindowProcess::runBare();

    QTemporaryDir home;
    QProcessEnvironment environment = WindowProcess::frameLogging(QProcessEnvironment::systemEnvironment());
    // A first start: no stored session, nothing in the user's own folders touched.
    environment.insert(
        QStringLiteral("QIRVO_PREFERENCES_FILE"), home.filePath(QStringLiteral("preferences.ini")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));

    const int runs = qBound(1, parser.value("runs").toInt(), 20);
    QList<double> clientMs, clientMb, bareMs, bareMb;
    for (int run = 0; run < runs; ++run) {
        const auto bare = WindowProcess::measure(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--bare")}, environment, WindowProcess::frameRendered);
        const auto client = WindowProcess::measure(
            QStringLiteral(QIRVO_CLIENT_BINARY), {}, environment, WindowProcess::frameRendered);
        if (bare.readyMs < 0 || client.readyMs < 0)
            return 1;
        bareMs << bare.readyMs;
        bareMb << bare.residentMb;
        clientMs << client.readyMs;
        clientMb << client.residentMb;
    }
    const QString platform = QGuiApplication::platformName();
    std::printf("start-up to first frame (%s), qirvo / bare window: ratio %.2f (%.0f ms / %.0f ms)\n",
        qPrintable(platform), median(clientMs) / median(bareMs), median(clientMs), median(bareMs));
    std::printf("resident memory after start (%s), qirvo / bare window: ratio %.2f (%.0f MB / %.0f MB)\n",
        qPrintable(platform), median(clientMb) / median(bareMb), median(clientMb), median(bareMb));
    return 0;
}
