#pragma once

#include <QByteArray>
#include <QNetworkRequest>

class QNetworkAccessManager;
class QNetworkReply;

// Every request of the client goes out through here, so that each is exactly one HTTP exchange.
// Qt sends a request again on a new connection when the old one drops before the reply, but
// only when it can rewind the request's body; here every request carries a body that cannot be
// rewound (an empty one for a GET), so a drop ends the request as a failure instead. A request to
// the service on this computer carries the owner's key here (OwnerKey), and only such a request.
namespace SingleExchange {

// Sends `method` with `body`; the reply is parented to nothing and belongs to the caller.
QNetworkReply *send(QNetworkAccessManager *network, QNetworkRequest request, const QByteArray &method,
    const QByteArray &body = {});

// A status that points elsewhere. Nothing follows it on its own: each hop is an exchange of its
// own, which the caller sends (or refuses) itself.
inline bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A plain GET of `request`, sent once.
inline QNetworkReply *get(QNetworkAccessManager *network, const QNetworkRequest &request)
{
    return send(network, request, "GET");
}

} // namespace SingleExchange
