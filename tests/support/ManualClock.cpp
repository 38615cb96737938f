/*
 * Moves the manual clock forward by firing each timer that falls due within the step, earliest
 * first, then sets the clock to the target time.
 */
#include "ManualClock.h"

#include <QCoreApplication>

void ManualClock::advance(qint64 ms)
{
    const qint64 target = m_now + ms;
    for (;;) {
        Timer *next = nullptr;
        qint64 nextDue = target + 1;
        for (auto it = m_due.cbegin(); it != m_due.cend(); ++it) {
            if (it.value() < nextDue) {
                next = it.key();
                nextDue = it.value();
            }
        }
        if (!next)
            break;
        m_now = nextDue;
        if (next->isSingleShot())
            m_due.remove(next);
        else
            m_due[next] = nextDue + qMax(1, next->interval());
        fire(next);
        // Let queued work that the timeout started (bus deliveries, deleteLater) run at this time.
        QCoreApplication::sendPostedEvents();
    }
    m_now = target;
}
