#include "WorkQueue.h"

#include "Producer.h"
#include "Store.h"

#include <QJsonObject>

WorkQueue::WorkQueue(Store &store)
    : m_store(store)
{ }

void WorkQueue::setProducer(Producer *producer)
{
    m_producer = producer;
    if (!producer)
        return;
    for (const QVariantMap &row : m_store.select(QStringLiteral("SELECT work_id FROM queue ORDER BY id")))
        producer->workQueued(row.value(QStringLiteral("work_id")).toLongLong());
}

bool WorkQueue::enqueue(qint64 workId, int frames)
{
    if (m_store.insert(QStringLiteral("INSERT INTO queue (work_id, frames, enqueued_at) VALUES (?, ?, ?)"),
            {workId, frames, Store::now()})
        < 0)
        return false;
    if (Producer *producer = m_producer.load())
        producer->workQueued(workId);
    return true;
}

WorkQueue::Position WorkQueue::position(qint64 workId) const
{
    Position position;
    const QVariantMap own
        = m_store.selectOne(QStringLiteral("SELECT id, frames FROM queue WHERE work_id = ?"), {workId});
    if (own.isEmpty())
        return position;
    const QVariantMap ahead = m_store.selectOne(
        QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(frames), 0) AS frames FROM queue WHERE id < ?"),
        {own.value(QStringLiteral("id"))});
    position.worksAhead = ahead.value(QStringLiteral("n")).toInt();
    position.secondsToFinish = position.worksAhead * estimatedSeconds(0)
        + ahead.value(QStringLiteral("frames")).toInt() * (estimatedSeconds(1) - estimatedSeconds(0))
        + estimatedSeconds(own.value(QStringLiteral("frames")).toInt());
    return position;
}

bool WorkQueue::contains(qint64 workId) const
{
    return !m_store.selectOne(QStringLiteral("SELECT id FROM queue WHERE work_id = ?"), {workId}).isEmpty();
}

QJsonObject WorkQueue::ticket(qint64 workId) const
{
    const Position own = position(workId);
    return QJsonObject{{QStringLiteral("work_id"), workId}, {QStringLiteral("wait_work_num"), own.worksAhead},
        {QStringLiteral("pre_finished_second"), own.secondsToFinish}};
}

QJsonArray WorkQueue::rows() const
{
    QJsonArray out;
    const auto rows
        = m_store.select(QStringLiteral("SELECT q.work_id, w.user_id, q.frames, q.state, q.enqueued_at FROM "
                                        "queue q JOIN works w ON w.id = q.work_id "
                                        "ORDER BY q.id"));
    for (const QVariantMap &row : rows)
        out << QJsonObject::fromVariantMap(row);
    return out;
}
