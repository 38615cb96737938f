/*
 * Wraps each JSON endpoint registered on the HTTP server so that its handler receives a ready
 * Call: the session's user id, the body as a JSON object, and the address the caller used. For
 * session endpoints sent by POST, the token is checked in the server's head hook before the body
 * is read, and the user id is parked in req.sessionUser so that handle does not look it up again.
 * GET endpoints get their query parameters as the body. Any std::exception, from the lookup, the
 * parsing or the handler, becomes a ServerFault envelope. answerLater lets a handler finish its
 * reply from another place after it has returned.
 */
#include "ApiRouter.h"

#include "Accounts.h"
#include "ApiReply.h"
#include "HttpServer.h"

#include <QLoggingCategory>
#include <QRegularExpression>

Q_LOGGING_CATEGORY(lcApi, "qirvo.server.api")

ApiRouter::ApiRouter(HttpServer &server, Accounts &accounts, QString fallbackBase)
    : m_server(server)
    , m_accounts(accounts)
    , m_fallbackBase(std::move(fallbackBase))
{ }

QString ApiRouter::baseUrl(const HttpRequest &req, const QString &fallback)
{
    static const QRegularExpression hostPattern(
        QStringLiteral("^[A-Za-z0-9.\\-]{1,253}(:\\d{1,5})?$|^\\[[0-9A-Fa-f:.]{2,45}\\](:\\d{1,5})?$"));
    const QString host = QString::fromStdString(req.header("Host"));
    if (hostPattern.match(host).hasMatch())
        return QStringLiteral("http://") + host;
    return fallback;
}

void ApiRouter::post(const char *path, Access access, Handler handler, size_t bodyLimit)
{
    HttpServer::PostOptions options;
    options.bodyLimit = bodyLimit;
    // Public POST endpoints get no head check, so their bodies are read without a session.
    if (access == Access::Session) {
        options.checkHead = [this](HttpRequest &req, HttpResponse &res) {
            try {
                const auto user = sessionUser(req, res);
                // 0 stands for no user; handle treats only values above 0 as a user found from the
                // head.
                req.sessionUser = user.value_or(0);
                // False stops the request before its body is read; res already holds the NoSession
                // refusal.
                return user.has_value();
            } catch (const std::exception &e) {
                qCWarning(lcApi) << req.path.c_str() << "failed:" << e.what();
                res.body.clear();
                ApiReply::send(res, ApiReply::ServerFault, QStringLiteral("服务内部错误，请稍后再试"));
                return false;
            }
        };
    }
    m_server.post(
        path,
        [this, access, handler](
            const HttpRequest &req, HttpResponse &res) { handle(req, res, access, false, handler); },
        std::move(options));
}

std::optional<qint64> ApiRouter::sessionUser(const HttpRequest &req, HttpResponse &res)
{
    // Surrounding whitespace is trimmed from the header. A missing header reaches userForToken as
    // an empty string.
    const auto user = m_accounts.userForToken(QString::fromStdString(req.header("Authorization")).trimmed());
    if (!user)
        ApiReply::send(res, ApiReply::NoSession, QStringLiteral("登录已失效，请重新登录"));
    return user;
}

void ApiRouter::get(const char *path, Access access, Handler handler)
{
    m_server.get(path, [this, access, handler](const HttpRequest &req, HttpResponse &res) {
        handle(req, res, access, true, handler);
    });
}

ApiRouter::Later ApiRouter::answerLater(Call &call, Handler answer)
{
    // The two functions below share this one later reply and the same fill, so whichever runs
    // first answers.
    const std::shared_ptr<LaterReply> later = call.res.later();
    // The request and its reply live as long as the later answer: the call may be copied.
    auto fill = [call, answer = std::move(answer)](HttpResponse &) mutable { runGuarded(call, answer); };
    return Later{[later, fill] { later->answer(fill); },
        [later, fill](HttpResponse::Clock::time_point when) { later->answerAt(when, fill); }};
}

void ApiRouter::runGuarded(Call &call, const Handler &handler)
{
    try {
        handler(call);
    } catch (const std::exception &e) {
        qCWarning(lcApi) << call.req.path.c_str() << "failed:" << e.what();
        call.res.body.clear();
        ApiReply::send(call.res, ApiReply::ServerFault, QStringLiteral("服务内部错误，请稍后再试"));
    }
}

void ApiRouter::handle(
    const HttpRequest &req, HttpResponse &res, Access access, bool isGet, const Handler &handler)
{
    // A fault anywhere, the session lookup included, is answered as one: a store that cannot
    // be read never passes for a missing session or an empty list.
    try {
        // Stays 0 for Public endpoints.
        qint64 userId = 0;
        if (access == Access::Session) {
            // Found from the head already when the request had a body to hold back.
            const auto user
                = req.sessionUser > 0 ? std::optional<qint64>(req.sessionUser) : sessionUser(req, res);
            if (!user)
                return;
            userId = *user;
        }
        QJsonObject body;
        if (isGet) {
            // Every parameter becomes a JSON string. A key that repeats replaces its earlier
            // value, because QJsonObject::insert overwrites.
            for (const auto &[key, value] : req.params)
                body.insert(QString::fromStdString(key), QString::fromStdString(value));
        } else {
            const auto parsed = ApiReply::objectBody(req, res);
            // When the body is not a usable object, objectBody has already set the reply, so this
            // returns without calling the handler.
            if (!parsed)
                return;
            body = *parsed;
        }
        // The base is worked out again for each request, from that request's own Host header.
        Call call{req, res, userId, body, baseUrl(req, m_fallbackBase)};
        // runGuarded catches the handler's own exceptions. The outer catch covers the session
        // lookup, the body parsing and baseUrl.
        runGuarded(call, handler);
    } catch (const std::exception &e) {
        qCWarning(lcApi) << req.path.c_str() << "failed:" << e.what();
        // Output that a handler wrote before it threw is dropped, so the reply holds only the
        // error envelope.
        res.body.clear();
        ApiReply::send(res, ApiReply::ServerFault, QStringLiteral("服务内部错误，请稍后再试"));
    }
}
