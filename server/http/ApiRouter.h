#pragma once

#include <QJsonObject>
#include <QString>

#include <functional>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib
class Accounts;

// Registers the JSON endpoints: checks the session, parses the body, and turns any fault
// inside a handler into an envelope instead of a dropped connection.
class ApiRouter
{
public:
    struct Call
    {
        const httplib::Request &req;
        httplib::Response &res;
        qint64 userId; // 0 for endpoints that need no session
        QJsonObject body; // POST body, or the query parameters of a GET
        QString base; // the service's address as the caller reached it
    };
    using Handler = std::function<void(Call &)>;
    enum class Access { Session, Public };

    ApiRouter(httplib::Server &server, Accounts &accounts, QString fallbackBase);

    void post(const char *path, Access access, Handler handler);
    void get(const char *path, Access access, Handler handler);

    // "http://host:port" as the request reached us, so links in replies work for the caller.
    static QString baseUrl(const httplib::Request &req, const QString &fallback);

private:
    void handle(const httplib::Request &req, httplib::Response &res, Access access, bool isGet,
        const Handler &handler);

    httplib::Server &m_server;
    Accounts &m_accounts;
    QString m_fallbackBase;
};
