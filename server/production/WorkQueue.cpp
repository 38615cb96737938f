#include "WorkQueue.h"

#include "Producer.h"
#include "Store.h"

#include <QDateTime>
#include <QJsonObject>

WorkQueue::WorkQueue(Store &store)
    : m_store(store)
{ }

void WorkQueue::setProducer(Producer *producer)
{
    m_producer = producer;
    wake();
}

void WorkQueue::enqueue(qint64 workId, int frames)
{
    m_store.insert(QStringLiteral("INSERT INTO queue (work_id, frames, enqueued_at) VALUES (?, ?, ?)"),
        {workId, frames, Store::now()});
}

void WorkQueue::wake()
{
    if (Producer *producer = m_producer.load())
        producer->workQueued();
}

int WorkQueue::estimatedSeconds(int frames) const
{
    const QVariantMap recent = m_store.selectOne(QStringLiteral(
        "SELECT COUNT(*) AS n, COALESCE(SUM(seconds), 0) AS seconds, COALESCE(SUM(frames), 0) AS "
        "frames FROM (SELECT seconds, frames FROM production_runs ORDER BY id DESC LIMIT 10)"));
    const int runs = recent.value(QStringLiteral("n")).toInt();
    const double measuredFrames = recent.value(QStringLiteral("frames")).toDouble();
    if (runs == 0 || measuredFrames <= 0)
        return 20 + frames * 6;
    const double perFrame = recent.value(QStringLiteral("seconds")).toDouble() / measuredFrames;
    return std::max(1, int(std::ceil(perFrame * std::max(frames, 1))));
}

WorkQueue::Position WorkQueue::position(qint64 workId) const
{
    Position position;
    const QVariantMap own
        = m_store.selectOne(QStringLiteral("SELECT id, frames FROM queue WHERE work_id = ?"), {workId});
    if (own.isEmpty())
        return position;
    const auto ahead = m_store.select(
        QStringLiteral("SELECT frames, state, started_at FROM queue WHERE id < ? ORDER BY id"),
        {own.value(QStringLiteral("id"))});
    position.worksAhead = int(ahead.size());
    // What is left of the works ahead is shared among the workers; then this one is made.
    const QDateTime now = QDateTime::currentDateTime();
    double left = 0;
    for (const QVariantMap &row : ahead) {
        double seconds = estimatedSeconds(row.value(QStringLiteral("frames")).toInt());
        if (row.value(QStringLiteral("state")).toString() == QLatin1String("making")) {
            const QDateTime started = QDateTime::fromString(
                row.value(QStringLiteral("started_at")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (started.isValid())
                seconds = std::max(1.0, seconds - started.secsTo(now));
        }
        left += seconds;
    }
    position.secondsToFinish = int(std::ceil(left / m_workers.load()))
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

QJsonArray WorkQueue::recentWorks(int limit) const
{
    QJsonArray out;
    const auto rows = m_store.select(QStringLiteral("SELECT id AS work_id, user_id, status, video_url, "
                                                    "created_at FROM works ORDER BY id DESC LIMIT ?"),
        {limit});
    for (const QVariantMap &row : rows)
        out << QJsonObject::fromVariantMap(row);
    return out;
}

std::optional<qint64> WorkQueue::claimNext()
{
    settleFailures();
    std::optional<qint64> claimed;
    m_store.transaction([&] {
        const QVariantMap row = m_store.selectOne(
            QStringLiteral("SELECT id, work_id FROM queue WHERE state = 'waiting' ORDER BY id LIMIT 1"));
        if (row.isEmpty())
            return true;
        m_store.change(QStringLiteral("UPDATE queue SET state = 'making', started_at = ? WHERE id = ?"),
            {Store::now(), row.value(QStringLiteral("id"))});
        m_store.change(QStringLiteral("UPDATE works SET status = 1 WHERE id = ?"),
            {row.value(QStringLiteral("work_id"))});
        claimed = row.value(QStringLiteral("work_id")).toLongLong();
        return true;
    });
    return claimed;
}

bool WorkQueue::finish(qint64 workId, const QString &videoPath, const QString &coverPath,
    const QString &description, const QString &firstText, double videoSeconds, double productionSeconds,
    int frames)
{
    bool kept = false;
    m_store.transaction([&] {
        kept = m_store.change(
                   QStringLiteral("UPDATE works SET status = 2, video_url = ?, video_cover_url = ?, "
                                  "description = ?, first_text = ?, video_seconds = ? WHERE id = ?"),
                   {videoPath, coverPath, description, firstText, videoSeconds, workId})
            == 1;
        m_store.change(QStringLiteral("DELETE FROM queue WHERE work_id = ?"), {workId});
        m_store.insert(QStringLiteral("INSERT INTO production_runs (work_id, frames, seconds, video_seconds, "
                                      "finished_at) VALUES (?, ?, ?, ?, ?)"),
            {workId, frames, productionSeconds, videoSeconds, Store::now()});
        return true;
    });
    return kept;
}

bool WorkQueue::fail(qint64 workId)
{
    try {
        m_store.transaction([&] {
            m_store.change(QStringLiteral("UPDATE works SET status = 3 WHERE id = ?"), {workId});
            m_store.change(QStringLiteral("DELETE FROM queue WHERE work_id = ?"), {workId});
            // Nothing paints them any more; their files are painted from their rows when asked for.
            m_store.change(QStringLiteral("UPDATE candidates SET painting_status = 2 WHERE kind = 0 AND "
                                          "painting_status < 2 AND frame_id IN "
                                          "(SELECT id FROM frames WHERE work_id = ?)"),
                {workId});
            return true;
        });
    } catch (const StoreError &) {
        std::lock_guard guard(m_unrecordedMutex);
        m_unrecorded.insert(workId);
        return false;
    }
    std::lock_guard guard(m_unrecordedMutex);
    m_unrecorded.remove(workId);
    return true;
}

int WorkQueue::settleFailures()
{
    QSet<qint64> waiting;
    {
        std::lock_guard guard(m_unrecordedMutex);
        waiting.swap(m_unrecorded);
    }
    int left = 0;
    for (qint64 workId : std::as_const(waiting))
        left += fail(workId) ? 0 : 1;
    return left;
}

int WorkQueue::recover()
{
    int resumed = 0;
    m_store.transaction([&] {
        resumed = m_store.change(
            QStringLiteral("UPDATE queue SET state = 'waiting', started_at = NULL WHERE state = 'making'"));
        m_store.change(QStringLiteral(
            "UPDATE works SET status = 0 WHERE status = 1 AND id IN (SELECT work_id FROM queue)"));
        // A work left waiting or being made without a row would wait for ever: it counts as failed.
        m_store.change(QStringLiteral(
            "UPDATE works SET status = 3 WHERE status IN (0, 1) AND id NOT IN (SELECT work_id FROM queue)"));
        return true;
    });
    return resumed;
}
