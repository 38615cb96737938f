/*
 * Turns the command line into ServerOptions, checking each value and returning 2 with a one-line
 * message at the first bad one, then starts the server and runs it on the main thread. A second
 * thread blocks on StopSignals and, once a stop is requested, calls stop every 50 ms until the
 * main thread marks the run finished. The ClientWatch callback and a signal both end in
 * requestStop, so both take that same path. A failed start returns 1 and a normal stop returns 0.
 */
#include "ClientWatch.h"
#include "QirvoServer.h"
#include "StopSignals.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

// Accepts only a number from 0 to 86400 inclusive and writes *seconds only on success, so "2.5"
// yields 2.5 while "-1", "90000" or "abc" return false and leave the target as it was.
bool parseSeconds(const QString &text, double *seconds)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || value < 0 || value > 86400)
        return false;
    *seconds = value;
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    // Pictures are painted with fonts, which need a GUI application but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen when the application object is built, so the variable above
    // must be set first; a platform already chosen in the environment is left alone.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qirvo-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Qirvo stand-in service"));
    parser.addHelpOption();
    // Options given a default value return it from value() when absent; those without one (data,
    // approve-after, workers, parent-pid, owner-key-file, max-connections) are only read after
    // isSet.
    const QCommandLineOption portOption(QStringLiteral("port"),
        QStringLiteral("TCP port (0 picks a free one)."), QStringLiteral("port"), QStringLiteral("8787"));
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
        QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption dataOption(
        QStringLiteral("data"), QStringLiteral("Data folder (database and media)."), QStringLiteral("dir"));
    const QCommandLineOption approveOption(QStringLiteral("approve-after"),
        QStringLiteral("Approve every QR sign-in this many seconds after it starts."),
        QStringLiteral("seconds"));
    const QCommandLineOption holdOption(QStringLiteral("poll-hold"),
        QStringLiteral("Longest wait of one QR status poll, in seconds (default 25)."),
        QStringLiteral("seconds"), QStringLiteral("25"));
    const QCommandLineOption lifetimeOption(QStringLiteral("qr-lifetime"),
        QStringLiteral("How long a QR code stays valid, in seconds (default 300)."),
        QStringLiteral("seconds"), QStringLiteral("300"));
    const QCommandLineOption workersOption(QStringLiteral("workers"),
        QStringLiteral("Works made at once (default: the number of processor cores)."), QStringLiteral("n"));
    const QCommandLineOption scaleOption(QStringLiteral("media-scale"),
        QStringLiteral(
            "Scale of the pictures and videos of works, 0.1 to 1 (default 1; smaller for quick runs)."),
        QStringLiteral("factor"), QStringLiteral("1"));
    const QCommandLineOption queuedOption(QStringLiteral("max-queued-works"),
        QStringLiteral("Works one user may have waiting or being made (default %1).")
            .arg(WorkLimits::kMaxQueuedWorks),
        QStringLiteral("n"), QString::number(WorkLimits::kMaxQueuedWorks));
    const QCommandLineOption parentOption(QStringLiteral("parent-pid"),
        QStringLiteral("Stop when the process with this id ends (a program that started the service)."),
        QStringLiteral("pid"));
    const QCommandLineOption ownerOption(QStringLiteral("owner-key-file"),
        QStringLiteral("Answer only requests that carry the key in this file (made when missing, "
                       "readable by this user alone): the service of the user who started it."),
        QStringLiteral("file"));
    const QCommandLineOption connectionsOption(QStringLiteral("max-connections"),
        QStringLiteral("Connections served at once; more are answered 503 (default: as many as the "
                       "open-file limit allows)."),
        QStringLiteral("n"));
    parser.addOptions({portOption, listenOption, dataOption, approveOption, holdOption, lifetimeOption,
        workersOption, scaleOption, queuedOption, parentOption, ownerOption, connectionsOption});
    // On --help or an unknown option Qt prints a message and ends the process here.
    parser.process(app);

    ServerOptions options;
    bool portOk = false;
    options.port = parser.value(portOption).toInt(&portOk);
    if (!portOk || options.port < 0 || options.port > 65535) {
        std::fprintf(stderr, "qirvo-server: --port must be a number from 0 to 65535\n");
        return 2;
    }
    options.listen = parser.value(listenOption);
    // A relative --data path resolves against the current directory; without --data the per-user
    // location depends on the application name set above, so that call must come first.
    options.dataDir = parser.isSet(dataOption)
        ? QDir(parser.value(dataOption)).absolutePath()
        : QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    double seconds = 0;
    if (parser.isSet(approveOption)) {
        if (!parseSeconds(parser.value(approveOption), &seconds)) {
            std::fprintf(stderr, "qirvo-server: --approve-after must be a number of seconds\n");
            return 2;
        }
        options.approveAfterSeconds = seconds;
    }
    // The checks short-circuit left to right, and they are tighter than parseSeconds alone:
    // poll-hold must also be at most 55 and qr-lifetime at least 1. For example --poll-hold 60 or
    // --qr-lifetime 0.5 both fail with the shared message.
    if (!parseSeconds(parser.value(holdOption), &options.pollHoldSeconds) || options.pollHoldSeconds > 55
        || !parseSeconds(parser.value(lifetimeOption), &options.qrLifetimeSeconds)
        || options.qrLifetimeSeconds < 1) {
        std::fprintf(
            stderr, "qirvo-server: --poll-hold must be 0 to 55 seconds, --qr-lifetime at least 1 second\n");
        return 2;
    }

    // When unset, workers keeps the value ServerOptions starts with.
    if (parser.isSet(workersOption)) {
        bool ok = false;
        options.workers = parser.value(workersOption).toInt(&ok);
        if (!ok || options.workers < 1 || options.workers > 64) {
            std::fprintf(stderr, "qirvo-server: --workers must be a number from 1 to 64\n");
            return 2;
        }
    }
    bool queuedOk = false;
    options.maxQueuedWorks = parser.value(queuedOption).toInt(&queuedOk);
    if (!queuedOk || options.maxQueuedWorks < 1 || options.maxQueuedWorks > 100000) {
        std::fprintf(stderr, "qirvo-server: --max-queued-works must be a number from 1 to 100000\n");
        return 2;
    }
    // Only a lower bound is checked here.
    if (parser.isSet(connectionsOption)) {
        bool ok = false;
        options.maxConnections = parser.value(connectionsOption).toInt(&ok);
        if (!ok || options.maxConnections < 1) {
            std::fprintf(stderr, "qirvo-server: --max-connections must be a number from 1\n");
            return 2;
        }
    }
    bool scaleOk = false;
    // A scale of 0.05 or 1.5 is refused, while 0.1 and 1 are accepted.
    options.mediaScale = parser.value(scaleOption).toDouble(&scaleOk);
    if (!scaleOk || options.mediaScale < 0.1 || options.mediaScale > 1) {
        std::fprintf(stderr, "qirvo-server: --media-scale must be a number from 0.1 to 1\n");
        return 2;
    }

#ifdef SIGXFSZ
    // Past a file size limit a write fails, and every write is checked; the default action
    // would end the service instead. (The encoders it starts inherit this.)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // The console may be a pipe to a program that has gone (a client that started the service
    // and crashed): a write there fails instead of ending the service in the middle of its stop.
    std::signal(SIGPIPE, SIG_IGN);
#endif

    if (parser.isSet(ownerOption))
        options.ownerKeyFile = QDir(parser.value(ownerOption)).absolutePath();

    StopSignals stopSignals;
    // After the stop signals are blocked: its threads inherit that.
    ClientWatch clients([&stopSignals] { stopSignals.requestStop(); });
    // A pid that is not a number and one that add refuses both end startup; the printed reason
    // comes from ClientWatch only when the number parsed.
    if (parser.isSet(parentOption)) {
        bool ok = false;
        const qint64 parentPid = parser.value(parentOption).toLongLong(&ok);
        QString watchError;
        if (!ok || !clients.add(parentPid, &watchError)) {
            std::fprintf(stderr, "qirvo-server: --parent-pid: %s\n",
                ok ? qPrintable(watchError) : "must be a process id");
            return 2;
        }
    }
    // A service that stops with its clients keeps running for every client that shares it; one
    // started on its own runs until it is stopped anyway.
    options.attachClient
        = [&clients](qint64 pid, QString *error) { return !clients.isWatching() || clients.add(pid, error); };
    // Declared after clients and stopSignals, the server is destroyed before them, so the
    // references captured by attachClient and by the watch callback stay valid as long as it
    // exists.
    QirvoServer server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "qirvo-server: %s\n", qPrintable(error));
        return 1;
    }
    // Atomic because the signal thread reads it while the main thread writes it.
    std::atomic<bool> finished{false};
    std::thread signalWaiter([&server, &finished, &stopSignals] {
        // When waitForStop returns false the thread leaves without calling stop; cancelWait below
        // is how the main thread releases it.
        if (!stopSignals.waitForStop())
            return;
        // A signal can come before the accept loop has started, when stopping has no effect yet.
        while (!finished) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // stdout is fully buffered when it is a pipe, so the flush lets a reading program see these
    // lines before run blocks.
    std::fprintf(stdout, "qirvo-server listening on %s\n", qPrintable(server.url()));
    std::fprintf(stdout, "data folder: %s\n", qPrintable(options.dataDir));
    std::fflush(stdout);
    // Blocks until the server stops.
    server.run();
    // Set before cancelWait so a waiter already in its stop loop exits; cancelWait releases one
    // still blocked. join must finish before server and stopSignals leave scope, because the
    // thread holds references to them.
    finished = true;
    stopSignals.cancelWait();
    signalWaiter.join();
    std::fprintf(stdout, "qirvo-server stopped\n");
    return 0;
}
