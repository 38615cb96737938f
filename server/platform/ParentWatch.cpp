#include "ParentWatch.h"

#include <QtGlobal>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

struct ParentWatch::State
{
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;
    std::thread thread;
#if defined(Q_OS_WIN)
    HANDLE parent = nullptr;
    HANDLE cancel = nullptr;
#endif
};

ParentWatch::ParentWatch()
    : m_state(std::make_unique<State>())
{ }

#if defined(Q_OS_WIN)

bool ParentWatch::watch(qint64 parentPid, std::function<void()> onGone, QString *error)
{
    m_state->parent = OpenProcess(SYNCHRONIZE, FALSE, DWORD(parentPid));
    if (!m_state->parent) {
        *error = QStringLiteral("no process %1 to watch (error %2)").arg(parentPid).arg(GetLastError());
        return false;
    }
    if (WaitForSingleObject(m_state->parent, 0) == WAIT_OBJECT_0) {
        *error = QStringLiteral("the process %1 has ended already").arg(parentPid);
        return false;
    }
    m_state->cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    State *state = m_state.get();
    state->thread = std::thread([state, onGone = std::move(onGone)] {
        const HANDLE handles[] = {state->parent, state->cancel};
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0)
            onGone();
    });
    return true;
}

ParentWatch::~ParentWatch()
{
    if (m_state->cancel)
        SetEvent(m_state->cancel);
    if (m_state->thread.joinable())
        m_state->thread.join();
    if (m_state->cancel)
        CloseHandle(m_state->cancel);
    if (m_state->parent)
        CloseHandle(m_state->parent);
}

#else

namespace {

// A dead parent of ours is noticed by our being handed to another parent: its pid may linger as
// a zombie that kill(pid, 0) still finds. Any other process is looked up by its pid.
bool isGone(pid_t pid, bool isOurParent)
{
    if (isOurParent)
        return getppid() != pid;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

bool ParentWatch::watch(qint64 parentPid, std::function<void()> onGone, QString *error)
{
    const auto pid = pid_t(parentPid);
    const bool isOurParent = getppid() == pid;
    if (pid <= 1 || isGone(pid, isOurParent)) {
        *error = QStringLiteral("no process %1 to watch").arg(parentPid);
        return false;
    }
    // No parent-death signal: the service may outlive its parent, while another client of the
    // same user still uses it (see ClientWatch), and the signal could not be taken back then.
    State *state = m_state.get();
    state->thread = std::thread([state, pid, isOurParent, onGone = std::move(onGone)] {
        std::unique_lock lock(state->mutex);
        while (!state->cancelled) {
            if (isGone(pid, isOurParent)) {
                lock.unlock();
                onGone();
                return;
            }
            state->changed.wait_for(lock, std::chrono::milliseconds(250));
        }
    });
    return true;
}

ParentWatch::~ParentWatch()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->cancelled = true;
    }
    m_state->changed.notify_all();
    if (m_state->thread.joinable())
        m_state->thread.join();
}

#endif
