#pragma once

#include <QHash>
#include <QJsonObject>
#include <QSet>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

class Producer;
class Store;

// The production queue: one job per work that waits ('waiting') or is being made ('making'),
// and one per repaint asked for on a shot. It is fair between users: each job takes its
// owner's next turn, and the line takes jobs by turn, then by arrival, so a user's second job
// waits until every other user's first one has been taken, whether it is a work or a repaint.
// A work's status follows its job: 0 while waiting, 1 while made, then 2 (finished) or 3
// (failed) when the job goes. Its answers (jobs ahead, expected time) come from the jobs and
// from the measured times of recent productions.
class WorkQueue
{
public:
    explicit WorkQueue(Store &store);

    void setProducer(Producer *producer);
    // How many jobs are made at once, for the expected times.
    void setWorkers(int workers) { m_workers = std::max(1, workers); }
    // Works one user may have queued (WorkLimits::kMaxQueuedWorks unless changed).
    void setMaxQueuedWorks(int works) { m_maxQueuedWorks = std::max(1, works); }

    struct Position
    {
        // Jobs that will be made before this one, those being made included; for a work being
        // made, the ones taken before it that are still being made.
        int worksAhead = 0;
        int secondsToFinish = 0;
    };

    // Adds the work's job, or says why not (the user has too many works queued). Call it inside
    // the transaction that stores the work, roll back on a refusal, then wake() the producer
    // once the work has been committed.
    std::optional<QString> enqueue(qint64 workId, int frames);
    // The same for a repaint (a candidate picture still to be painted), refused when its user
    // or its shot has too many waiting.
    std::optional<QString> enqueueRepaint(qint64 candidateId);
    void wake();

    Position position(qint64 workId) const;
    // Jobs ahead of each of the user's waiting works, from one pass over the queue.
    QHash<qint64, int> worksAhead(qint64 userId) const;
    // Whether the work waits or is being made.
    bool contains(qint64 workId) const;
    // What a submission is told: `work_id`, `wait_work_num`, `pre_finished_second`.
    QJsonObject ticket(qint64 workId) const;

    struct Job
    {
        enum Kind { Work, Repaint } kind = Work;
        qint64 id = 0; // the work's id, or the candidate's
    };
    // Takes the next job: its row becomes 'making' and a work's status 1, together.
    std::optional<Job> claimNext();
    // The work is done: status 2 with its video, cover, description and first text, its job
    // gone and its time recorded — all or nothing. False when the work was deleted meanwhile.
    bool finish(qint64 workId, const QString &videoPath, const QString &coverPath, const QString &description,
        const QString &firstText, double videoSeconds, double productionSeconds, int frames);
    // A stage failed: status 3, the job gone and its first pictures no longer marked as being
    // painted, so no work stays at 1. When the store cannot record it (a full disk fails the
    // failure too) the work is remembered and settled by settleFailures(), which every claim
    // calls first; returns whether it was recorded now.
    bool fail(qint64 workId);
    // Records the failures (works' and repaints') the store refused before; returns how many are
    // still unrecorded.
    int settleFailures();
    // The repaint was painted: its job goes, and its time counts towards the next estimates.
    void finishRepaint(qint64 candidateId, double seconds);
    // A repaint failed, or the store refused to record its end: its job goes, and its candidate
    // unless it was marked painted, so the shot no longer shows it as being painted. When the
    // store refuses this too it is settled like a work's failure; returns whether it was now.
    bool failRepaint(qint64 candidateId);
    // At start-up: jobs that were being made when the service stopped wait again.
    int recover();

    // Expected production time of a work of that many shots, and of one repaint, from the
    // recent runs (a rough guess until there are any).
    int estimatedSeconds(int frames) const;
    int estimatedRepaintSeconds() const;

private:
    struct Rates
    {
        double secondsPerFrame = 0; // 0: nothing measured yet
        double repaintSeconds = 0;
    };
    Rates rates() const;
    double jobSeconds(const Rates &rates, bool isWork, int frames) const;
    void forgetRates();
    // Runs `record` in a transaction; when the store refuses it, keeps `id` in `unrecorded` for
    // settleFailures(), else takes it out. Returns whether it was recorded.
    bool recordFailure(QSet<qint64> &unrecorded, qint64 id, const std::function<void()> &record);
    // The turn the user's next job takes; inside the transaction that adds it.
    qint64 nextTurn(qint64 userId);

    Store &m_store;
    std::atomic<Producer *> m_producer{nullptr};
    std::atomic<int> m_workers{1};
    std::atomic<int> m_maxQueuedWorks;
    mutable std::mutex m_ratesMutex;
    mutable std::optional<Rates> m_rates;
    std::mutex m_unrecordedMutex;
    QSet<qint64> m_unrecorded;
    QSet<qint64> m_unrecordedRepaints;
};
