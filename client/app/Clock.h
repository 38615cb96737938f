#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class Timer;

// The time source behind every timer that a rule depends on (toasts, countdowns, typing,
// reload delays). Without an installed clock, timers run on real QTimers of their own; tests
// install a clock they advance. There is no clock object for the system's time, so nothing
// here has to outlive the timers.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0;

    // The installed clock, or nullptr while the system's time rules.
    static Clock *current();
    // Installs `clock` for timers started from now on; nullptr restores the system's time.
    static void setCurrent(Clock *clock);

protected:
    friend class Timer;
    virtual void schedule(Timer *timer, int ms) = 0;
    virtual void cancel(Timer *timer) = 0;
    static void fire(Timer *timer);
    // For a clock that goes away: its timers stop without calling back into it.
    static void detach(Timer *timer);
};

// A QTimer-like timer whose time comes from Clock::current() at start() (a QTimer of its own
// when no clock is installed).
class Timer : public QObject
{
    Q_OBJECT
public:
    explicit Timer(QObject *parent = nullptr);
    ~Timer() override;

    void setInterval(int ms) { m_interval = ms; }
    int interval() const { return m_interval; }
    void setSingleShot(bool singleShot) { m_singleShot = singleShot; }
    bool isSingleShot() const { return m_singleShot; }
    bool isActive() const { return m_active; }

    void start();
    void start(int ms);
    void stop();

signals:
    void timeout();

private:
    friend class Clock;
    void onFired();
    // Backing QTimer for the system's time; created on first use.
    QTimer *systemTimer();

    Clock *m_clock = nullptr;
    QTimer *m_systemTimer = nullptr;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
};
