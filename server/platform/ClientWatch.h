#pragma once

#include "ParentWatch.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// The clients that keep the service running: the one that started it, and every other client of
// the same user that found it running and uses it. When the last of them has ended the service
// stops, so that no client is left talking to nothing and no service outlives its clients.
class ClientWatch
{
public:
    explicit ClientWatch(std::function<void()> onAllGone);
    ~ClientWatch();

    // Watches one more client process; false with a reason when it is not running, or when
    // the watch has fired already (the service is stopping).
    bool add(qint64 pid, QString *error);
    bool isWatching() const;

private:
    void gone();

    const std::function<void()> m_onAllGone;
    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<ParentWatch>> m_watches;
    int m_running = 0;
    bool m_fired = false;
};
