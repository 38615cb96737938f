#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// The simulated WeChat QR sign-in: codes waiting for a scan, the long poll that reports
// their state, and the approvals made on the developer page or by --approve-after.
class QrSignIn
{
public:
    using Clock = std::chrono::steady_clock;

    enum Status { Waiting = 0, Scanned = 1, Approved = 2, Cancelled = 3 };

    struct PollResult
    {
        enum Kind { Pending, SignIn, Refused, Unknown, Expired, Used } kind = Unknown;
        int status = Waiting;
        QString openId;
        QString nickname;
    };

    struct Entry
    {
        QString qcode;
        int status = Waiting;
        QDateTime createdAt;
        bool expired = false;
    };

    // At most `maxHeld` polls wait at once; the ones beyond answer at once with the code's
    // status as it is.
    QrSignIn(std::chrono::milliseconds lifetime, std::chrono::milliseconds hold,
        std::optional<std::chrono::milliseconds> approveAfter, int maxHeld = 64);
    ~QrSignIn();

    // New codes one address may ask for in a minute; allowNewCode() counts one and says whether
    // it is within that.
    static constexpr int maxCodesPerMinute = 20;
    bool allowNewCode(const QString &address);
    QString create();
    // A poll that waits for the code's next step is held: `wake` is called once, from the
    // thread that changes the code (or at shutdown), and the poll ends at the returned time at
    // the latest. No hold (answer at once) when the code is unknown or decided, when polls are
    // not held, or when as many wait as may. `pollId` comes from newPollId().
    quint64 newPollId();
    std::optional<Clock::time_point> hold(const QString &qcode, quint64 pollId, std::function<void()> wake);
    // The code's state now, ending the poll `pollId` if it was held. An approval is handed out
    // once.
    PollResult poll(const QString &qcode, quint64 pollId = 0);

    bool markScanned(const QString &qcode);
    bool approve(const QString &qcode, const QString &openId, const QString &nickname);
    bool cancel(const QString &qcode);
    std::optional<Entry> find(const QString &qcode) const;
    QList<Entry> entries() const;

    void shutdown();

    // One-time WeChat authorisation codes, issued on the developer page and exchanged by
    // "/api/wechatLogin" for a session.
    QString issueAuthCode(const QString &openId, const QString &nickname);
    std::optional<std::pair<QString, QString>> redeemAuthCode(const QString &code);

    static bool isWellFormed(const QString &qcode);

private:
    struct Code
    {
        int status = Waiting;
        Clock::time_point created;
        QDateTime createdAt;
        QString openId;
        QString nickname;
        bool delivered = false;
    };

    bool expired(const Code &code, Clock::time_point now) const;
    bool setStatus(const QString &qcode, int from, int to, const QString &openId = QString(),
        const QString &nickname = QString());
    void autoApproveLoop();
    // Takes the watchers of `qcode` (of every code when empty); call their wake outside the lock.
    QList<std::function<void()>> takeWatchers(const QString &qcode);
    static void wakeAll(const QList<std::function<void()>> &wakes);
    void prune(Clock::time_point now);

    const std::chrono::milliseconds m_lifetime;
    const std::chrono::milliseconds m_hold;
    const std::optional<std::chrono::milliseconds> m_approveAfter;
    const int m_maxHeld;
    struct Watcher
    {
        QString qcode;
        std::function<void()> wake;
    };
    // Held polls not yet ended; those still waiting for a change have a watcher.
    int m_held = 0;
    quint64 m_nextPollId = 0;
    QHash<quint64, Watcher> m_watchers;
    QSet<quint64> m_holding;

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QHash<QString, Code> m_codes;
    // The codes in the order they were made, so pruning looks only at the old ones.
    std::deque<std::pair<Clock::time_point, QString>> m_byAge;
    // Codes asked for by each address in its current minute.
    struct Window
    {
        Clock::time_point start;
        int count = 0;
    };
    std::mutex m_windowsMutex;
    QHash<QString, Window> m_windows;
    Clock::time_point m_windowsPruned;
    struct AuthCode
    {
        QString openId;
        QString nickname;
        Clock::time_point issued;
    };
    QHash<QString, AuthCode> m_authCodes;
    bool m_stopping = false;
    std::thread m_autoApprover;
};
