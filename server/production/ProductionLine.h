#pragma once

#include "Producer.h"

#include <QSet>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class SeedCatalogue;
class Storyboard;
class Store;
class WorkQueue;

// The line: a fixed number of worker threads take works from the queue in order and make
// each one (WorkJob); between works they paint the repaints users asked for, which are short
// and should not wait behind a long video. Works left unfinished by an earlier run are taken
// up again at start.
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
    bool nextRepaint(qint64 *candidateId);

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
    QSet<qint64> m_repainting;
    std::vector<std::thread> m_workers;
};
