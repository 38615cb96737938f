// The stand-in service holding 200 connections, each with an unfinished body of the largest size
// an endpoint takes (a submission, 256 KiB, sent all but its last byte), from their heads until
// 30 s past the request's deadline (10 s). Prints the service's memory when idle, at its peak
// while they are held, and 2 s after they have closed, against the idle figure, and what each
// connection was answered.
#include "LoopbackLoad.h"
#include "LoopbackSocket.h"
#include "ProcessMemory.h"
#include "ServerLauncher.h"

#include <QCoreApplication>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kConnections = 200;
// The limit of /api/video/worksSubmit, the largest any endpoint takes.
constexpr int kBodyBytes = 256 * 1024;
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr auto kPastDeadline = std::chrono::seconds(30);

int fail(const char *what)
{
    std::fprintf(stderr, "bench_server_bodies: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ServerLauncher server;
    const int port = server.start() ? server.url().port() : 0;
    if (port <= 0)
        return fail("the service did not start");
    const qint64 pid = server.processId();
    const std::string token = LoopbackLoad::guestToken(port, "bench-bodies");
    if (token.empty())
        return fail("no session");
    // What a few ordinary requests leave behind is part of idle.
    {
        httplib::Client client("127.0.0.1", port);
        for (int i = 0; i < 20; ++i)
            client.Post("/api/user", {{"Authorization", token}}, "{}", "application/json");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = processMegabytes(pid, QStringLiteral("VmRSS"));

    std::atomic<bool> sampling{true};
    std::atomic<double> peak{idle};
    std::thread sampler([&] {
        while (sampling) {
            const double now = processMegabytes(pid, QStringLiteral("VmRSS"));
            if (now > peak)
                peak = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const auto start = LoopbackLoad::Clock::now();
    const QByteArray head = "POST /api/video/worksSubmit HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                            "Content-Type: application/json\r\nAuthorization: "
        + QByteArray::fromStdString(token) + "\r\nContent-Length: " + QByteArray::number(kBodyBytes)
        + "\r\n\r\n";
    const QByteArray body(kBodyBytes - 1, ' ');
    std::vector<std::unique_ptr<LoopbackSocket>> sockets;
    for (int i = 0; i < kConnections; ++i) {
        auto socket = std::make_unique<LoopbackSocket>(port);
        socket->setSendTimeout(2000);
        // A refused one is closed under the rest of its body; it is still held here.
        if (socket->send(head))
            socket->send(body);
        sockets.push_back(std::move(socket));
    }
    const double sentSeconds = std::chrono::duration<double>(LoopbackLoad::Clock::now() - start).count();
    std::this_thread::sleep_until(start + kDeadline + kPastDeadline);

    int busy = 0;
    int late = 0;
    int silent = 0;
    for (const auto &socket : sockets) {
        char answer[64] = {};
        const qint64 n = socket->waitReadable(0) ? socket->receive(answer, sizeof(answer) - 1) : 0;
        const QByteArray status = n > 0 ? QByteArray(answer, int(n)).left(12) : QByteArray();
        if (status == "HTTP/1.1 503")
            ++busy;
        else if (status == "HTTP/1.1 408")
            ++late;
        else
            ++silent;
    }
    const double held = processMegabytes(pid, QStringLiteral("VmRSS"));
    sockets.clear();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    sampling = false;
    sampler.join();
    const double after = processMegabytes(pid, QStringLiteral("VmRSS"));
    const double highWater = processMegabytes(pid, QStringLiteral("VmHWM"));

    std::printf("qirvo-server holding %d unfinished %d KiB bodies (sent in %.1f s) until %lld s past "
                "the %lld s deadline\n",
        kConnections, kBodyBytes / 1024, sentSeconds, static_cast<long long>(kPastDeadline.count()),
        static_cast<long long>(kDeadline.count()));
    std::printf("answered: %d busy (503 from the head), %d late (408), %d closed without an answer\n", busy,
        late, silent);
    std::printf("service memory idle: %.1f MB, at the end of the hold: %.1f MB, 2 s after closing: %.1f MB\n",
        idle, held, after);
    std::printf("service peak memory: %.1f MB (high-water mark %.1f MB), peak / idle: %.2f (target: under "
                "150 MB: %s)\n",
        peak.load(), highWater, idle > 0 ? peak / idle : 0.0,
        std::max(peak.load(), highWater) < 150 ? "met" : "missed");
    std::printf("after closing - idle: %+.1f MB (target: within 20 MB: %s)\n", after - idle,
        after - idle <= 20 ? "met" : "missed");
    return 0;
}
