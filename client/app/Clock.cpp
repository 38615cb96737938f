/*
 * Binds each Timer, at start(), to the one globally installed clock, or to a precise QTimer the
 * Timer creates lazily for itself. The clock pointer is a single global with no locking.
 */
#include "Clock.h"

namespace {
Clock *g_current = nullptr;
} // namespace

Clock *Clock::current()
{
    return g_current;
}

void Clock::setCurrent(Clock *clock)
{
    g_current = clock;
}

void Clock::fire(Timer *timer)
{
    timer->onFired();
}

// Clearing both fields makes a later stop() skip cancel(), so it never calls into the clock that
// has gone.
void Clock::detach(Timer *timer)
{
    timer->m_active = false;
    timer->m_clock = nullptr;
}

Timer::Timer(QObject *parent)
    : QObject(parent)
{ }

Timer::~Timer()
{
    stop();
}

// Stopping first cancels any earlier schedule in whichever backend it used, so a restart never
// leaves two pending firings.
void Timer::start()
{
    stop();
    m_clock = Clock::current();
    m_active = true;
    if (m_clock) {
        m_clock->schedule(this, m_interval);
        return;
    }
    QTimer *timer = systemTimer();
    timer->setSingleShot(m_singleShot);
    timer->start(m_interval);
}

void Timer::start(int ms)
{
    m_interval = ms;
    start();
}

void Timer::stop()
{
    if (m_active && m_clock)
        m_clock->cancel(this);
    else if (m_systemTimer)
        m_systemTimer->stop();
    m_active = false;
}

QTimer *Timer::systemTimer()
{
    if (!m_systemTimer) {
        m_systemTimer = new QTimer(this);
        m_systemTimer->setTimerType(Qt::PreciseTimer);
        connect(m_systemTimer, &QTimer::timeout, this, &Timer::onFired);
    }
    return m_systemTimer;
}

void Timer::onFired()
{
    // Drops a firing that arrives after stop(); a single-shot timer deactivates before emitting,
    // so isActive() is false inside timeout handlers.
    if (!m_active)
        return;
    if (m_singleShot)
        m_active = false;
    emit timeout();
}
