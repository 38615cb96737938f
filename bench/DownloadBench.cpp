// Saving a large video: a 200 MB file served by the stand-in service, fetched by the client's
// download (streamed into a temporary file, renamed when complete) and by curl on the same URL.
// Prints the throughput of each (median of three runs, alternating), their ratio, and how much
// the client's resident memory grew while downloading.
#include "FileDownload.h"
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

namespace {

constexpr qint64 fileBytes = 200LL * 1024 * 1024;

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

struct Run
{
    double seconds = 0;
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
    if (!download.start(url, target))
        return run;
    loop.exec();
    run.seconds = clock.nsecsElapsed() / 1e9;
    peak = std::max(peak, residentMegabytes());
    run.memoryGrowth = peak - before;
    run.ok = run.ok && QFileInfo(target).size() == fileBytes;
    return run;
}

Run curlRun(const QString &url, const QString &target)
{
    QFile::remove(target);
    Run run;
    QProcess curl;
    QElapsedTimer clock;
    clock.start();
    curl.start(QStringLiteral("curl"),
        {QStringLiteral("-s"), QStringLiteral("-f"), QStringLiteral("-o"), target, url});
    run.ok = curl.waitForFinished(300000) && curl.exitCode() == 0;
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.ok = run.ok && QFileInfo(target).size() == fileBytes;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ServerLauncher server;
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
    QTemporaryDir out;
    QDir().mkpath(out.filePath(QStringLiteral("video/2026-12-15")));
    const QString target = out.filePath(QStringLiteral("video/2026-12-15/large.mp4"));

    // A first fetch warms the service (it reads the file into memory) and the page cache.
    curlRun(url, target);
    QList<double> client, reference, growth;
    for (int i = 0; i < 3; ++i) {
        const Run c = clientRun(url, target);
        const Run r = curlRun(url, target);
        if (!c.ok || !r.ok) {
            std::fprintf(stderr, "bench_download: a download failed (client %d, curl %d)\n", c.ok, r.ok);
            return 1;
        }
        client << c.seconds;
        reference << r.seconds;
        growth << c.memoryGrowth;
        std::printf("run %d: client %.2f s, curl %.2f s, client memory +%.1f MB\n", i + 1, c.seconds,
            r.seconds, c.memoryGrowth);
    }
    const double mb = fileBytes / (1024.0 * 1024.0);
    const double clientRate = mb / median(client);
    const double curlRate = mb / median(reference);
    std::printf("downloadToFile %.0f MB/s, curl %.0f MB/s, throughput ratio %.2f (target >= 0.9)\n",
        clientRate, curlRate, clientRate / curlRate);
    std::printf("client memory growth, largest of three: %.1f MB (target < 20)\n",
        *std::max_element(growth.cbegin(), growth.cend()));
    return 0;
}
