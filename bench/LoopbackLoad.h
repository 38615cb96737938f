#pragma once

// The load client the service's benchmarks share: threads on 127.0.0.1, each with one
// kept-alive connection, repeating requests until a deadline, and the latency figures of what
// they measured.
//
// The connections send a request's head and body in one segment, as the desktop client's
// network stack does. A client that writes them apart with Nagle's algorithm on waits for the
// acknowledgement of the head, which the service delays by 40 ms: that measures the client.

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace LoopbackLoad {

using Clock = std::chrono::steady_clock;

struct Figures
{
    double perSecond = 0;
    double p50 = 0;
    double p99 = 0;
    double worst = 0;
    size_t count = 0;
    long long failures = 0;
};

// Times in ms of requests made over `run`.
inline Figures figuresOf(std::vector<double> millis, long long failures, Clock::duration run)
{
    Figures figures;
    figures.failures = failures;
    if (millis.empty())
        return figures;
    std::sort(millis.begin(), millis.end());
    auto at
        = [&](double q) { return millis.at(std::min(millis.size() - 1, size_t(q * double(millis.size())))); };
    figures.perSecond = double(millis.size()) / std::chrono::duration<double>(run).count();
    figures.p50 = at(0.50);
    figures.p99 = at(0.99);
    figures.worst = millis.back();
    figures.count = millis.size();
    return figures;
}

inline std::unique_ptr<httplib::Client> client(int port)
{
    auto made = std::make_unique<httplib::Client>("127.0.0.1", port);
    made->set_keep_alive(true);
    made->set_tcp_nodelay(true);
    made->set_read_timeout(60, 0);
    return made;
}

// A GET when body is empty, else a POST of JSON.
struct Request
{
    std::string path;
    std::string body;
    std::string token;
};

inline httplib::Result send(httplib::Client &connection, const Request &request)
{
    httplib::Headers headers;
    if (!request.token.empty())
        headers.emplace("Authorization", request.token);
    return request.body.empty() ? connection.Get(request.path, headers)
                                : connection.Post(request.path, headers, request.body, "application/json");
}

// The `code` of an API reply, -1 for no reply, another status than 200 or no JSON.
inline int apiCode(const httplib::Result &result)
{
    if (!result || result->status != 200)
        return -1;
    return QJsonDocument::fromJson(QByteArray::fromStdString(result->body))
        .object()
        .value(QStringLiteral("code"))
        .toInt(-1);
}

inline bool answered(const httplib::Result &result)
{
    return result && result->status == 200;
}

// A guest's session token, empty when the sign-in failed.
inline std::string guestToken(int port, const std::string &touristId)
{
    httplib::Client setup("127.0.0.1", port);
    const auto reply = setup.Post("/api/touristLogin",
        QJsonDocument(QJsonObject{{QStringLiteral("tourist_id"), QString::fromStdString(touristId)}})
            .toJson(QJsonDocument::Compact)
            .toStdString(),
        "application/json");
    return reply ? QJsonDocument::fromJson(QByteArray::fromStdString(reply->body))
                       .object()
                       .value(QStringLiteral("token"))
                       .toString()
                       .toStdString()
                 : std::string();
}

using Check = std::function<bool(const httplib::Result &)>;

// `clients` threads, each on its own connection, take the requests in turn (thread i starting
// at request i) until `run` has passed; the figures of each request apart, in their order: pooled,
// a cheap request's many quick answers would hide a slow one.
inline std::vector<Figures> crowd(
    int port, int clients, const std::vector<Request> &requests, Clock::duration run, const Check &ok)
{
    const auto end = Clock::now() + run;
    std::mutex mutex;
    std::vector<std::vector<double>> millis(requests.size());
    std::vector<std::atomic<long long>> failures(requests.size());
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            const auto connection = client(port);
            std::vector<std::vector<double>> own(requests.size());
            for (size_t n = size_t(i); Clock::now() < end; ++n) {
                const size_t which = n % requests.size();
                const auto start = Clock::now();
                const auto result = send(*connection, requests[which]);
                own[which].push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
                if (!ok(result))
                    ++failures[which];
            }
            std::lock_guard guard(mutex);
            for (size_t which = 0; which < requests.size(); ++which)
                millis[which].insert(millis[which].end(), own[which].begin(), own[which].end());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::vector<Figures> figures;
    for (size_t which = 0; which < requests.size(); ++which)
        figures.push_back(figuresOf(std::move(millis[which]), failures[which], run));
    return figures;
}

} // namespace LoopbackLoad
