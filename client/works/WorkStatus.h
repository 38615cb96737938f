#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// What the works list shows for a work's production state, and what a tap on its row does.
namespace WorkStatus {

enum Value { Queued = 0, Producing = 1, Finished = 2, Failed = 3 };

enum class Tap { Nothing, ShowProducing, OpenFinished };

struct View
{
    QString line;
    QString placeholder;
    bool failedBadge = false;
    Tap tap = Tap::Nothing;
};

// The integer the service sent; nothing for a missing value, a text or a fraction.
std::optional<qint64> integer(const QVariant &value);

View viewOf(const QVariantMap &work);

} // namespace WorkStatus
