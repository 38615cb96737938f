#include "ChildProcess.h"

#include "Platform.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace ChildProcess {

namespace {

std::atomic<bool> g_stopping{false};

// Tools running at once, across the production line and the media made on demand: each is
// busy on a core, so more would only make all of them slower.
std::mutex g_slotsMutex;
std::condition_variable g_slotsChanged;
int g_running = 0;
int g_maxRunning = std::max(1, QThread::idealThreadCount());

class Slot
{
public:
    explicit Slot(const QDeadlineTimer &deadline)
    {
        std::unique_lock lock(g_slotsMutex);
        // In short steps, so that a stop is noticed.
        while (g_running >= g_maxRunning && !g_stopping && !deadline.hasExpired())
            g_slotsChanged.wait_for(lock, std::chrono::milliseconds(100));
        m_taken = g_running < g_maxRunning && !g_stopping;
        if (m_taken)
            ++g_running;
    }
    ~Slot()
    {
        if (!m_taken)
            return;
        {
            std::lock_guard guard(g_slotsMutex);
            --g_running;
        }
        g_slotsChanged.notify_one();
    }
    bool taken() const { return m_taken; }

private:
    bool m_taken = false;
};

} // namespace

void setMaxRunning(int count)
{
    std::lock_guard guard(g_slotsMutex);
    g_maxRunning = std::max(1, count);
}

void stopAll()
{
    g_stopping = true;
}

bool stopping()
{
    return g_stopping;
}

bool run(const QString &program, const QStringList &arguments, int timeoutMs, QString *error,
    const QString &workingDirectory, QByteArray *errorOutput)
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    if (g_stopping) {
        *error = QStringLiteral("%1 not started: the service is stopping").arg(program);
        return false;
    }
    // The wait for a free slot counts against the tool's time.
    const QDeadlineTimer deadline(timeoutMs);
    const Slot slot(deadline);
    if (!slot.taken()) {
        *error = g_stopping
            ? QStringLiteral("%1 not started: the service is stopping").arg(program)
            : QStringLiteral("%1 not started: no free slot within %2 ms").arg(program).arg(timeoutMs);
        return false;
    }
    Platform::prepareChild(process);
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    Platform::adoptChild(process);
    // Waits in short steps so that a shutdown does not wait for a long encode.
    while (!process.waitForFinished(100)) {
        if (process.state() == QProcess::NotRunning)
            break;
        if (g_stopping || deadline.hasExpired()) {
            process.kill();
            process.waitForFinished(2000);
            *error = g_stopping ? QStringLiteral("%1 interrupted: the service is stopping").arg(program)
                                : QStringLiteral("%1 took longer than %2 ms").arg(program).arg(timeoutMs);
            return false;
        }
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = QStringLiteral("%1 failed (%2): %3")
                     .arg(program)
                     .arg(process.exitCode())
                     .arg(QString::fromUtf8(process.readAllStandardError().right(600)));
        return false;
    }
    if (errorOutput)
        *errorOutput = process.readAllStandardError();
    return true;
}

} // namespace ChildProcess
