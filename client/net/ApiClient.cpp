/*
 * Holds the default headers and the network manager that every call shares, and turns each post or
 * get into an ApiCall that owns the exchange from then on. Clients form a chain through g_current
 * and m_previous: constructing one makes it current, and destroying the current one hands back the
 * one before it. Every callback is wrapped by sessionGuarded before ApiCall receives it. The
 * Authorization value in force at sending therefore decides whether the reply is delivered.
 */
#include "ApiClient.h"

#include "ApiCall.h"
#include "LogRedaction.h"
#include "NetLogging.h"

#include <QCoreApplication>
#include <QUrlQuery>

namespace {
ApiClient *g_current = nullptr;
} // namespace

ApiClient::ApiClient(QObject *parent)
    : QObject(parent)
    , m_previous(g_current)
    , m_headers{{"Content-type", "application/json"}}
{
    g_current = this;
    // Each call follows its redirects itself, within the origin it was sent to.
    m_network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_network.setTransferTimeout(transferTimeoutMs);
}

ApiClient::~ApiClient()
{
    // Only the current client unwinds. m_previous is a QPointer, so if that client is already gone
    // it reads null, and instance() then creates a fresh client.
    if (g_current == this)
        g_current = m_previous;
}

ApiClient *ApiClient::instance()
{
    if (!g_current) {
        Q_ASSERT_X(QCoreApplication::instance(), "ApiClient", "the application object comes first");
        // The new client makes itself g_current in its constructor, so nothing needs storing here;
        // the application object owns it.
        new ApiClient(QCoreApplication::instance());
    }
    return g_current;
}

void ApiClient::addHeaders(const Headers &headers)
{
    for (const auto &[name, value] : headers) {
        // Names match exactly here but case-insensitively in header(). So "authorization" added
        // after "Authorization" becomes a second entry, and header() still returns the first.
        auto it = std::find_if(
            m_headers.begin(), m_headers.end(), [&](const auto &h) { return h.first == name; });
        // An empty value is still a value: signed out, Authorization is sent empty, not left out.
        const QByteArray nonNull = value.isNull() ? QByteArray("") : value;
        if (it != m_headers.end())
            it->second = nonNull;
        else
            m_headers.append({name, nonNull});
    }
}

QByteArray ApiClient::header(const QByteArray &name) const
{
    for (const auto &[key, value] : m_headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString ApiClient::loggableHeaders() const
{
    QStringList logged;
    for (const auto &[name, value] : m_headers) {
        // An empty secret is logged as empty rather than masked, so a signed-out Authorization
        // shows as blank.
        const bool secret = LogRedaction::isSecretKey(QString::fromLatin1(name)) && !value.isEmpty();
        logged << QString::fromLatin1(name) + QStringLiteral(": ")
                + (secret ? QString::fromLatin1(LogRedaction::mask) : QString::fromUtf8(value));
    }
    return logged.join(QStringLiteral(", "));
}

QPointer<ApiCall> ApiClient::post(const QString &url, const JsonFields &body, QObject *context, Callback done)
{
    qCDebug(lcNet).noquote() << LogRedaction::redact(url);
    return send("POST", QNetworkRequest(QUrl(url)), body.toJson(), context, std::move(done));
}

QPointer<ApiCall> ApiClient::get(const QString &url, const JsonFields &query, QObject *context, Callback done)
{
    QUrl target(url);
    // An empty query leaves the url exactly as given. Otherwise QUrlQuery starts from the url's
    // own query, and the new items come after its items.
    if (!query.isEmpty()) {
        QUrlQuery q(target);
        for (const auto &[key, value] : query.fields())
            q.addQueryItem(key, value.toString());
        target.setQuery(q);
    }
    return send("GET", QNetworkRequest(target), {}, context, std::move(done));
}

QPointer<ApiCall> ApiClient::send(const QByteArray &method, QNetworkRequest request, const QByteArray &body,
    QObject *context, Callback done)
{
    // The headers are copied now: later changes do not reach this call.
    for (const auto &[name, value] : std::as_const(m_headers))
        request.setRawHeader(name, value);
    qCDebug(lcNet).noquote() << method << LogRedaction::redact(request.url().toString()) << "headers"
                             << loggableHeaders() << "body" << LogRedaction::redactBody(body);

    // The ApiCall is parented to the network manager and deletes itself after delivering, so the
    // returned QPointer turns null once the call is done.
    return new ApiCall(
        &m_network, method, request, body, m_timeouts, context, sessionGuarded(std::move(done)));
}

bool ApiClient::sessionEnded(const QByteArray &sentWith) const
{
    // Example: a request sent with "Bearer a" is dropped once Authorization reads "Bearer b" or
    // "". A request sent with "" is never dropped.
    return !sentWith.isEmpty() && header("Authorization") != sentWith;
}

ApiClient::Callback ApiClient::sessionGuarded(Callback done) const
{
    // A reply to a request of a session that has ended since (sign-out, account deletion, a
    // new sign-in) belongs to nobody now: it must not write the old user back anywhere.
    return [client = QPointer<const ApiClient>(this), sentWith = header("Authorization"),
               done = std::move(done)](const ApiResult &result) {
        // If the client itself has been destroyed, there is nothing to compare against and the
        // reply is delivered.
        if (client && client->sessionEnded(sentWith)) {
            qCDebug(lcNet) << "reply of an ended session dropped";
            return;
        }
        if (done)
            done(result);
    };
}
