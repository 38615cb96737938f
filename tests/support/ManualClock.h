#pragma once

#include "Clock.h"

#include <QHash>

// A clock that only moves when a test says so. advance() fires every due timer in time order,
// repeating timers as often as their interval fits, so a rule's timing is tested without waiting.
class ManualClock final : public Clock
{
public:
    ManualClock() { Clock::setCurrent(this); }
    ~ManualClock() override
    {
        for (auto it = m_due.cbegin(); it != m_due.cend(); ++it)
            detach(it.key());
        Clock::setCurrent(nullptr);
    }

    qint64 nowMs() const override { return m_now; }
    void advance(qint64 ms);

protected:
    void schedule(Timer *timer, int ms) override { m_due.insert(timer, m_now + qMax(0, ms)); }
    void cancel(Timer *timer) override { m_due.remove(timer); }

private:
    qint64 m_now = 0;
    QHash<Timer *, qint64> m_due;
};
