#pragma once

#include <QQmlNetworkAccessManagerFactory>

// The network access of the QML engine, which fetches the pictures an Image is given by
// address: on the client's terms, each request one exchange that is never sent again (Qt would
// send a GET again when its connection drops before the reply), each redirect a request of
// its own, and the client's transfer time-out. The engine calls create() from its loader
// threads; every call makes a manager of its own.
class QmlNetworkFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};
