/*
 * Counts the live client processes, each watched by its own ParentWatch whose thread calls gone()
 * when that process ends. The last end fires onAllGone exactly once, and from then on add refuses
 * new clients.
 */
#include "ClientWatch.h"

ClientWatch::ClientWatch(std::function<void()> onAllGone)
    : m_onAllGone(std::move(onAllGone))
{ }

ClientWatch::~ClientWatch()
{
    // The watches' threads call gone(), which takes the mutex: let them end without it held.
    std::vector<std::unique_ptr<ParentWatch>> watches;
    {
        std::lock_guard lock(m_mutex);
        watches.swap(m_watches);
    }
}

bool ClientWatch::add(qint64 pid, QString *error)
{
    std::lock_guard lock(m_mutex);
    if (m_fired) {
        *error = QStringLiteral("the service is stopping");
        return false;
    }
    auto watch = std::make_unique<ParentWatch>();
    if (!watch->watch(
            pid, [this] { gone(); }, error))
        return false;
    m_watches.push_back(std::move(watch));
    ++m_running;
    return true;
}

bool ClientWatch::isWatching() const
{
    std::lock_guard lock(m_mutex);
    return !m_watches.empty();
}

void ClientWatch::gone()
{
    {
        std::lock_guard lock(m_mutex);
        // m_running counts only the adds that succeeded, and m_fired stops a second callback.
        if (--m_running > 0 || m_fired)
            return;
        m_fired = true;
    }
    // Called after the lock is released, so the callback may call add or isWatching without
    // deadlocking.
    m_onAllGone();
}
