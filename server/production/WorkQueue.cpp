/*
 * Keeps the production queue in the store's queue table and ties each job's row to its work's
 * status, its candidate and the production_runs history, changing them together inside Store
 * transactions. enqueue and enqueueRepaint check the per-user and per-shot limits and give the new
 * row its owner's next turn in the same transaction. claimNext first retries failures the store
 * refused earlier, then takes the waiting row lowest by (turn, id). finish, fail, finishRepaint
 * and failRepaint remove the row; the finishing ones add a timed run and drop the cached rates,
 * which position, worksAhead and the estimates read.
 */
#include "WorkQueue.h"

#include "Producer.h"
#include "Store.h"
#include "WorkLimits.h"

#include <QDateTime>
#include <QJsonObject>

#include <cmath>

namespace {

// production_runs.kind
constexpr int kWorkRun = 0;
constexpr int kRepaintRun = 1;

// Guesses until a production has been measured.
constexpr double kGuessPerWork = 20;
// With nothing measured, a work of 10 shots is guessed at 20 + 6 × 10 = 80 seconds and a repaint
// at 3.
constexpr double kGuessPerFrame = 6;
constexpr double kGuessPerRepaint = 3;

} // namespace

// m_producer stays null until setProducer, so wake() does nothing before then; the queued-work
// limit starts at WorkLimits::kMaxQueuedWorks.
WorkQueue::WorkQueue(Store &store)
    : m_store(store)
    , m_maxQueuedWorks(WorkLimits::kMaxQueuedWorks)
{ }

void WorkQueue::setProducer(Producer *producer)
{
    m_producer = producer;
    // Wakes the new producer at once, so it hears of jobs that may already be waiting when it is
    // set.
    wake();
}

qint64 WorkQueue::nextTurn(qint64 userId)
{
    // The turn being served is the latest one taken; with nothing being made, the first one
    // waiting. A user with nothing queued joins it, so a newcomer is next after the jobs of that
    // turn; a user's further jobs take the turns after the user's last one.
    const QVariantMap row
        = m_store.selectOne(QStringLiteral("SELECT (SELECT MAX(turn) FROM queue WHERE user_id = ?) AS last,"
                                           " (SELECT MAX(turn) FROM queue WHERE state = 'making') AS serving,"
                                           " (SELECT MIN(turn) FROM queue WHERE state = 'waiting') AS head"),
            {userId});
    const QVariant serving = row.value(QStringLiteral("serving"));
    const QVariant head = row.value(QStringLiteral("head"));
    // The turn being served is the highest one among rows being made, else the lowest waiting,
    // else 0 for an empty queue.
    const qint64 current = !serving.isNull() ? serving.toLongLong() : !head.isNull() ? head.toLongLong() : 0;
    const QVariant last = row.value(QStringLiteral("last"));
    // Example: serving turn 4, and the user's last row (waiting or making) holds turn 6, so the
    // new job takes max(4, 7) = 7; a user with no rows gets 4.
    return last.isNull() ? current : std::max(current, last.toLongLong() + 1);
}

std::optional<QString> WorkQueue::enqueue(qint64 workId, int frames)
{
    std::optional<QString> refusal;
    m_store.transaction([&] {
        const QVariantMap work
            = m_store.selectOne(QStringLiteral("SELECT user_id FROM works WHERE id = ?"), {workId});
        // Only the limit gives a refusal; an unknown work is an error that leaves the transaction
        // by throwing.
        if (work.isEmpty())
            throw StoreError("queueing a work that is not stored");
        const qint64 userId = work.value(QStringLiteral("user_id")).toLongLong();
        // Counts the user's work rows, waiting and being made alike; repaint rows have a null
        // work_id and are left out.
        const int queued
            = m_store
                  .selectOne(QStringLiteral(
                                 "SELECT COUNT(*) AS n FROM queue WHERE user_id = ? AND work_id IS NOT NULL"),
                      {userId})
                  .value(QStringLiteral("n"))
                  .toInt();
        // With the limit at 10 and 10 works queued, the eleventh is refused and the message quotes
        // the count, 10.
        if (queued >= m_maxQueuedWorks.load()) {
            refusal = QStringLiteral("您已有%1个作品在排队或制作中，请等其中一个完成后再提交").arg(queued);
            return false;
        }
        // nextTurn runs inside this transaction, so the count, the turn and the insert all see the
        // same queue.
        m_store.insert(QStringLiteral("INSERT INTO queue (user_id, turn, work_id, frames, enqueued_at) "
                                      "VALUES (?, ?, ?, ?, ?)"),
            {userId, nextTurn(userId), workId, frames, Store::now()});
        return true;
    });
    return refusal;
}

std::optional<QString> WorkQueue::enqueueRepaint(qint64 candidateId)
{
    std::optional<QString> refusal;
    m_store.transaction([&] {
        const QVariantMap owner = m_store.selectOne(
            QStringLiteral(
                "SELECT w.user_id, c.frame_id FROM candidates c JOIN frames f ON f.id = c.frame_id "
                "JOIN works w ON w.id = f.work_id WHERE c.id = ?"),
            {candidateId});
        // The candidate's user is found through its frame's work; a candidate missing any link in
        // that join counts as not stored.
        if (owner.isEmpty())
            throw StoreError("queueing a repaint that is not stored");
        const qint64 userId = owner.value(QStringLiteral("user_id")).toLongLong();
        const QVariantMap queued = m_store.selectOne(
            QStringLiteral(
                "SELECT (SELECT COUNT(*) FROM queue WHERE user_id = ? AND candidate_id IS NOT NULL) AS "
                "user_jobs, (SELECT COUNT(*) FROM queue q JOIN candidates c ON c.id = q.candidate_id "
                "WHERE c.frame_id = ?) AS shot_jobs"),
            {userId, owner.value(QStringLiteral("frame_id"))});
        // The shot's limit is checked before the user's, so a user over both is told about the
        // shot; shot_jobs counts the frame's rows in either state.
        if (queued.value(QStringLiteral("shot_jobs")).toInt() >= WorkLimits::kMaxQueuedShotRepaints) {
            refusal = QStringLiteral("这个镜头已有%1张图片在生成中，请等生成完成后再试")
                          .arg(WorkLimits::kMaxQueuedShotRepaints);
            return false;
        }
        if (queued.value(QStringLiteral("user_jobs")).toInt() >= WorkLimits::kMaxQueuedRepaints) {
            refusal = QStringLiteral("您已有%1张图片在生成中，请等生成完成后再试")
                          .arg(WorkLimits::kMaxQueuedRepaints);
            return false;
        }
        // A repaint row always counts as one frame.
        m_store.insert(QStringLiteral("INSERT INTO queue (user_id, turn, candidate_id, frames, enqueued_at) "
                                      "VALUES (?, ?, ?, 1, ?)"),
            {userId, nextTurn(userId), candidateId, Store::now()});
        return true;
    });
    return refusal;
}

void WorkQueue::wake()
{
    // Null until setProducer has run; then the wake does nothing.
    if (Producer *producer = m_producer.load())
        producer->workQueued();
}

WorkQueue::Rates WorkQueue::rates() const
{
    std::lock_guard guard(m_ratesMutex);
    // The cache holds until forgetRates, which each recorded finish calls, so estimates take the
    // store's history only when it has changed.
    if (m_rates)
        return *m_rates;
    Rates rates;
    const QVariantMap works = m_store.selectOne(
        QStringLiteral(
            "SELECT COALESCE(SUM(seconds), 0) AS seconds, COALESCE(SUM(frames), 0) AS frames FROM "
            "(SELECT seconds, frames FROM production_runs WHERE kind = ? ORDER BY id DESC LIMIT 10)"),
        {kWorkRun});
    const double frames = works.value(QStringLiteral("frames")).toDouble();
    // Example: the last ten work runs sum to 180 seconds over 30 frames, giving 6 seconds per
    // frame; with no runs COALESCE gives 0 frames and the rate stays 0, meaning unmeasured.
    if (frames > 0)
        rates.secondsPerFrame = works.value(QStringLiteral("seconds")).toDouble() / frames;
    // The average of the last ten repaint runs, or 0 when there are none, which jobSeconds reads
    // as unmeasured.
    rates.repaintSeconds
        = m_store
              .selectOne(
                  QStringLiteral("SELECT COALESCE(AVG(seconds), 0) AS seconds FROM (SELECT seconds FROM "
                                 "production_runs WHERE kind = ? ORDER BY id DESC LIMIT 10)"),
                  {kRepaintRun})
              .value(QStringLiteral("seconds"))
              .toDouble();
    m_rates = rates;
    return rates;
}

void WorkQueue::forgetRates()
{
    std::lock_guard guard(m_ratesMutex);
    m_rates.reset();
}

double WorkQueue::jobSeconds(const Rates &rates, bool isWork, int frames) const
{
    if (!isWork)
        return rates.repaintSeconds > 0 ? rates.repaintSeconds : kGuessPerRepaint;
    // Unmeasured: 20 + 6 per shot, so even a work of zero shots is guessed at 20 seconds.
    if (rates.secondsPerFrame <= 0)
        return kGuessPerWork + kGuessPerFrame * frames;
    // Measured: the rate times the shots, at least one, so an empty work still takes one frame's
    // time.
    return rates.secondsPerFrame * std::max(frames, 1);
}

int WorkQueue::estimatedSeconds(int frames) const
{
    // Rounded up and never below 1 second: 2.2 becomes 3, and 0.4 becomes 1.
    return std::max(1, int(std::ceil(jobSeconds(rates(), true, frames))));
}

int WorkQueue::estimatedRepaintSeconds() const
{
    return std::max(1, int(std::ceil(jobSeconds(rates(), false, 1))));
}

// The 'own' row exists only when the work has a queue row. The 'making' rows use IS NOT so that
// repaint rows, whose work_id is null, are kept. taken_before is 0 when the work has no row. The
// 'ahead' part is an aggregate without GROUP BY, so it yields one row of zeros when the work is
// not waiting.
WorkQueue::Position WorkQueue::position(qint64 workId) const
{
    // One statement: the work's own job, every job being made, and the sums over the jobs
    // waiting before it (by turn, then arrival).
    const auto rows = m_store.select(
        QStringLiteral(
            "SELECT 'own' AS part, state, 1 AS is_work, frames, started_at, 0 AS taken_before, 0 AS works,"
            " 0 AS repaints, 0 AS work_frames FROM queue WHERE work_id = ? "
            "UNION ALL "
            "SELECT 'making', state, work_id IS NOT NULL, frames, started_at,"
            " COALESCE((turn, id) < (SELECT turn, id FROM queue WHERE work_id = ?), 0), 0, 0, 0 FROM queue "
            "WHERE state = 'making' AND work_id IS NOT ? "
            "UNION ALL "
            "SELECT 'ahead', NULL, NULL, NULL, NULL, 0, COUNT(a.work_id), COUNT(a.candidate_id),"
            " COALESCE(SUM(CASE WHEN a.work_id IS NOT NULL THEN MAX(a.frames, 1) END), 0) "
            "FROM queue o JOIN queue a ON a.state = 'waiting' AND (a.turn, a.id) < (o.turn, o.id) "
            "WHERE o.work_id = ? AND o.state = 'waiting'"),
        {workId, workId, workId, workId});
    const Rates rates = this->rates();
    const QDateTime now = QDateTime::currentDateTime();
    // What is left of a job being made: its expected time less the time it has run.
    auto left = [&](const QVariantMap &row) {
        double seconds = jobSeconds(rates, row.value(QStringLiteral("is_work")).toInt() != 0,
            row.value(QStringLiteral("frames")).toInt());
        const QDateTime started = QDateTime::fromString(
            row.value(QStringLiteral("started_at")).toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (started.isValid())
            seconds = std::max(1.0, seconds - started.secsTo(now));
        return seconds;
    };
    Position position;
    std::optional<QVariantMap> own;
    double ahead = 0;
    int takenBefore = 0; // jobs being made that were taken before this one
    for (const QVariantMap &row : rows) {
        const QString part = row.value(QStringLiteral("part")).toString();
        if (part == QLatin1String("own")) {
            own = row;
        } else if (part == QLatin1String("making")) {
            // Every job being made, whether a work or a repaint, is ahead of a waiting work.
            ++position.worksAhead;
            takenBefore += row.value(QStringLiteral("taken_before")).toInt();
            ahead += left(row);
        } else {
            const int works = row.value(QStringLiteral("works")).toInt();
            const int repaints = row.value(QStringLiteral("repaints")).toInt();
            position.worksAhead += works + repaints;
            // Adds the same per-work time as jobSeconds for all the waiting works at once, with
            // each work's frames already raised to at least 1 in the query.
            ahead += rates.secondsPerFrame > 0
                ? rates.secondsPerFrame * row.value(QStringLiteral("work_frames")).toDouble()
                : kGuessPerWork * works
                    + kGuessPerFrame * row.value(QStringLiteral("work_frames")).toDouble();
            ahead += repaints * jobSeconds(rates, false, 1);
        }
    }
    // A work with no queue row gets zero jobs ahead and zero seconds.
    if (!own)
        return Position();
    // A work being made still counts the ones taken before it that are being made beside it.
    if (own->value(QStringLiteral("state")).toString() == QLatin1String("making"))
        return Position{takenBefore, int(std::ceil(left(*own)))};
    // What is ahead is shared among the workers; then this one is made.
    position.secondsToFinish = int(std::ceil(ahead / m_workers.load()))
        + int(std::ceil(jobSeconds(rates, true, own->value(QStringLiteral("frames")).toInt())));
    return position;
}

QHash<qint64, int> WorkQueue::worksAhead(qint64 userId) const
{
    QHash<qint64, int> ahead;
    // Each waiting row's number by (turn, id), less one, is the count of jobs waiting before it;
    // every job being made is then added. The third waiting row with two being made gives 2 + 2 =
    // 4. Works being made are not listed.
    const auto rows = m_store.select(
        QStringLiteral(
            "SELECT r.work_id, r.n - 1 + (SELECT COUNT(*) FROM queue WHERE state = 'making') AS ahead "
            "FROM (SELECT work_id, user_id, ROW_NUMBER() OVER (ORDER BY turn, id) AS n FROM queue "
            "WHERE state = 'waiting') r WHERE r.user_id = ? AND r.work_id IS NOT NULL"),
        {userId});
    for (const QVariantMap &row : rows)
        ahead.insert(
            row.value(QStringLiteral("work_id")).toLongLong(), row.value(QStringLiteral("ahead")).toInt());
    return ahead;
}

bool WorkQueue::contains(qint64 workId) const
{
    return !m_store.selectOne(QStringLiteral("SELECT id FROM queue WHERE work_id = ?"), {workId}).isEmpty();
}

QJsonObject WorkQueue::ticket(qint64 workId) const
{
    // A work not in the queue gets 0 and 0 from position.
    const Position own = position(workId);
    return QJsonObject{{QStringLiteral("work_id"), workId}, {QStringLiteral("wait_work_num"), own.worksAhead},
        {QStringLiteral("pre_finished_second"), own.secondsToFinish}};
}

std::optional<WorkQueue::Job> WorkQueue::claimNext()
{
    // Earlier failures the store refused are written before another job is taken, so their works
    // leave status 1.
    settleFailures();
    std::optional<Job> claimed;
    m_store.transaction([&] {
        const QVariantMap row = m_store.selectOne(QStringLiteral(
            "SELECT id, work_id, candidate_id FROM queue WHERE state = 'waiting' ORDER BY turn, id LIMIT 1"));
        if (row.isEmpty())
            return true;
        m_store.change(QStringLiteral("UPDATE queue SET state = 'making', started_at = ? WHERE id = ?"),
            {Store::now(), row.value(QStringLiteral("id"))});
        const QVariant workId = row.value(QStringLiteral("work_id"));
        // A repaint row has a null work_id and no work status to change.
        if (workId.isNull()) {
            claimed = Job{Job::Repaint, row.value(QStringLiteral("candidate_id")).toLongLong()};
            return true;
        }
        // The work's status changes in the same transaction as its row, so the two never disagree.
        m_store.change(QStringLiteral("UPDATE works SET status = 1 WHERE id = ?"), {workId});
        claimed = Job{Job::Work, workId.toLongLong()};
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
        // kept is false when no work row was updated, i.e. the work was deleted; its queue row
        // still goes and its run is still recorded.
        kept = m_store.change(
                   QStringLiteral("UPDATE works SET status = 2, video_url = ?, video_cover_url = ?, "
                                  "description = ?, first_text = ?, video_seconds = ? WHERE id = ?"),
                   {videoPath, coverPath, description, firstText, videoSeconds, workId})
            == 1;
        m_store.change(QStringLiteral("DELETE FROM queue WHERE work_id = ?"), {workId});
        m_store.insert(
            QStringLiteral("INSERT INTO production_runs (kind, work_id, frames, seconds, video_seconds, "
                           "finished_at) VALUES (?, ?, ?, ?, ?, ?)"),
            {kWorkRun, workId, frames, productionSeconds, videoSeconds, Store::now()});
        return true;
    });
    // Dropping the cache lets the next estimate include this run.
    forgetRates();
    return kept;
}

bool WorkQueue::recordFailure(QSet<qint64> &unrecorded, qint64 id, const std::function<void()> &record)
{
    // Only StoreError is caught and remembered; any other exception goes to the caller.
    try {
        m_store.transaction([&] {
            record();
            return true;
        });
    } catch (const StoreError &) {
        std::lock_guard guard(m_unrecordedMutex);
        unrecorded.insert(id);
        return false;
    }
    std::lock_guard guard(m_unrecordedMutex);
    // A success removes the id too, so a failure settled on retry is no longer counted.
    unrecorded.remove(id);
    return true;
}

bool WorkQueue::fail(qint64 workId)
{
    return recordFailure(m_unrecorded, workId, [&] {
        m_store.change(QStringLiteral("UPDATE works SET status = 3 WHERE id = ?"), {workId});
        m_store.change(QStringLiteral("DELETE FROM queue WHERE work_id = ?"), {workId});
        // Nothing paints them any more; their files are painted from their rows when asked for.
        m_store.change(QStringLiteral("UPDATE candidates SET painting_status = 2 WHERE kind = 0 AND "
                                      "painting_status < 2 AND frame_id IN "
                                      "(SELECT id FROM frames WHERE work_id = ?)"),
            {workId});
    });
}

int WorkQueue::settleFailures()
{
    QSet<qint64> works;
    QSet<qint64> repaints;
    {
        std::lock_guard guard(m_unrecordedMutex);
        // The sets are swapped out under the mutex and retried after it is released; recordFailure
        // takes the same non-recursive mutex, and a retry that fails again puts its id back.
        works.swap(m_unrecorded);
        repaints.swap(m_unrecordedRepaints);
    }
    int left = 0;
    for (qint64 workId : std::as_const(works))
        left += fail(workId) ? 0 : 1;
    for (qint64 candidateId : std::as_const(repaints))
        left += failRepaint(candidateId) ? 0 : 1;
    return left;
}

bool WorkQueue::failRepaint(qint64 candidateId)
{
    return recordFailure(m_unrecordedRepaints, candidateId, [&] {
        m_store.change(QStringLiteral("DELETE FROM queue WHERE candidate_id = ?"), {candidateId});
        // The candidate is deleted only if its kind is not 0 and its painting_status is below 2;
        // its queue row goes in every case.
        m_store.change(
            QStringLiteral("DELETE FROM candidates WHERE id = ? AND kind <> 0 AND painting_status < 2"),
            {candidateId});
    });
}

void WorkQueue::finishRepaint(qint64 candidateId, double seconds)
{
    m_store.transaction([&] {
        m_store.change(QStringLiteral("DELETE FROM queue WHERE candidate_id = ?"), {candidateId});
        // A repaint run has no work_id, one frame and no video seconds; its time feeds
        // repaintSeconds.
        m_store.insert(QStringLiteral("INSERT INTO production_runs (kind, frames, seconds, video_seconds, "
                                      "finished_at) VALUES (?, 1, ?, 0, ?)"),
            {kRepaintRun, seconds, Store::now()});
        return true;
    });
    forgetRates();
}

int WorkQueue::recover()
{
    int resumed = 0;
    m_store.transaction([&] {
        // The count covers work and repaint rows that were being made.
        resumed = m_store.change(
            QStringLiteral("UPDATE queue SET state = 'waiting', started_at = NULL WHERE state = 'making'"));
        // A work whose row now waits again goes back to status 0.
        m_store.change(QStringLiteral("UPDATE works SET status = 0 WHERE status = 1 AND id IN "
                                      "(SELECT work_id FROM queue WHERE work_id IS NOT NULL)"));
        // A work left waiting or being made without a job would wait for ever: it counts as failed.
        m_store.change(QStringLiteral("UPDATE works SET status = 3 WHERE status IN (0, 1) AND id NOT IN "
                                      "(SELECT work_id FROM queue WHERE work_id IS NOT NULL)"));
        return true;
    });
    return resumed;
}
