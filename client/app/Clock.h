#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class Timer;

// The time source behind every timer that a rule depends on (toasts, countdowns, typing,
// reload delays). The system clock drives real QTimers; tests install a clock they advance.
class Clock
{
public:
    virtual ~Clock() = default;

    virtual qint64 nowMs() const = 0;

    static Clock *current();
    // Installs `clock` for timers started from now on; nullptr restores the system clock.
    static void setCurrent(Clock *clock);

protected:
    friend class Timer;
    virtual void schedule(Timer *timer, int ms) = 0;
    virtual void cancel(Timer *timer) = 0;
    static void fire(Timer *timer);
    // For a clock that goes away: its timers stop without calling back into it.
    static void detach(Timer *timer);
};

// A QTimer-like timer whose time comes from Clock::current() at start().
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

    // Backing QTimer for the system clock; created on first use.
    QTimer *systemTimer();

signals:
    void timeout();

private:
    friend class Clock;
    void onFired();

    Clock *m_clock = nullptr;
    QTimer *m_systemTimer = nullptr;
    int m_interval = 0;
    bool m_singleShot = false;
    bool m_active = false;
};
