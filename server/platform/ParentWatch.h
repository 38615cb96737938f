#pragma once

#include <QString>

#include <functional>
#include <memory>

// Ends the service when the program that started it is gone, however that program ended (a
// crash or a kill included): a desktop client that brought its own service never leaves it
// running. It watches until it is destroyed.
class ParentWatch
{
public:
    ParentWatch();
    ~ParentWatch();
    ParentWatch(const ParentWatch &) = delete;
    ParentWatch &operator=(const ParentWatch &) = delete;

    // Calls onGone, once and from another thread, when the process parentPid has ended. False
    // with a reason when that process is not running now (it may have ended already).
    bool watch(qint64 parentPid, std::function<void()> onGone, QString *error);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
