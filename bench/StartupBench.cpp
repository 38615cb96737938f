// Start-up of the client against a bare Qt Quick window of the same size showing text in the
// same fonts: the time from starting the process to its first frame, and its resident memory
// one second after that frame. Each is the median of a few runs; the ratios go to stdout, each
// with its target.
//
// The client starts as it does for a user of the default build: it starts the local service
// beside it (its data folder made by an unmeasured first start) and loads libmpv before its
// window. A third program, the bare window loading libmpv first, shows how much of the ratio
// that load alone accounts for.
//
//     qirvo-startup-bench [--runs 3] [--client PROGRAM]   (QT_QPA_PLATFORM chooses the platform)
//
// --client measures another build of the client (an earlier one, to compare), with the same
// local service.
//
// The first frame is seen the same way in both programs: in the scene graph's own timing log
// (qt.scenegraph.time.renderloop), which every render loop writes once a frame is out. Memory
// is read from /proc, so this runs on Linux.

#include "WindowProcess.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLibrary>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using WindowProcess::median;

WindowProcess::Sample measure(
    const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    return WindowProcess::measure(program, arguments, environment, WindowProcess::frameRendered);
}

int runBare(bool withMpv)
{
    QLibrary mpv;
    if (withMpv) {
        mpv.setFileNameAndVersion(QStringLiteral("mpv"), 2);
        // Loaded the way the client loads it (MpvLibrary).
        mpv.setLoadHints(QLibrary::DeepBindHint);
        if (!mpv.load()) {
            std::fprintf(stderr, "%s\n", qPrintable(mpv.errorString()));
            return 1;
        }
    }
    return WindowProcess::runBare();
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Start-up of qirvo against a bare Qt Quick window"));
    parser.addHelpOption();
    parser.addOption({"runs", "Runs of each program (the median counts).", "n", "3"});
    parser.addOption(
        {"client", "The client program to measure.", "program", QStringLiteral(QIRVO_CLIENT_BINARY)});
    parser.addOption({"bare", "Be the bare window (started by the benchmark itself)."});
    parser.addOption({"bare-mpv", "Be the bare window that loads libmpv first (started by the benchmark)."});
    parser.process(app);
    if (parser.isSet("bare") || parser.isSet("bare-mpv"))
        return runBare(parser.isSet("bare-mpv"));

    QTemporaryDir home;
    QProcessEnvironment environment = WindowProcess::frameLogging(QProcessEnvironment::systemEnvironment());
    // A first start: no stored session, nothing in the user's own folders touched.
    environment.insert(
        QStringLiteral("QIRVO_PREFERENCES_FILE"), home.filePath(QStringLiteral("preferences.ini")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // The service the client starts when nothing answers at its address, as installed beside it.
    environment.insert(QStringLiteral("QIRVO_SERVER_PROGRAM"), QStringLiteral(QIRVO_SERVER_BINARY));

    const int runs = qBound(1, parser.value("runs").toInt(), 20);
    const QString self = QCoreApplication::applicationFilePath();
    const QString client = parser.value("client");
    // Unmeasured: the service's first start makes its database, and the files come into the cache.
    if (measure(client, {}, environment).readyMs < 0
        || measure(self, {QStringLiteral("--bare-mpv")}, environment).readyMs < 0)
        return 1;
    QList<double> clientMs, clientMb, bareMs, bareMb, mpvMs, mpvMb;
    for (int run = 0; run < runs; ++run) {
        const auto bare = measure(self, {QStringLiteral("--bare")}, environment);
        const auto withMpv = measure(self, {QStringLiteral("--bare-mpv")}, environment);
        const auto qirvo = measure(client, {}, environment);
        if (bare.readyMs < 0 || withMpv.readyMs < 0 || qirvo.readyMs < 0)
            return 1;
        bareMs << bare.readyMs;
        bareMb << bare.residentMb;
        mpvMs << withMpv.readyMs;
        mpvMb << withMpv.residentMb;
        clientMs << qirvo.readyMs;
        clientMb << qirvo.residentMb;
    }
    const QByteArray platform = QGuiApplication::platformName().toLocal8Bit();
    std::printf(
        "start-up to first frame (%s), qirvo / bare window: ratio %.2f, target <= 1.50 (%.0f ms / %.0f ms)\n",
        platform.constData(), median(clientMs) / median(bareMs), median(clientMs), median(bareMs));
    std::printf(
        "resident memory 1 s after the first frame (%s), qirvo / bare window: ratio %.2f, target <= 1.50 "
        "(%.0f MB / %.0f MB)\n",
        platform.constData(), median(clientMb) / median(bareMb), median(clientMb), median(bareMb));
    std::fprintf(stderr,
        "  (%s) the bare window loading libmpv first: %.0f ms, %.0f MB, so libmpv alone gives ratios of %.2f "
        "and %.2f\n",
        platform.constData(), median(mpvMs), median(mpvMb), median(mpvMs) / median(bareMs),
        median(mpvMb) / median(bareMb));
    return 0;
}
