#pragma once

#include "Producer.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class SeedCatalogue;
class Storyboard;
class Store;
class WorkJob;
class WorkQueue;

// The line: a fixed number of worker threads take jobs from the queue in the order it gives
// (fair between users) and make each one: a work (WorkJob) or a repaint a user asked for.
// Jobs left unfinished by an earlier run are taken up again at start.
class ProductionLine : public Producer
{
public:
    ProductionLine(Store &store, WorkQueue &queue, Storyboard &storyboard, const SeedCatalogue &catalogue,
        QString mediaRoot, QString scratchRoot);
    ~ProductionLine() override;

    void start(int workers);
    // Ends the running tools and waits for the workers; what they were making stays queued.
    void stop();

    void workQueued() override;

private:
    void work();
    void paint(qint64 candidateId);
    void make(WorkJob &job, qint64 workId);

    Store &m_store;
    WorkQueue &m_queue;
    Storyboard &m_storyboard;
    const SeedCatalogue &m_catalogue;
    const QString m_mediaRoot;
    const QString m_scratchRoot;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    quint64 m_signals = 0;
    std::vector<std::thread> m_workers;
};
