// One user's long queue against everybody else: a "heavy" user submits 1,000 works (the cap
// raised for the run) and lists them without pause, while a second user asks for its record
// (/api/user) and its works (/api/video/works). Prints that user's p50 and p99 with the heavy
// user idle (the baseline) and holding 1,000 waiting works, their ratio, then /api/user under
// 200 clients while the 1,000 works wait. The line makes works meanwhile, one at a time, at a
// tenth of the catalogue's sizes. Traffic goes to 127.0.0.1 only, for a bounded time.
#include "LoopbackLoad.h"
#include "ServerLauncher.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using LoopbackLoad::Figures;

constexpr int kHeavyWorks = 1000;
constexpr int kClients = 200;
constexpr auto kRun = std::chrono::seconds(8);

void print(const char *name, const Figures &f)
{
    std::printf("%-44s p50 %7.2f ms   p99 %7.2f ms   worst %8.2f ms   (%zu requests, %lld failed)\n", name,
        f.p50, f.p99, f.worst, f.count, f.failures);
}

bool succeeded(const httplib::Result &result)
{
    return LoopbackLoad::apiCode(result) == 10000;
}

struct Round
{
    Figures user;
    Figures works;
    Figures heavyList;
};

// The second user's two requests, each on its own connection, while the heavy user lists its
// works (limit 300) on a third.
Round measure(int port, const std::string &light, const std::string &heavy)
{
    const std::string list = "{\"limit\":300}";
    Round round;
    auto one = [port](const LoopbackLoad::Request &request, Figures &figures) {
        return std::thread([port, request, &figures] {
            figures = LoopbackLoad::crowd(port, 1, {request}, kRun, succeeded).at(0);
        });
    };
    std::thread a = one({"/api/user", "{}", light}, round.user);
    std::thread b = one({"/api/video/works", list, light}, round.works);
    std::thread c = one({"/api/video/works", list, heavy}, round.heavyList);
    a.join();
    b.join();
    c.join();
    return round;
}

int fail(const char *what)
{
    std::fprintf(stderr, "bench_fair_queue: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    ServerLauncher server(
        {QStringLiteral("--max-queued-works"), QString::number(kHeavyWorks), QStringLiteral("--workers"),
            QStringLiteral("1"), QStringLiteral("--media-scale"), QStringLiteral("0.1")});
    const int port = server.start() ? server.url().port() : 0;
    if (port <= 0)
        return fail("the service did not start");
    const std::string heavy = LoopbackLoad::guestToken(port, "bench-heavy");
    const std::string light = LoopbackLoad::guestToken(port, "bench-light");
    if (heavy.empty() || light.empty())
        return fail("no session");

    // The light user has a few works of its own, so its list is not empty.
    const QJsonObject work{{QStringLiteral("texts"), QStringLiteral("[{\"text\":\"夜里下起了雨。\"}]")},
        {QStringLiteral("style_id"), QStringLiteral("4")},
        {QStringLiteral("commentator_id"), QStringLiteral("0")},
        {QStringLiteral("voice_speed"), QStringLiteral("1.0")},
        {QStringLiteral("bgm_id"), QStringLiteral("0")}, {QStringLiteral("size_id"), QStringLiteral("2")},
        {QStringLiteral("is_description"), false}, {QStringLiteral("is_subtitles"), false}};
    const std::string body = QJsonDocument(work).toJson(QJsonDocument::Compact).toStdString();
    const auto setup = LoopbackLoad::client(port);
    const LoopbackLoad::Request lightWork{"/api/video/worksSubmit", body, light};
    const LoopbackLoad::Request heavyWork{"/api/video/worksSubmit", body, heavy};
    for (int i = 0; i < 3; ++i) {
        if (!succeeded(LoopbackLoad::send(*setup, lightWork)))
            return fail("the light user's work was refused");
    }

    std::printf("qirvo-server, one user's long queue against another user: %lld s per round, one "
                "worker making works meanwhile\n",
        static_cast<long long>(kRun.count()));
    const Round idle = measure(port, light, heavy);
    print("heavy user idle: /api/user", idle.user);
    print("heavy user idle: /api/video/works", idle.works);

    const auto start = LoopbackLoad::Clock::now();
    for (int i = 0; i < kHeavyWorks; ++i) {
        if (!succeeded(LoopbackLoad::send(*setup, heavyWork)))
            return fail("a heavy user's work was refused below its cap");
    }
    const double submitted = std::chrono::duration<double>(LoopbackLoad::Clock::now() - start).count();
    std::printf("%d works submitted by one user in %.1f s (%.2f ms each)\n", kHeavyWorks, submitted,
        submitted * 1000 / kHeavyWorks);
    const auto refused = LoopbackLoad::apiCode(LoopbackLoad::send(*setup, heavyWork));
    std::printf("submission %d: code %d (40029 at the cap; 10000 once the line has finished one)\n",
        kHeavyWorks + 1, refused);

    const Round held = measure(port, light, heavy);
    print("1000 works waiting: /api/user", held.user);
    print("1000 works waiting: /api/video/works", held.works);
    print("1000 works waiting: heavy user's own list", held.heavyList);
    std::printf(
        "ratio p99 /api/user: %.2f (target: under 20 ms)\n", held.user.p99 / std::max(0.01, idle.user.p99));
    std::printf("ratio p99 /api/video/works: %.2f (target: under 20 ms)\n",
        held.works.p99 / std::max(0.01, idle.works.p99));

    const Figures many
        = LoopbackLoad::crowd(port, kClients, {{"/api/user", "{}", light}}, kRun, succeeded).at(0);
    print("1000 works waiting, 200 clients: /api/user", many);
    std::printf("ratio p99 /api/user under 200 clients to one client: %.2f (target: under 50 ms)\n",
        many.p99 / std::max(0.01, held.user.p99));
    const bool met = held.user.p99 < 20 && held.works.p99 < 20 && many.p99 < 50;
    std::printf("targets %s\n", met ? "met" : "missed");
    return 0;
}
