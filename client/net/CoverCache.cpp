/*
 * Keeps pictures from the network as files in one folder, each named by the SHA-1 of its address.
 * localSource answers from disk when the file is there; otherwise it queues the address once and
 * calls startNext, which keeps at most parallelFetches fetches running. fetch sends one GET with
 * manual redirects and a size cap, and finished either follows a same-origin redirect or ends the
 * picture. Ending a picture writes the body atomically, emits ready, frees its slot and starts the
 * next queued address. m_running, m_waiting and m_requested are shared by these steps and only
 * change on the event loop.
 */
#include "CoverCache.h"

#include "ApiCall.h"
#include "ApiClient.h"
#include "NetLogging.h"
#include "SingleExchange.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>

CoverCache::CoverCache(QString folder, QObject *parent)
    : QObject(parent)
    , m_folder(std::move(folder))
{ }

QString CoverCache::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/covers");
}

QString CoverCache::filePathOf(const QString &url) const
{
    // The name is a digest of the whole address: any address maps to one plain, safe name.
    return m_folder + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// An address is put in m_requested before its fetch starts and is never taken out, so repeat calls
// while it loads, or after it failed, return "" without queuing again; an invalid or non-http(s)
// address is not recorded and is rejected again on each call.
QString CoverCache::localSource(const QString &url)
{
    if (url.isEmpty())
        return {};
    const QString path = filePathOf(url);
    if (QFileInfo::exists(path))
        return QUrl::fromLocalFile(path).toString();
    if (!m_requested.contains(url)) {
        const QUrl address(url);
        if (!address.isValid()
            || (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
            return {};
        m_requested.insert(url);
        m_waiting.enqueue(url);
        startNext();
    }
    return {};
}

// Runs on each new request and after each finished picture: with 4 running nothing starts, and
// when one ends m_running drops to 3 and one queued address starts.
void CoverCache::startNext()
{
    while (m_running < parallelFetches && !m_waiting.isEmpty()) {
        const QString url = m_waiting.dequeue();
        ++m_running;
        fetch(QUrl(url), url, maxRedirects);
    }
}

// The reply is parented to this cache, so it is deleted with the cache if it never finishes;
// redirectsLeft travels with each hop.
void CoverCache::fetch(const QUrl &address, const QString &url, int redirectsLeft)
{
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Redirects are followed here, each hop one exchange, within the picture's origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = SingleExchange::get(ApiClient::instance()->network(), request);
    reply->setParent(this);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Crossing maxBytes (16 MiB) aborts the reply; it then finishes with an error, and
        // finished writes nothing for it.
        if (received > maxBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
        [this, reply, url, redirectsLeft] { finished(reply, url, redirectsLeft); });
}

void CoverCache::finished(QNetworkReply *reply, const QString &url, int redirectsLeft)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A redirect is followed only for an error-free 3xx with hops left: with maxRedirects 5 the
    // sixth 3xx in a row is treated as a failure.
    if (reply->error() == QNetworkReply::NoError && status / 100 == 3 && redirectsLeft > 0) {
        // A relative Location is resolved against the address just fetched; the hop goes ahead
        // only when the header is present and ApiCall::sameOrigin accepts the pair.
        const QUrl target = reply->url().resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
        if (!reply->rawHeader("Location").isEmpty() && ApiCall::sameOrigin(reply->url(), target)) {
            // m_running is not decremented here: all hops of one picture share the one slot.
            fetch(target, url, redirectsLeft - 1);
            return;
        }
    }
    // From here the picture is finished, fetched or not, so its slot is freed.
    --m_running;
    // An aborted or timed-out reply has nothing left to read.
    const QByteArray body = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    // Only a 2xx reply with a non-empty body is kept; a 204 or an empty 200 is logged like a
    // failure.
    if (status / 100 == 2 && !body.isEmpty()) {
        // The covers of the user's own works: for that user alone.
        if (QDir().mkpath(m_folder))
            QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // QSaveFile writes to a temporary file and renames it on commit, so localSource never sees
        // a half-written picture under the final name.
        QSaveFile file(filePathOf(url));
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit())
            emit ready(url);
        else
            qCWarning(lcNet) << "cannot keep a cover in" << m_folder << file.errorString();
    } else {
        qCDebug(lcNet) << "cover not fetched" << status << reply->errorString();
    }
    // The freed slot goes to the next queued address, if any.
    startNext();
}
