#pragma once

// Where queued works go to be made. The queue wakes the producer whenever a work has been
// queued (after the transaction that queued it); the producer takes the work from the queue.
class Producer
{
public:
    virtual ~Producer() = default;
    virtual void workQueued() = 0;
};
