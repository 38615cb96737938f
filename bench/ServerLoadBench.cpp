// The stand-in service under load: 200 clients ask for a cheap page and a signed-in record as
// fast as they can, first alone (the baseline), then while 50 QR long polls, 40 clients that
// send their request a line at a time and 20 clients that read a 100 MB video at 40 KB/s are
// held. Prints requests per second, p50 and p99 of each endpoint in both runs, their ratio, the
// accept-queue overflows and the service's peak memory.
#include "LoopbackLoad.h"
#include "LoopbackSocket.h"
#include "ProcessMemory.h"
#include "ServerLauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using LoopbackLoad::Figures;

constexpr int kClients = 200;
constexpr int kLongPolls = 50;
constexpr int kSlowSenders = 40;
constexpr int kSlowReaders = 20;
constexpr qint64 kBigFile = 100 * 1024 * 1024;
constexpr auto kRun = std::chrono::seconds(10);

// TcpExt ListenOverflows of this machine: connections dropped because an accept queue was full.
long long listenOverflows()
{
    QFile netstat(QStringLiteral("/proc/net/netstat"));
    if (!netstat.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = netstat.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith("TcpExt:"))
            continue;
        const QList<QByteArray> names = lines.at(i).simplified().split(' ');
        const QList<QByteArray> values = lines.at(i + 1).simplified().split(' ');
        const qsizetype at = names.indexOf("ListenOverflows");
        return at >= 0 && at < values.size() ? values.at(at).toLongLong() : -1;
    }
    return -1;
}

// The cheap page and the signed-in record, measured apart.
struct Run
{
    Figures page;
    Figures user;
};

// kClients threads, each with its own kept-alive connection, alternating the two requests.
Run load(int port, const std::string &token)
{
    const auto figures = LoopbackLoad::crowd(port, kClients,
        {{"/api/userAgreement", {}, {}}, {"/api/user", "{}", token}}, kRun, LoopbackLoad::answered);
    return Run{figures.at(0), figures.at(1)};
}

void print(const char *name, const Run &run)
{
    for (const auto &[endpoint, f] :
        {std::pair{"GET /api/userAgreement", run.page}, {"POST /api/user", run.user}})
        std::printf("%-34s %-22s %7.0f req/s   p50 %7.2f ms   p99 %7.2f ms   worst %8.2f ms   failed %lld\n",
            name, endpoint, f.perSecond, f.p50, f.p99, f.worst, f.failures);
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_server_load: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ServerLauncher server;
    // The video the slow readers read: a tutorial that is then already made.
    {
        QDir(server.dataDir()).mkpath(QStringLiteral("media/course"));
        QFile big(server.dataDir() + QStringLiteral("/media/course/1.mp4"));
        if (!big.open(QIODevice::WriteOnly))
            return fail("cannot write the 100 MB video");
        const QByteArray block(1024 * 1024, 'v');
        for (qint64 at = 0; at < kBigFile; at += block.size())
            big.write(block);
    }
    const int port = server.start() ? server.url().port() : 0;
    if (port <= 0)
        return fail("the service did not start");

    httplib::Client setup("127.0.0.1", port);
    const std::string token = LoopbackLoad::guestToken(port, "bench");
    if (token.empty())
        return fail("no session");

    std::printf("qirvo-server under load: %d clients for %lld s, each kept alive, alternating GET "
                "/api/userAgreement and POST /api/user\n",
        kClients, static_cast<long long>(kRun.count()));
    const long long overflowsBefore = listenOverflows();
    const Run alone = load(port, token);
    print("alone", alone);

    // The hostile ones: long polls that are held until their code changes, and clients that
    // send one header line every 4 s (reconnecting when the service closes on them).
    std::atomic<bool> holding{true};
    std::vector<std::thread> hostile;
    // One code for all the polls: an address gets only a few new codes a minute.
    const auto created = setup.Post("/api/getOffWxQr", "{}", "application/json");
    const QString qcode = created ? QJsonDocument::fromJson(QByteArray::fromStdString(created->body))
                                        .object()
                                        .value(QStringLiteral("data"))
                                        .toObject()
                                        .value(QStringLiteral("qcode"))
                                        .toString()
                                  : QString();
    const std::string pollBody = QStringLiteral("{\"qcode\":\"%1\"}").arg(qcode).toStdString();
    for (int i = 0; i < kLongPolls; ++i) {
        hostile.emplace_back([&] {
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(60, 0);
            while (holding)
                client.Post("/api/loginByQrOff", pollBody, "application/json");
        });
    }
    for (int i = 0; i < kSlowSenders; ++i) {
        hostile.emplace_back([&, i] {
            std::unique_ptr<LoopbackSocket> socket;
            int line = 0;
            while (holding) {
                if (!socket) {
                    socket = std::make_unique<LoopbackSocket>(port);
                    if (!socket->send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"))
                        socket.reset();
                }
                for (int tick = 0; tick < 40 && holding; ++tick)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const QByteArray header
                    = "X-Slow-" + QByteArray::number(i) + "-" + QByteArray::number(line++) + ": 1\r\n";
                if (socket && !socket->send(header))
                    socket.reset();
            }
        });
    }
    for (int i = 0; i < kSlowReaders; ++i) {
        hostile.emplace_back([&] {
            LoopbackSocket socket(port);
            socket.setReceiveBuffer(4096);
            if (!socket.send("GET /media/course/1.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"))
                return;
            char buffer[4096];
            while (holding) {
                if (socket.waitReadable(0) && socket.receive(buffer, sizeof(buffer)) == 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const Run held = load(port, token);
    print("with 50 polls, 40 slow senders,", held);
    std::printf("%-34s\n", "  and 20 slow readers of 100 MB");
    holding = false;
    const long long overflows = overflowsBefore >= 0 ? listenOverflows() - overflowsBefore : -1;
    const double peak = processMegabytes(server.processId(), QStringLiteral("VmHWM"));
    for (std::thread &thread : hostile)
        thread.join();

    for (const auto &[endpoint, before, after] : {std::tuple{"GET /api/userAgreement", alone.page, held.page},
             {"POST /api/user", alone.user, held.user}})
        std::printf("%s p99 held / alone: %.2f (target: p99 under 50 ms while held: %s)\n", endpoint,
            before.p99 > 0 ? after.p99 / before.p99 : 0.0, after.p99 < 50 ? "met" : "missed");
    std::printf("accept-queue overflows during both runs: %lld\n", overflows);
    std::printf(
        "service peak memory: %.1f MB (target: under 150 MB: %s)\n", peak, peak < 150 ? "met" : "missed");
    return 0;
}
