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
#if defined(Q_OS_LINUX)
#include <poll.h>
#include <sys/syscall.h>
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
#else
    pid_t pid = 0;
    bool isOurParent = false;
    // Linux: the process itself, which turns readable when it ends, reaped or not.
    int pidfd = -1;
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

// Without a pidfd: a dead parent of ours is noticed by our being handed to another parent, and
// any other process by its pid, which a zombie still holds until it is reaped.
bool isGone(int pidfd, pid_t pid, bool isOurParent)
{
#if defined(Q_OS_LINUX)
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        return ::poll(&entry, 1, 0) > 0;
    }
#else
    Q_UNUSED(pidfd);
#endif
    if (isOurParent)
        return getppid() != pid;
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

} // namespace

bool ParentWatch::watch(qint64 parentPid, std::function<void()> onGone, QString *error)
{
    State *state = m_state.get();
    state->pid = pid_t(parentPid);
    state->isOurParent = getppid() == state->pid;
#if defined(Q_OS_LINUX)
    if (state->pid > 1)
        state->pidfd = int(::syscall(SYS_pidfd_open, state->pid, 0));
#endif
    if (state->pid <= 1 || isGone(state->pidfd, state->pid, state->isOurParent)) {
        *error = QStringLiteral("no process %1 to watch").arg(parentPid);
        return false;
    }
    // No parent-death signal: the service may outlive its parent, while another client of the
    // same user still uses it (see ClientWatch), and the signal could not be taken back then.
    state->thread = std::thread([state, onGone = std::move(onGone)] {
        std::unique_lock lock(state->mutex);
        while (!state->cancelled) {
            if (isGone(state->pidfd, state->pid, state->isOurParent)) {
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
#if defined(Q_OS_LINUX)
    if (m_state->pidfd >= 0)
        ::close(m_state->pidfd);
#endif
}

#endif
