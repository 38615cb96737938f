#include "StopSignals.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
bool g_stopRequested = false;
bool g_cancelled = false;
bool g_finished = false;

// Runs on a thread the system starts for it.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        break;
    default:
        return FALSE;
    }
    std::unique_lock lock(g_mutex);
    g_stopRequested = true;
    g_changed.notify_all();
    // For the last three the process ends as soon as this returns: give the program the few
    // seconds the system allows to finish stopping.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        g_changed.wait_for(lock, std::chrono::seconds(4), [] { return g_finished; });
    return TRUE;
}

} // namespace

StopSignals::StopSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals()
{
    {
        std::lock_guard lock(g_mutex);
        g_finished = true;
    }
    g_changed.notify_all();
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
}

bool StopSignals::waitForStop()
{
    std::unique_lock lock(g_mutex);
    g_changed.wait(lock, [] { return g_stopRequested || g_cancelled; });
    return g_stopRequested;
}

void StopSignals::cancelWait()
{
    {
        std::lock_guard lock(g_mutex);
        g_cancelled = true;
    }
    g_changed.notify_all();
}

void StopSignals::requestStop()
{
    {
        std::lock_guard lock(g_mutex);
        g_stopRequested = true;
    }
    g_changed.notify_all();
}

#else

#include <csignal>
#include <pthread.h>
#include <unistd.h>

namespace {

// SIGUSR1 only ends the wait. The signals stay blocked to the end of the process: a cancel that
// arrives after the wait has ended must not be delivered with its default action (termination).
sigset_t waitedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);
    return set;
}

} // namespace

StopSignals::StopSignals()
{
    const sigset_t set = waitedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

StopSignals::~StopSignals() = default;

bool StopSignals::waitForStop()
{
    const sigset_t set = waitedSignals();
    int received = 0;
    while (sigwait(&set, &received) != 0) { }
    return received != SIGUSR1;
}

void StopSignals::cancelWait()
{
    // To the process, not a thread: whichever thread waits (or will) takes it.
    kill(getpid(), SIGUSR1);
}

void StopSignals::requestStop()
{
    kill(getpid(), SIGTERM);
}

#endif
