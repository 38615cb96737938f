#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <atomic>

class Producer;
class Store;

// The production queue: one row per work that waits or is being made, in arrival order.
// Its answers (works ahead, expected time) come from what the rows hold.
class WorkQueue
{
public:
    explicit WorkQueue(Store &store);

    void setProducer(Producer *producer);

    struct Position
    {
        int worksAhead = 0;
        int secondsToFinish = 0;
    };

    bool enqueue(qint64 workId, int frames);
    Position position(qint64 workId) const;
    // Whether the work waits or is being made.
    bool contains(qint64 workId) const;
    // What a submission is told: `work_id`, `wait_work_num`, `pre_finished_second`.
    QJsonObject ticket(qint64 workId) const;
    // Rows for the developer page: work_id, user_id, frames, state, enqueued_at.
    QJsonArray rows() const;

    // A rough production cost, used for the expected time: fixed set-up plus each frame's
    // picture and narration.
    static int estimatedSeconds(int frames) { return 20 + frames * 6; }

private:
    Store &m_store;
    std::atomic<Producer *> m_producer{nullptr};
};
