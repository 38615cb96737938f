#include "ChildProcess.h"

#include <QDeadlineTimer>
#include <QProcess>

#include <atomic>

namespace ChildProcess {

namespace {
std::atomic<bool> g_stopping{false};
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
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("%1 did not start: %2").arg(program, process.errorString());
        return false;
    }
    // Waits in short steps so that a shutdown does not wait for a long encode.
    const QDeadlineTimer deadline(timeoutMs);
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
