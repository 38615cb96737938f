#include "Clock.h"

#include <QElapsedTimer>

namespace {

class SystemClock final : public Clock
{
public:
    SystemClock() { m_elapsed.start(); }
    qint64 nowMs() const override { return m_elapsed.elapsed(); }

protected:
    void schedule(Timer *timer, int ms) override
    {
        QTimer *t = timer->systemTimer();
        t->setSingleShot(timer->isSingleShot());
        t->start(ms);
    }
    void cancel(Timer *timer) override { timer->systemTimer()->stop(); }

private:
    QElapsedTimer m_elapsed;
};

SystemClock &systemClock()
{
    // Never destroyed: a timer may still stop itself while static objects are torn down at exit.
    static auto *clock = new SystemClock;
    return *clock;
}

Clock *g_current = nullptr;

} // namespace

Clock *Clock::current()
{
    return g_current ? g_current : &systemClock();
}

void Clock::setCurrent(Clock *clock)
{
    g_current = clock;
}

void Clock::fire(Timer *timer)
{
    timer->onFired();
}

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

void Timer::start()
{
    stop();
    m_clock = Clock::current();
    m_active = true;
    m_clock->schedule(this, m_interval);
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
    if (!m_active)
        return;
    if (m_singleShot)
        m_active = false;
    emit timeout();
}
