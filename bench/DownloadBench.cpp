// Saving a large video: a 200 MB file served by the stand-in service, fetched by the client's
// download (Qt's network access on the save's own thread, streamed into a part file, renamed
// when complete) and by curl from the same server, URL and page-cached file, into the same
// target. Each run fetches with both, in turns of order; curl's time is its own transfer time,
// without its process start-up, as the client's is without the program's. Prints the median of
// the runs' throughput ratios, how much the client's resident memory grew while downloading,
// and, for a save cut off halfway and then continued, how many bytes the continuation read from
// the network.
//
//     bench_download [--runs N]
#include "FileDownload.h"
#include "FileDownloadPart.h"
#include "OwnerKey.h"
#include "ProcessMemory.h"
#include "ServerLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <sys/resource.h>

namespace {

constexpr qint64 fileBytes = 200LL * 1024 * 1024;
// The owner's key as curl sends it.
QString ownerHeader;

// Resident memory of this process, in MB.
double residentMegabytes()
{
    return processMegabytes(QCoreApplication::applicationPid(), QStringLiteral("VmRSS"));
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Processor time (user and system) of this process, or of its finished children.
double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Run
{
    double seconds = 0;
    double cpu = 0;
    double memoryGrowth = 0;
    bool ok = false;
};

Run clientRun(const QString &url, const QString &target)
{
    QFile::remove(target);
    Run run;
    FileDownload download;
    const double before = residentMegabytes();
    double peak = before;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&peak] { peak = std::max(peak, residentMegabytes()); });
    sampler.start(20);
    QEventLoop loop;
    QObject::connect(&download, &FileDownload::finished, &loop, [&](bool ok) {
        run.ok = ok;
        loop.quit();
    });
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    if (!download.start(url, target))
        return run;
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.cpu = cpuSeconds(RUSAGE_SELF) - cpuBefore;
    peak = std::max(peak, residentMegabytes());
    run.memoryGrowth = peak - before;
    run.ok = run.ok && QFileInfo(target).size() == fileBytes;
    return run;
}

// Bytes this process has read through read() and its kin, sockets included (Linux).
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// A save cut off once it passed half the file (the program closed), then continued: the part's
// size at the cut, and the bytes the continuation read.
struct Resumed
{
    qint64 part = 0;
    qint64 read = 0;
    bool ok = false;
};

Resumed resumedRun(const QString &url, const QString &target)
{
    QFile::remove(target);
    FileDownloadPart::remove(target);
    Resumed resumed;
    {
        FileDownload cut;
        QEventLoop loop;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &loop, [&loop, &target] {
            if (QFileInfo(FileDownloadPart::partPath(target)).size() >= fileBytes / 2)
                loop.quit();
        });
        watch.start(1);
        QObject::connect(&cut, &FileDownload::finished, &loop, &QEventLoop::quit);
        if (!cut.start(url, target))
            return resumed;
        loop.exec();
    }
    resumed.part = QFileInfo(FileDownloadPart::partPath(target)).size();
    FileDownload rest;
    QEventLoop loop;
    QObject::connect(&rest, &FileDownload::finished, &loop, [&](bool ok) {
        resumed.ok = ok;
        loop.quit();
    });
    const qint64 before = bytesRead();
    if (!rest.start(url, target))
        return resumed;
    loop.exec();
    resumed.read = bytesRead() - before;
    resumed.ok
        = resumed.ok && resumed.part > 0 && resumed.part < fileBytes && QFileInfo(target).size() == fileBytes;
    return resumed;
}

Run curlRun(const QString &url, const QString &target)
{
    QFile::remove(target);
    Run run;
    QProcess curl;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-H"), ownerHeader, QStringLiteral("-o"),
            target, QStringLiteral("-w"), QStringLiteral("%{time_total}"), url});
    const bool exited = curl.waitForFinished(300000) && curl.exitCode() == 0;
    run.seconds = curl.readAllStandardOutput().trimmed().toDouble();
    run.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    run.ok = exited && run.seconds > 0 && QFileInfo(target).size() == fileBytes;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    const qsizetype runsAt = args.indexOf(QStringLiteral("--runs"));
    if (runsAt > 0 && runsAt + 1 < args.size())
        runs = std::max(1, args.at(runsAt + 1).toInt());
    // As the client talks to the service it started: every request carries the owner's key.
    ServerLauncher server({}, ServerLauncher::Answers::Owner);
    if (!server.start()) {
        std::fprintf(stderr, "bench_download: %s\n", qPrintable(server.errorString()));
        return 1;
    }
    // The service serves the finished videos in its media folder as they are; a 200 MB one put
    // there stands for a long video.
    const QString mediaDir = server.dataDir() + QStringLiteral("/media/work");
    QDir().mkpath(mediaDir);
    {
        QFile big(mediaDir + QStringLiteral("/large.mp4"));
        if (!big.open(QIODevice::WriteOnly))
            return 1;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(12);
        for (qint64 written = 0; written < fileBytes; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            big.write(block);
        }
    }
    const QString url = server.address(QStringLiteral("/media/work/large.mp4"));
    OwnerKey::use(server.url(), server.ownerKey());
    ownerHeader = QString::fromLatin1(OwnerKey::headerName) + QStringLiteral(": ")
        + QString::fromLatin1(server.ownerKey());
    QTemporaryDir out;
    QDir().mkpath(out.filePath(QStringLiteral("video/2026-12-15")));
    const QString target = out.filePath(QStringLiteral("video/2026-12-15/large.mp4"));

    // A first fetch with each warms the service (it reads the file into memory), the page cache
    // and the client's network manager, which in the program has served the service's requests
    // before any download.
    const Run warmClient = clientRun(url, target);
    const Run warmCurl = curlRun(url, target);
    if (!warmClient.ok || !warmCurl.ok) {
        std::fprintf(
            stderr, "bench_download: a download failed (client %d, curl %d)\n", warmClient.ok, warmCurl.ok);
        return 1;
    }
    std::fprintf(stderr, "warm-up: client %.3f s (memory +%.1f MB), curl %.3f s\n", warmClient.seconds,
        warmClient.memoryGrowth, warmCurl.seconds);

    // The first download of a process shows its memory best: later ones reuse what the first freed.
    QList<double> client, reference, ratios, growth{warmClient.memoryGrowth};
    for (int i = 0; i < runs; ++i) {
        // Who goes first alternates, so neither always finds the other's leftovers.
        const bool clientFirst = i % 2 == 0;
        Run c, r;
        if (clientFirst) {
            c = clientRun(url, target);
            r = curlRun(url, target);
        } else {
            r = curlRun(url, target);
            c = clientRun(url, target);
        }
        if (!c.ok || !r.ok) {
            std::fprintf(stderr, "bench_download: a download failed (client %d, curl %d)\n", c.ok, r.ok);
            return 1;
        }
        client << c.seconds;
        reference << r.seconds;
        ratios << r.seconds / c.seconds;
        growth << c.memoryGrowth;
        std::fprintf(stderr,
            "run %d (%s first): client %.3f s (processor %.3f s), curl %.3f s (processor %.3f s), "
            "ratio %.2f, client memory +%.1f MB\n",
            i + 1, clientFirst ? "client" : "curl", c.seconds, c.cpu, r.seconds, r.cpu, ratios.last(),
            c.memoryGrowth);
    }
    const double mb = fileBytes / (1024.0 * 1024.0);
    std::printf("downloadToFile %.0f MB/s, curl %.0f MB/s (medians), throughput ratio %.2f, median of %d "
                "(target >= 0.95)\n",
        mb / median(client), mb / median(reference), median(ratios), runs);
    std::printf("client memory growth while downloading, largest of %d: %.1f MB (target < 20)\n", runs + 1,
        *std::max_element(growth.cbegin(), growth.cend()));

    const Resumed resumed = resumedRun(url, target);
    if (!resumed.ok) {
        std::fprintf(stderr, "bench_download: the continued save failed\n");
        return 1;
    }
    std::printf(
        "a save cut at %.1f MB of %.0f continued with %.1f MB read from the network (the rest: %.1f MB)\n",
        resumed.part / 1048576.0, mb, resumed.read / 1048576.0, (fileBytes - resumed.part) / 1048576.0);
    return 0;
}
