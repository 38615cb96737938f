/*
 * Implements ApiCaller on cpp-httplib. Each call opens a new client for the host and port taken
 * from the base URL, sends one request and turns the result into a Reply through toReply. JSON
 * posts and GETs carry the token and fixed client headers. fetch and postForm send only the
 * caller's headers or an Origin. withKey adds the owner header to every request when a key was
 * given.
 */
#include "ApiCaller.h"

#include <QJsonDocument>

#include <httplib.h>

namespace {

// A failed request, such as no connection or a timeout, returns an empty Reply with status 0. json
// is filled only when the body parses as an object, so code() gives -1 for any other body.
ApiCaller::Reply toReply(const httplib::Result &result)
{
    ApiCaller::Reply reply;
    if (!result)
        return reply;
    reply.status = result->status;
    reply.body = QByteArray::fromStdString(result->body);
    reply.contentType = QByteArray::fromStdString(result->get_header_value("Content-Type"));
    reply.contentRange = QByteArray::fromStdString(result->get_header_value("Content-Range"));
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body);
    if (doc.isObject())
        reply.json = doc.object();
    return reply;
}

// The token goes into Authorization bare, with no scheme prefix. An empty token still sends the
// header, only with an empty value.
httplib::Headers headersWith(const QString &token)
{
    return {{"Authorization", token.toStdString()}, {"platform", "Linux"}, {"language", "zh"},
        {"version", "1.0.0"}};
}

} // namespace

ApiCaller::ApiCaller(const QUrl &base, const QByteArray &ownerKey)
    : m_host(base.host())
    , m_port(base.port())
    , m_ownerKey(ownerKey)
{ }

// Takes the headers by value and adds the owner key only when one was set.
httplib::Headers ApiCaller::withKey(httplib::Headers headers) const
{
    if (!m_ownerKey.isEmpty())
        headers.emplace("X-Qirvo-Owner", m_ownerKey.toStdString());
    return headers;
}

ApiCaller::Reply ApiCaller::postRaw(const QString &path, const QByteArray &body, const QString &token) const
{
    httplib::Client client(m_host.toStdString(), m_port);
    // 60 s allows for slow API calls; fetch waits up to 180 s because media can take longer.
    client.set_read_timeout(60, 0);
    return toReply(client.Post(
        path.toStdString().c_str(), withKey(headersWith(token)), body.toStdString(), "application/json"));
}

ApiCaller::Reply ApiCaller::post(const QString &path, const QJsonObject &body, const QString &token) const
{
    return postRaw(path, QJsonDocument(body).toJson(QJsonDocument::Compact), token);
}

ApiCaller::Reply ApiCaller::get(
    const QString &path, const QMap<QString, QString> &query, const QString &token) const
{
    httplib::Params params;
    for (auto it = query.constBegin(); it != query.constEnd(); ++it)
        params.emplace(it.key().toStdString(), it.value().toStdString());
    httplib::Client client(m_host.toStdString(), m_port);
    client.set_read_timeout(60, 0);
    return toReply(client.Get(path.toStdString().c_str(), params, withKey(headersWith(token))));
}

ApiCaller::Reply ApiCaller::fetch(const QString &path, const QMap<QString, QString> &headers) const
{
    httplib::Headers sent;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        sent.emplace(it.key().toStdString(), it.value().toStdString());
    httplib::Client client(m_host.toStdString(), m_port);
    client.set_read_timeout(180, 0);
    return toReply(client.Get(path.toStdString().c_str(), withKey(sent)));
}

ApiCaller::Reply ApiCaller::postForm(
    const QString &path, const QMap<QString, QString> &fields, const QString &origin) const
{
    httplib::Params params;
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        params.emplace(it.key().toStdString(), it.value().toStdString());
    httplib::Client client(m_host.toStdString(), m_port);
    const std::string from = origin.isEmpty()
        ? QStringLiteral("http://%1:%2").arg(m_host).arg(m_port).toStdString()
        : origin.toStdString();
    return toReply(client.Post(path.toStdString().c_str(), withKey({{"Origin", from}}), params));
}

QString ApiCaller::guestToken(const QString &touristId) const
{
    // Sent without a token. The session token is read from the envelope's top-level "token", not
    // from data, and is empty if the login failed.
    return post(QStringLiteral("/api/touristLogin"), {{QStringLiteral("tourist_id"), touristId}})
        .json.value(QStringLiteral("token"))
        .toString();
}
