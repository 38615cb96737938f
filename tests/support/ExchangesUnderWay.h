#pragma once

#include <QCoreApplication>
#include <QNetworkReply>
#include <QObject>

#include <algorithm>

// The exchanges below `owner` (the client's network, or the object that takes its replies as
// children) still under way, once everything already posted to the event loop has run. A request
// leaves only from code on the event loop, and every timer a rule depends on runs on the test's
// clock: with none under way, nothing more is sent until the test moves on, so "nothing was
// sent" is proved at once instead of by waiting a while.
inline int exchangesUnderWay(const QObject *owner)
{
    QCoreApplication::sendPostedEvents();
    const QList<QNetworkReply *> replies = owner->findChildren<QNetworkReply *>();
    return int(std::count_if(
        replies.cbegin(), replies.cend(), [](const QNetworkReply *reply) { return reply->isRunning(); }));
}
