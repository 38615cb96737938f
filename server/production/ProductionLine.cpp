#include "ProductionLine.h"

#include "ChildProcess.h"
#include "Store.h"
#include "Storyboard.h"
#include "WorkJob.h"
#include "WorkQueue.h"

#include <QElapsedTimer>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLine, "qirvo.server.production")

ProductionLine::ProductionLine(Store &store, WorkQueue &queue, Storyboard &storyboard,
    const SeedCatalogue &catalogue, QString mediaRoot, QString scratchRoot)
    : m_store(store)
    , m_queue(queue)
    , m_storyboard(storyboard)
    , m_catalogue(catalogue)
    , m_mediaRoot(std::move(mediaRoot))
    , m_scratchRoot(std::move(scratchRoot))
{ }

ProductionLine::~ProductionLine()
{
    stop();
}

void ProductionLine::start(int workers)
{
    const int resumed = m_queue.recover();
    if (resumed > 0)
        qCInfo(lcLine) << resumed << "work(s) interrupted by the last stop will be made again";
    m_queue.setWorkers(workers);
    for (int i = 0; i < workers; ++i)
        m_workers.emplace_back([this] { work(); });
    m_queue.setProducer(this);
}

void ProductionLine::stop()
{
    m_queue.setProducer(nullptr);
    {
        std::lock_guard guard(m_mutex);
        if (m_stopping && m_workers.empty())
            return;
        m_stopping = true;
    }
    ChildProcess::stopAll();
    m_wake.notify_all();
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

void ProductionLine::workQueued()
{
    {
        std::lock_guard guard(m_mutex);
        ++m_signals;
    }
    m_wake.notify_all();
}

void ProductionLine::paint(qint64 candidateId)
{
    QElapsedTimer clock;
    clock.start();
    QString error;
    try {
        if (m_storyboard.paintCandidate(candidateId, &error)) {
            m_queue.finishRepaint(candidateId, clock.elapsed() / 1000.0);
            return;
        }
    } catch (const StoreError &e) {
        error = QString::fromUtf8(e.what());
    }
    // The candidate is dropped with its job, now or as soon as the store lets us: the shot never
    // shows it as being painted for longer.
    qCWarning(lcLine).noquote() << "repaint" << candidateId << "failed:" << error;
    m_queue.failRepaint(candidateId);
}

void ProductionLine::make(WorkJob &job, qint64 workId)
{
    try {
        job.run(workId);
    } catch (const StoreError &e) {
        // Never leave the work at 1: it fails now, or as soon as the store lets us say so.
        qCWarning(lcLine).noquote() << QStringLiteral("work %1 failed, the store refused: %2")
                                           .arg(workId)
                                           .arg(QString::fromUtf8(e.what()));
        m_queue.fail(workId);
    }
}

void ProductionLine::work()
{
    WorkJob job(m_store, m_queue, m_storyboard, m_catalogue, m_mediaRoot, m_scratchRoot);
    quint64 seen = 0;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            if (m_stopping)
                return;
            seen = m_signals;
        }
        bool busy = false;
        try {
            // Works and repaints come from one queue, in their owners' turns.
            if (const auto next = m_queue.claimNext()) {
                busy = true;
                if (next->kind == WorkQueue::Job::Repaint)
                    paint(next->id);
                else
                    make(job, next->id);
            }
        } catch (const StoreError &e) {
            // The store is failing; wait for the next nudge rather than spin on it.
            qCWarning(lcLine) << "production paused:" << e.what();
            busy = false;
        }
        if (busy)
            continue;
        // A failure the store could not record yet is tried again every second.
        bool unrecorded = false;
        try {
            unrecorded = m_queue.settleFailures() > 0;
        } catch (const StoreError &) {
            unrecorded = true;
        }
        std::unique_lock lock(m_mutex);
        // A nudge that came while this worker looked for work counts; otherwise sleep until one
        // comes (or a while, to pick up what a failing store held back).
        m_wake.wait_for(lock, unrecorded ? std::chrono::seconds(1) : std::chrono::seconds(5),
            [&] { return m_stopping || m_signals != seen; });
    }
}
