#include "Platform.h"

#include <QProcess>
#include <QtGlobal>

#if defined(Q_OS_WIN)

#include <windows.h>

#include <mutex>

namespace Platform {

long raiseOpenFileLimit()
{
    // Sockets are not counted against a small per-process limit on Windows.
    return 0;
}

void prepareChild(QProcess &) { }

void adoptChild(QProcess &process)
{
    // A job that kills its processes when its last handle closes, which happens when the
    // service ends, however it ends.
    static HANDLE job = [] {
        HANDLE created = CreateJobObjectW(nullptr, nullptr);
        if (created) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
            info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(created, JobObjectExtendedLimitInformation, &info, sizeof(info));
        }
        return created;
    }();
    if (!job)
        return;
    HANDLE child = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process.processId()));
    if (child) {
        AssignProcessToJobObject(job, child);
        CloseHandle(child);
    }
}

} // namespace Platform

#else

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#if defined(Q_OS_LINUX)
#include <sys/prctl.h>
#endif

namespace Platform {

namespace {

const pid_t g_servicePid = ::getpid();

// Runs in the child between fork and exec: only async-signal-safe calls.
void resetChild()
{
    // The service blocks its stop signals for the thread that waits for them; a tool that
    // inherited that mask could not be stopped.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGPIPE}) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
#if defined(Q_OS_LINUX)
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The service may have ended before the line above.
    if (::getppid() != g_servicePid)
        ::_exit(127);
#endif
}

} // namespace

long raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? 1L << 20 : long(limit.rlim_cur);
}

void prepareChild(QProcess &process)
{
    process.setChildProcessModifier(resetChild);
}

void adoptChild(QProcess &) { }

} // namespace Platform

#endif
