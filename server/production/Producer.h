#pragma once

#include <QtGlobal>

// Where queued works go to be made. The queue tells the producer about every work it
// accepts (and, at start-up, about the works still waiting); the producer moves a work's
// status on as it paints, voices and assembles it.
class Producer
{
public:
    virtual ~Producer() = default;
    virtual void workQueued(qint64 workId) = 0;
};
