#include "ServerLauncher.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

ServerLauncher::ServerLauncher(QStringList extraArguments, Answers answers)
    : m_extraArguments(std::move(extraArguments))
    , m_answers(answers)
{ }

ServerLauncher::~ServerLauncher()
{
    stop();
}

bool ServerLauncher::isRunning() const
{
    // A null process, never started or already stopped, counts as not running.
    return m_process && m_process->state() == QProcess::Running;
}

QString ServerLauncher::address(const QString &path) const
{
    // The path is appended as text with no resolving, so it needs its own leading '/'.
    return m_url.toString(QUrl::StripTrailingSlash) + path;
}

bool ServerLauncher::start(int timeoutMs)
{
    // An already running service is left as is; new arguments or answers are not applied.
    if (isRunning())
        return true;
    // The path is fixed when the tests are built; an empty or non-executable path fails before any
    // process is created.
    const QString binary = QStringLiteral(QIRVO_SERVER_BINARY);
    if (binary.isEmpty() || !QFileInfo(binary).isExecutable()) {
        m_error = QStringLiteral("qirvo-server was not built (QIRVO_SERVER_BINARY is \"%1\")").arg(binary);
        return false;
    }
    if (!m_dataDir.isValid()) {
        m_error = QStringLiteral("no temporary data folder: %1").arg(m_dataDir.errorString());
        return false;
    }
    m_process = std::make_unique<QProcess>();
    // Stderr goes straight to the test's own stderr; only stdout is captured and scanned.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_console.clear();
    // The console and scan position start over, since the new process prints its own lines.
    m_scanned = 0;
    m_url.clear();
    // Port 0 lets the service choose; the real address is learned only from its console line.
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--listen"),
        QStringLiteral("127.0.0.1"), QStringLiteral("--data"), m_dataDir.path()};
    if (m_answers == Answers::Owner)
        arguments << QStringLiteral("--owner-key-file") << m_dataDir.filePath(QStringLiteral("owner.key"));
    // Extra arguments come after the fixed ones.
    m_process->start(binary, arguments + m_extraArguments);
    if (!m_process->waitForStarted(timeoutMs)) {
        m_error = QStringLiteral("qirvo-server did not start: %1").arg(m_process->errorString());
        return false;
    }
    const QRegularExpressionMatch listening = waitForConsole(
        QRegularExpression(QStringLiteral("^qirvo-server listening on (http://\\S+)$")), timeoutMs);
    if (!listening.hasMatch()) {
        m_error = QStringLiteral("qirvo-server did not report its address; console: %1")
                      .arg(QString::fromUtf8(m_console));
        // The process is stopped so that none keeps running without a known address.
        stop();
        return false;
    }
    m_url = QUrl(listening.captured(1));
    return true;
}

QByteArray ServerLauncher::ownerKey() const
{
    if (m_answers != Answers::Owner)
        return {};
    QFile file(m_dataDir.filePath(QStringLiteral("owner.key")));
    // trimmed() drops a trailing newline from the key file.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

bool ServerLauncher::startWithTool(const QString &toolsDir, const QString &name, const QByteArray &script)
{
    QFile tool(QDir(toolsDir).filePath(name));
    if (!tool.open(QIODevice::WriteOnly) || tool.write(script) != script.size()) {
        m_error = QStringLiteral("cannot write %1: %2").arg(tool.fileName(), tool.errorString());
        return false;
    }
    tool.close();
    // The owner's execute bit lets the service run the script as a program.
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The service inherits the PATH of this process when it starts.
    const QByteArray path = qgetenv("PATH");
    // Prepended, so the script is found before any tool of the same name further down PATH.
    qputenv("PATH", QDir::toNativeSeparators(toolsDir).toUtf8() + QDir::listSeparator().toLatin1() + path);
    const bool started = start();
    // PATH is restored right after start(); the child already holds its own copy.
    qputenv("PATH", path);
    return started;
}

bool ServerLauncher::restart(int timeoutMs)
{
    stop();
    return start(timeoutMs);
}

bool ServerLauncher::stop(int timeoutMs)
{
    if (!m_process)
        return true;
    bool clean = true;
    // SIGTERM first; the kill only follows when the service outlasts timeoutMs.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(timeoutMs)) {
            m_process->kill();
            m_process->waitForFinished(3000);
            clean = false;
        }
    }
    drain();
    // Clean only if no kill was needed and the process exited normally with code 0.
    clean = clean && m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    m_process.reset();
    return clean;
}

void ServerLauncher::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    // No exit status is checked, since a killed process never ends cleanly.
    m_process->waitForFinished(5000);
    drain();
    m_process.reset();
}

void ServerLauncher::drain()
{
    if (m_process)
        m_console += m_process->readAllStandardOutput();
}

QString ServerLauncher::console()
{
    drain();
    return QString::fromUtf8(m_console);
}

QRegularExpressionMatch ServerLauncher::waitForConsole(const QRegularExpression &pattern, int timeoutMs)
{
    // One deadline covers all rounds, so repeated waits for data cannot extend the total time.
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        drain();
        // Look at complete lines not yet matched by an earlier wait.
        qsizetype end = m_console.lastIndexOf('\n');
        // With no new complete line, end is below m_scanned and this round only waits; an
        // unfinished last line is left for later.
        if (end >= m_scanned) {
            const QStringList lines
                = QString::fromUtf8(m_console.mid(m_scanned, end - m_scanned)).split(QLatin1Char('\n'));
            qsizetype offset = m_scanned;
            for (const QString &line : lines) {
                // offset counts UTF-8 bytes plus one for the '\n', so m_scanned lands just past
                // the matched line and later lines stay available to the next wait.
                offset += line.toUtf8().size() + 1;
                const QRegularExpressionMatch match = pattern.match(line);
                if (match.hasMatch()) {
                    m_scanned = offset;
                    return match;
                }
            }
        }
        // Gives up early once the process has ended, since no more output can come.
        if (deadline.hasExpired() || !m_process || m_process->state() == QProcess::NotRunning)
            return QRegularExpressionMatch();
        // Waits at most 200 ms per round, so the deadline and the process state are checked often.
        m_process->waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
    }
}
