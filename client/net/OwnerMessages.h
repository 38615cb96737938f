#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;

// The messages that the service on this computer keeps for its owner: with no SMS gateway, an SMS
// code is handed to the owner's own client instead of a phone. Fetched when one may have come
// (a code was just sent) and passed on to be shown the way the system shows a message. They
// never reach a log.
class OwnerMessages : public QObject, public ProcessWide<OwnerMessages>
{
    Q_OBJECT
public:
    // `service`: the local service's address; its requests carry the owner's key.
    OwnerMessages(QNetworkAccessManager *network, const QUrl &service, QObject *parent = nullptr);

    void collect();

signals:
    void received(const QString &text);

private:
    QNetworkAccessManager *m_network;
    QUrl m_service;
};
