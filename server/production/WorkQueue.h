#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <mutex>
#include <optional>

class Producer;
class Store;

// The production queue: one row per work that waits ('waiting') or is being made ('making'),
// in arrival order. A work's status follows its row: 0 while waiting, 1 while made, then 2
// (finished) or 3 (failed) when the row goes. Its answers (works ahead, expected time) come
// from the rows and from the measured times of recent productions.
class WorkQueue
{
public:
    explicit WorkQueue(Store &store);

    void setProducer(Producer *producer);
    // How many works are made at once, for the expected times.
    void setWorkers(int workers) { m_workers = std::max(1, workers); }

    struct Position
    {
        int worksAhead = 0;
        int secondsToFinish = 0;
    };

    // Adds the work's row; call it inside the transaction that stores the work, then wake()
    // the producer once that has been committed.
    void enqueue(qint64 workId, int frames);
    void wake();

    Position position(qint64 workId) const;
    // Whether the work waits or is being made.
    bool contains(qint64 workId) const;
    // What a submission is told: `work_id`, `wait_work_num`, `pre_finished_second`.
    QJsonObject ticket(qint64 workId) const;
    // Rows for the developer page: work_id, user_id, frames, state, enqueued_at.
    QJsonArray rows() const;
    // The latest works of everyone, for the developer page: work_id, user_id, status, video_url.
    QJsonArray recentWorks(int limit) const;

    // Takes the first waiting work: its row becomes 'making' and the work's status 1, together.
    std::optional<qint64> claimNext();
    // The work is done: status 2 with its video, cover, description and first text, its row
    // gone and its time recorded — all or nothing. False when the work was deleted meanwhile.
    bool finish(qint64 workId, const QString &videoPath, const QString &coverPath, const QString &description,
        const QString &firstText, double videoSeconds, double productionSeconds, int frames);
    // A stage failed: status 3, the row gone and its first pictures no longer marked as being
    // painted, so no work stays at 1. When the store cannot record it (a full disk fails the
    // failure too) the work is remembered and settled by settleFailures(), which every claim
    // calls first; returns whether it was recorded now.
    bool fail(qint64 workId);
    // Records the failures the store refused before; returns how many are still unrecorded.
    int settleFailures();
    // At start-up: works that were being made when the service stopped wait again.
    int recover();

    // Expected production time of a work of that many shots, from the recent runs (a rough
    // guess until there are any).
    int estimatedSeconds(int frames) const;

private:
    Store &m_store;
    std::atomic<Producer *> m_producer{nullptr};
    std::atomic<int> m_workers{1};
    std::mutex m_unrecordedMutex;
    QSet<qint64> m_unrecorded;
};
