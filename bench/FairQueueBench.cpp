// One user's long queue against everybody else: a "heavy" user submits 1,000 works (the cap
// raised for the run) and lists them without pause, while a second user asks for its record
// (/api/user) and its works (/api/video/works). Prints that user's p50 and p99 with the heavy
// user idle (the baseline) and holding 1,000 waiting works, their ratio, then /api/user under
// 200 clients while the 1,000 works wait. The line makes works meanwhile, one at a time, at a
// tenth of the catalogue's sizes. Traffic goes to 127.0.0.1 only, for a bounded time.
#include "ServerLauncher.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHeavyWorks = 1000;
constexpr int kClients = 200;
constexpr auto kRun = std::chrono::seconds(8);

struct Figures
{
    double p50 = 0;
    double p99 = 0;
    double worst = 0;
    size_t count = 0;
    long long failures = 0;
};

Figures figuresOf(std::vector<double> millis, long long failures)
{
    Figures figures;
    figures.failures = failures;
    if (millis.empty())
        return figures;
    std::sort(millis.begin(), millis.end());
    auto at
        = [&](double q) { return millis.at(std::min(millis.size() - 1, size_t(q * double(millis.size())))); };
    figures.p50 = at(0.50);
    figures.p99 = at(0.99);
    figures.worst = millis.back();
    figures.count = millis.size();
    return figures;
}

void print(const char *name, const Figures &f)
{
    std::printf("%-44s p50 %7.2f ms   p99 %7.2f ms   worst %8.2f ms   (%zu requests, %lld failed)\n", name,
        f.p50, f.p99, f.worst, f.count, f.failures);
}

std::string tokenFor(int port, const char *touristId)
{
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Post("/api/touristLogin",
        QStringLiteral("{\"tourist_id\":\"%1\"}").arg(QLatin1String(touristId)).toStdString(),
        "application/json");
    return reply ? QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))
                       .object()
                       .value(QStringLiteral("token"))
                       .toString()
                       .toStdString()
                 : std::string();
}

int codeOf(const httplib::Result &result)
{
    if (!result || result->status != 200)
        return -1;
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
        .object()
        .value(QStringLiteral("code"))
        .toInt(-1);
}

// Repeats one request on a kept-alive connection until the deadline; the times in ms.
std::vector<double> repeat(int port, const std::string &token, const char *path, const std::string &body,
    Clock::time_point end, std::atomic<long long> &failures)
{
    httplib::Client client("127.0.0.1", port);
    client.set_keep_alive(true);
    client.set_read_timeout(60, 0);
    const httplib::Headers headers{{"Authorization", token}};
    std::vector<double> millis;
    while (Clock::now() < end) {
        const auto start = Clock::now();
        const auto result = client.Post(path, headers, body, "application/json");
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (codeOf(result) != 10000)
            ++failures;
    }
    return millis;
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
    const auto end = Clock::now() + kRun;
    std::atomic<long long> userFailures{0}, worksFailures{0}, heavyFailures{0};
    std::vector<double> user, works, heavyList;
    std::thread a([&] { user = repeat(port, light, "/api/user", "{}", end, userFailures); });
    std::thread b(
        [&] { works = repeat(port, light, "/api/video/works", "{\"limit\":300}", end, worksFailures); });
    std::thread c(
        [&] { heavyList = repeat(port, heavy, "/api/video/works", "{\"limit\":300}", end, heavyFailures); });
    a.join();
    b.join();
    c.join();
    return Round{
        figuresOf(user, userFailures), figuresOf(works, worksFailures), figuresOf(heavyList, heavyFailures)};
}

Figures crowd(int port, const std::string &token)
{
    const auto end = Clock::now() + kRun;
    std::mutex mutex;
    std::vector<double> all;
    std::atomic<long long> failures{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&] {
            std::vector<double> own = repeat(port, token, "/api/user", "{}", end, failures);
            std::lock_guard guard(mutex);
            all.insert(all.end(), own.begin(), own.end());
        });
    }
    for (std::thread &client : clients)
        client.join();
    return figuresOf(all, failures);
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
    const std::string heavy = tokenFor(port, "bench-heavy");
    const std::string light = tokenFor(port, "bench-light");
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
    httplib::Client setup("127.0.0.1", port);
    setup.set_keep_alive(true);
    for (int i = 0; i < 3; ++i) {
        if (codeOf(setup.Post("/api/video/worksSubmit", {{"Authorization", light}}, body, "application/json"))
            != 10000)
            return fail("the light user's work was refused");
    }

    std::printf("qirvo-server, one user's long queue against another user: %lld s per round, one "
                "worker making works meanwhile\n",
        static_cast<long long>(kRun.count()));
    const Round idle = measure(port, light, heavy);
    print("heavy user idle: /api/user", idle.user);
    print("heavy user idle: /api/video/works", idle.works);

    const auto start = Clock::now();
    for (int i = 0; i < kHeavyWorks; ++i) {
        if (codeOf(setup.Post("/api/video/worksSubmit", {{"Authorization", heavy}}, body, "application/json"))
            != 10000)
            return fail("a heavy user's work was refused below its cap");
    }
    const double submitted = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d works submitted by one user in %.1f s (%.2f ms each)\n", kHeavyWorks, submitted,
        submitted * 1000 / kHeavyWorks);
    const auto refused
        = codeOf(setup.Post("/api/video/worksSubmit", {{"Authorization", heavy}}, body, "application/json"));
    std::printf("submission %d: code %d (40029: refused at the cap)\n", kHeavyWorks + 1, refused);

    const Round held = measure(port, light, heavy);
    print("1000 works waiting: /api/user", held.user);
    print("1000 works waiting: /api/video/works", held.works);
    print("1000 works waiting: heavy user's own list", held.heavyList);
    std::printf(
        "ratio p99 /api/user: %.2f (target: under 20 ms)\n", held.user.p99 / std::max(0.01, idle.user.p99));
    std::printf("ratio p99 /api/video/works: %.2f (target: under 20 ms)\n",
        held.works.p99 / std::max(0.01, idle.works.p99));

    const Figures many = crowd(port, light);
    print("1000 works waiting, 200 clients: /api/user", many);
    std::printf("ratio p99 /api/user under 200 clients to one client: %.2f (target: under 50 ms)\n",
        many.p99 / std::max(0.01, held.user.p99));
    const bool met = held.user.p99 < 20 && held.works.p99 < 20 && many.p99 < 50;
    std::printf("targets %s\n", met ? "met" : "missed");
    return 0;
}
