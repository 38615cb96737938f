#pragma once

#include <QString>

class SeedCatalogue;
class Storyboard;
class Store;
class WorkQueue;

// Makes one work, stage by stage: the storyboard's pictures, the narration, the soundtrack,
// the video and its cover, then publishes it. A failing stage fails the work (status 3) and
// logs the stage with the tool's error; a stop of the service leaves it queued to be made again.
class WorkJob
{
public:
    WorkJob(Store &store, WorkQueue &queue, Storyboard &storyboard, const SeedCatalogue &catalogue,
        QString mediaRoot, QString scratchRoot);

    enum class Outcome { Done, Failed, Interrupted };
    Outcome run(qint64 workId);

    // The description the service writes for a work when it is asked for one.
    static QString describe(
        const QString &firstText, int shots, const QString &styleName, const QString &voiceName);

private:
    Store &m_store;
    WorkQueue &m_queue;
    Storyboard &m_storyboard;
    const SeedCatalogue &m_catalogue;
    const QString m_mediaRoot;
    const QString m_scratchRoot;
};
