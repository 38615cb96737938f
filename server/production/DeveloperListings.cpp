/*
 * Turns store queries into JSON arrays with one object per row, keyed by the selected column
 * names.
 */
#include "DeveloperListings.h"

#include "Store.h"

#include <QJsonObject>

namespace {

QJsonArray objects(const QList<QVariantMap> &rows)
{
    QJsonArray out;
    for (const QVariantMap &row : rows)
        out << QJsonObject::fromVariantMap(row);
    return out;
}

} // namespace

QJsonArray DeveloperListings::queuedWorks(Store &store)
{
    // Ordering by the comparison puts rows that are not waiting (false sorts first) ahead of
    // waiting ones, each group by turn and then id.
    return objects(store.select(
        QStringLiteral("SELECT q.work_id, q.user_id, q.frames, q.state, q.enqueued_at FROM queue q "
                       "WHERE q.work_id IS NOT NULL ORDER BY q.state = 'waiting', q.turn, q.id")));
}

QJsonArray DeveloperListings::recentWorks(Store &store, int limit)
{
    // Newest first by id, with limit bound as a parameter.
    return objects(store.select(QStringLiteral("SELECT id AS work_id, user_id, status, video_url, "
                                               "created_at FROM works ORDER BY id DESC LIMIT ?"),
        {limit}));
}
