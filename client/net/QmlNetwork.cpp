/*
 * Gives the QML engine a manager that sends plain HTTP(S) GETs through SingleExchange. Every other
 * request goes to the standard manager.
 */
#include "QmlNetwork.h"

#include "ApiClient.h"
#include "SingleExchange.h"

#include <QNetworkAccessManager>

namespace {

class SingleExchangeNetwork final : public QNetworkAccessManager
{
public:
    explicit SingleExchangeNetwork(QObject *parent)
        : QNetworkAccessManager(parent)
    {
        // Image follows a redirect itself, with a request of its own.
        setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        setTransferTimeout(ApiClient::transferTimeoutMs);
    }

protected:
    QNetworkReply *createRequest(
        Operation operation, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        const QString scheme = request.url().scheme();
        // SingleExchange::get comes back through here as a custom operation carrying a body. It
        // therefore fails this test and reaches the base class, which keeps the call from
        // recursing. Schemes such as file or qrc also go straight to the base.
        if (operation == GetOperation && !outgoingData
            && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            return SingleExchange::get(this, request); // back here as a custom operation
        return QNetworkAccessManager::createRequest(operation, request, outgoingData);
    }
};

} // namespace

QNetworkAccessManager *QmlNetworkFactory::create(QObject *parent)
{
    return new SingleExchangeNetwork(parent);
}
