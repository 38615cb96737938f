/*
 * Keeps QR sign-in codes in memory behind one mutex, from a random 128-bit code through scan,
 * approval or cancellation to a one-time hand-out of the signed-in identity. A hash holds each
 * code's state, and an age-ordered deque lets pruning stop at the first young code. hold()
 * registers a poll's wake callback and returns its deadline. setStatus() and the auto-approve
 * thread move codes forward, collect the waiting callbacks under the lock and call them after
 * releasing it. poll() ends the hold and reports the state. Separate one-time authorisation codes
 * live in the same lock and expire after the same lifetime.
 */
#include "QrSignIn.h"

#include <QRandomGenerator>
#include <QRegularExpression>

// The approver thread starts only when approveAfter is set, so autoApproveLoop() can always
// dereference m_approveAfter.
QrSignIn::QrSignIn(std::chrono::milliseconds lifetime, std::chrono::milliseconds hold,
    std::optional<std::chrono::milliseconds> approveAfter, int maxHeld)
    : m_lifetime(lifetime)
    , m_hold(hold)
    , m_approveAfter(approveAfter)
    , m_maxHeld(maxHeld)
{
    if (m_approveAfter)
        m_autoApprover = std::thread([this] { autoApproveLoop(); });
}

QrSignIn::~QrSignIn()
{
    // shutdown() sets m_stopping and notifies m_changed, so the approver's wait ends and its loop
    // exits. Without it, join() would block for good.
    shutdown();
    if (m_autoApprover.joinable())
        m_autoApprover.join();
}

bool QrSignIn::isWellFormed(const QString &qcode)
{
    // Exactly 32 lowercase hex digits, which is the form create() produces.
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(qcode).hasMatch();
}

QString QrSignIn::create()
{
    quint32 words[4];
    // 4 words of 32 bits give 16 bytes, and toHex turns them into 32 lowercase hex characters.
    QRandomGenerator::system()->fillRange(words);
    const QString qcode
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
    const auto now = Clock::now();
    std::lock_guard guard(m_mutex);
    // Each create() first drops codes far past their lifetime, so the table stays bounded without
    // a timer.
    prune(now);
    Code code;
    code.created = now;
    code.createdAt = QDateTime::currentDateTime();
    m_codes.insert(qcode, code);
    m_byAge.emplace_back(now, qcode);
    return qcode;
}

bool QrSignIn::allowNewCode(const QString &address)
{
    constexpr auto minute = std::chrono::minutes(1);
    const auto now = Clock::now();
    std::lock_guard guard(m_windowsMutex);
    // Addresses that asked nothing for a minute are forgotten, once a minute.
    if (now - m_windowsPruned >= minute) {
        // m_windowsPruned starts at the clock's epoch, so the first call always sweeps.
        m_windows.removeIf(
            [&](const QHash<QString, Window>::iterator it) { return now - it->start >= minute; });
        m_windowsPruned = now;
    }
    Window &window = m_windows[address];
    // A count of 0 marks the entry that operator[] has just made, whose start is meaningless.
    // Refused requests still count, but the window restarts one minute after its first request.
    // With the limit of 20, the 21st request in a minute is refused, and the first one a minute
    // later counts as 1.
    if (window.count == 0 || now - window.start >= minute)
        window = Window{now, 0};
    return ++window.count <= maxCodesPerMinute;
}

bool QrSignIn::expired(const Code &code, Clock::time_point now) const
{
    // Approved and Cancelled (status 2 and above) never expire; only Waiting and Scanned do.
    return code.status < Approved && now - code.created >= m_lifetime;
}

void QrSignIn::prune(Clock::time_point now)
{
    // Keep expired codes a while so a late poll learns "expired" rather than "unknown".
    while (!m_byAge.empty() && now - m_byAge.front().first > m_lifetime * 3) {
        m_codes.remove(m_byAge.front().second);
        m_byAge.pop_front();
    }
}

quint64 QrSignIn::newPollId()
{
    std::lock_guard guard(m_mutex);
    // Ids start at 1, so poll()'s default id 0 never matches a hold.
    return ++m_nextPollId;
}

std::optional<QrSignIn::Clock::time_point> QrSignIn::hold(
    const QString &qcode, quint64 pollId, std::function<void()> wake)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_codes.constFind(qcode);
    const auto now = Clock::now();
    // A pollId already watching is refused, so one poll cannot take two slots.
    if (m_stopping || m_hold.count() <= 0 || it == m_codes.constEnd() || it->status >= Approved
        || expired(*it, now) || m_held >= m_maxHeld || m_watchers.contains(pollId))
        return std::nullopt;
    ++m_held;
    // m_holding keeps the id after takeWatchers() removes its watcher, so the slot stays counted
    // until poll() ends it.
    m_holding.insert(pollId);
    m_watchers.insert(pollId, Watcher{qcode, std::move(wake)});
    // Example: with a 25 s hold and a 120 s lifetime, a code made 110 s ago is held for 10 s, so
    // the poll ends no later than the code expires.
    return std::min(now + m_hold, it->created + m_lifetime);
}

QrSignIn::PollResult QrSignIn::poll(const QString &qcode, quint64 pollId)
{
    std::lock_guard guard(m_mutex);
    // The watcher may already have been taken by a wake; removing it again is harmless, and m_held
    // drops only for a poll that was actually held.
    if (m_holding.remove(pollId)) {
        m_watchers.remove(pollId);
        --m_held;
    }
    PollResult result;
    const auto it = m_codes.find(qcode);
    // Unknown code: kind stays Unknown and status stays Waiting.
    if (it == m_codes.end())
        return result;
    result.status = it->status;
    if (expired(*it, Clock::now())) {
        result.kind = PollResult::Expired;
    } else if (it->status == Approved) {
        // The delivered flag lets exactly one poll receive the identity; later polls get Used.
        if (it->delivered) {
            result.kind = PollResult::Used;
        } else {
            it->delivered = true;
            result.kind = PollResult::SignIn;
            result.openId = it->openId;
            result.nickname = it->nickname;
        }
    } else if (it->status == Cancelled) {
        result.kind = PollResult::Refused;
    } else {
        result.kind = PollResult::Pending;
    }
    return result;
}

QList<std::function<void()>> QrSignIn::takeWatchers(const QString &qcode)
{
    QList<std::function<void()>> wakes;
    for (auto it = m_watchers.begin(); it != m_watchers.end();) {
        if (qcode.isEmpty() || it->qcode == qcode) {
            wakes << std::move(it->wake);
            it = m_watchers.erase(it);
        } else {
            ++it;
        }
    }
    return wakes;
}

void QrSignIn::wakeAll(const QList<std::function<void()>> &wakes)
{
    // Called with m_mutex released, so a wake that re-enters this class does not block on the
    // non-recursive mutex.
    for (const auto &wake : wakes)
        wake();
}

bool QrSignIn::setStatus(
    const QString &qcode, int from, int to, const QString &openId, const QString &nickname)
{
    QList<std::function<void()>> wakes;
    {
        std::lock_guard guard(m_mutex);
        auto it = m_codes.find(qcode);
        // Only a status at or below `from` moves on. approve() therefore also accepts a Waiting
        // code, and a second markScanned() fails because Scanned (1) is above Waiting (0).
        if (it == m_codes.end() || it->status > from || expired(*it, Clock::now()))
            return false;
        it->status = to;
        if (to == Approved) {
            it->openId = openId;
            it->nickname = nickname;
        }
        wakes = takeWatchers(qcode);
    }
    // Wakes the auto-approver so it rescans after the change.
    m_changed.notify_all();
    wakeAll(wakes);
    return true;
}

bool QrSignIn::markScanned(const QString &qcode)
{
    return setStatus(qcode, Waiting, Scanned);
}

bool QrSignIn::approve(const QString &qcode, const QString &openId, const QString &nickname)
{
    return setStatus(qcode, Scanned, Approved, openId, nickname);
}

bool QrSignIn::cancel(const QString &qcode)
{
    return setStatus(qcode, Scanned, Cancelled);
}

std::optional<QrSignIn::Entry> QrSignIn::find(const QString &qcode) const
{
    std::lock_guard guard(m_mutex);
    const auto it = m_codes.constFind(qcode);
    if (it == m_codes.constEnd())
        return std::nullopt;
    return Entry{qcode, it->status, it->createdAt, expired(*it, Clock::now())};
}

QList<QrSignIn::Entry> QrSignIn::entries() const
{
    std::lock_guard guard(m_mutex);
    const auto now = Clock::now();
    QList<Entry> list;
    for (auto it = m_codes.constBegin(); it != m_codes.constEnd(); ++it)
        list << Entry{it.key(), it->status, it->createdAt, expired(*it, now)};
    std::sort(
        list.begin(), list.end(), [](const Entry &a, const Entry &b) { return a.createdAt > b.createdAt; });
    return list;
}

void QrSignIn::shutdown()
{
    QList<std::function<void()>> wakes;
    {
        std::lock_guard guard(m_mutex);
        m_stopping = true;
        // An empty qcode makes takeWatchers() take every watcher.
        wakes = takeWatchers(QString());
    }
    m_changed.notify_all();
    wakeAll(wakes);
}

void QrSignIn::autoApproveLoop()
{
    // The lock is held except while waking watchers and inside wait_for, which releases it.
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        const auto now = Clock::now();
        QList<std::function<void()>> wakes;
        for (auto it = m_codes.begin(); it != m_codes.end(); ++it) {
            // Codes that are not yet scanned are approved too, once approveAfter has passed since
            // creation.
            if (it->status < Approved && !expired(*it, now) && now - it->created >= *m_approveAfter) {
                it->status = Approved;
                it->openId = QStringLiteral("wx-auto-approve");
                it->nickname = QStringLiteral("体验用户");
                wakes << takeWatchers(it.key());
            }
        }
        if (!wakes.isEmpty()) {
            lock.unlock();
            wakeAll(wakes);
            lock.lock();
        }
        // Rescans every 100 ms or on notify; m_stopping is checked again after each wake-up.
        m_changed.wait_for(lock, std::chrono::milliseconds(100));
    }
}

QString QrSignIn::issueAuthCode(const QString &openId, const QString &nickname)
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QString code
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
    const auto now = Clock::now();
    std::lock_guard guard(m_mutex);
    // Auth codes older than the lifetime are swept on each issue.
    m_authCodes.removeIf(
        [&](const QHash<QString, AuthCode>::iterator it) { return now - it->issued > m_lifetime; });
    m_authCodes.insert(code, AuthCode{openId, nickname, now});
    return code;
}

std::optional<std::pair<QString, QString>> QrSignIn::redeemAuthCode(const QString &code)
{
    std::lock_guard guard(m_mutex);
    const auto it = m_authCodes.constFind(code);
    if (it == m_authCodes.constEnd())
        return std::nullopt;
    // The entry is copied before erase() invalidates the iterator. It is erased even when stale,
    // so each code is redeemed at most once.
    const AuthCode auth = *it;
    m_authCodes.erase(it);
    if (Clock::now() - auth.issued > m_lifetime)
        return std::nullopt;
    return std::make_pair(auth.openId, auth.nickname);
}
