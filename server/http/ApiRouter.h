#pragma once

#include "HttpMessage.h"

#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

class Accounts;
class HttpServer;

// Registers the JSON endpoints: checks the session, parses the body, and turns any fault
// inside a handler into an envelope instead of a dropped connection.
class ApiRouter
{
public:
    struct Call
    {
        const HttpRequest &req;
        HttpResponse &res;
        qint64 userId; // 0 for endpoints that need no session
        QJsonObject body; // POST body, or the query parameters of a GET
        QString base; // the service's address as the caller reached it
    };
    using Handler = std::function<void(Call &)>;
    enum class Access { Session, Public };

    ApiRouter(HttpServer &server, Accounts &accounts, QString fallbackBase);

    // What a body may hold: a few fields for most endpoints; the texts of a whole work (6000
    // characters, each up to a 7-byte escape, and 300 shots' fields) for those that take them.
    static constexpr size_t kFieldsBody = 32 * 1024;
    static constexpr size_t kTextsBody = 256 * 1024;

    // A session is checked from the request's head, before its body is read.
    void post(const char *path, Access access, Handler handler, size_t bodyLimit = kFieldsBody);
    void get(const char *path, Access access, Handler handler);

    // An answer given after the handler has returned, without a thread waiting for it: `now`
    // (from any thread) or the time given to `at`, whichever comes first, runs the answer once;
    // `at` runs it on a worker. A fault inside it is answered as one, as for any handler.
    struct Later
    {
        std::function<void()> now;
        std::function<void(HttpResponse::Clock::time_point)> at;
    };
    static Later answerLater(Call &call, Handler answer);

    // "http://host:port" as the request reached us, so links in replies work for the caller.
    static QString baseUrl(const HttpRequest &req, const QString &fallback);

private:
    // The session's user, or nothing with `res` filled with the refusal.
    std::optional<qint64> sessionUser(const HttpRequest &req, HttpResponse &res);
    void handle(const HttpRequest &req, HttpResponse &res, Access access, bool isGet, const Handler &handler);
    static void runGuarded(Call &call, const Handler &handler);

    HttpServer &m_server;
    Accounts &m_accounts;
    QString m_fallbackBase;
};
