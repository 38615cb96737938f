#include "LocalService.h"
#include "NetLogging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

constexpr qsizetype stderrKept = 2000;
constexpr int stopWaitMs = 10000;

void echo(FILE *stream, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

} // namespace

LocalService::LocalService(Options options)
    : m_options(std::move(options))
    , m_port(m_options.preferredPort)
{ }

LocalService::~LocalService()
{
    stop();
}

std::optional<quint16> LocalService::loopbackPort(const QUrl &host)
{
    if (!host.isValid() || host.scheme() != QLatin1String("http"))
        return std::nullopt;
    const QString name = host.host();
    if (name != QLatin1String("127.0.0.1")
        && name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!host.path().isEmpty() && host.path() != QLatin1String("/"))
        return std::nullopt;
    return quint16(host.port(80));
}

bool LocalService::answersAsService(quint16 port, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    // HTTP/1.0 with no session: the service answers with its envelope and closes.
    socket.write("GET /api/user HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\n\r\n");
    QByteArray reply;
    while (reply.size() < 64 * 1024 && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype body = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.") || body < 0)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(body + 4));
    return document.isObject() && document.object().contains(QLatin1String("code"));
}

LocalService::Found LocalService::find() const
{
    return answersAsService(m_options.preferredPort, m_options.probeTimeoutMs) ? Found::Service
                                                                               : Found::Nothing;
}

bool LocalService::fail(const QString &error)
{
    m_error = error;
    const QString said = QString::fromLocal8Bit(m_stderrTail).trimmed();
    if (!said.isEmpty())
        m_error += QStringLiteral("\n") + said;
    if (m_process) {
        m_process->kill();
        m_process->waitForFinished(stopWaitMs);
        m_process.reset();
    }
    return false;
}

bool LocalService::launch()
{
    if (m_process)
        return true;
    m_error.clear();
    m_stderrTail.clear();
    const QString program = QDir::toNativeSeparators(m_options.program);
    if (!QFileInfo(m_options.program).isExecutable())
        return fail(QStringLiteral("The local service %1 is not installed.").arg(program));
    if (!QDir().mkpath(m_options.dataDir))
        return fail(QStringLiteral("The data folder %1 cannot be made.")
                        .arg(QDir::toNativeSeparators(m_options.dataDir)));

    // The preferred port when it is free; another program there makes the system pick one.
    quint16 asked = m_options.preferredPort;
    {
        QTcpServer trial;
        if (!trial.listen(QHostAddress(QHostAddress::LocalHost), asked))
            asked = 0;
    }
    QStringList arguments{QStringLiteral("--port"), QString::number(asked), QStringLiteral("--listen"),
        QStringLiteral("127.0.0.1"), QStringLiteral("--data"), m_options.dataDir,
        QStringLiteral("--parent-pid"), QString::number(QCoreApplication::applicationPid())};
    arguments += m_options.extraArguments;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->start(m_options.program, arguments);
    if (!m_process->waitForStarted(stopWaitMs))
        return fail(
            QStringLiteral("The local service %1 did not start: %2").arg(program, m_process->errorString()));
    return true;
}

bool LocalService::waitUntilListening()
{
    if (!m_process)
        return false;
    if (m_listening)
        return true;
    // It says where it listens once it accepts connections.
    static const QRegularExpression listening(
        QStringLiteral("qirvo-server listening on http://[^\\s:]+:(\\d+)"));
    const QDeadlineTimer deadline(m_options.startTimeoutMs);
    QByteArray console;
    while (true) {
        const QByteArray said = m_process->readAllStandardOutput();
        echo(stdout, said);
        console += said;
        const QByteArray complaint = m_process->readAllStandardError();
        echo(stderr, complaint);
        m_stderrTail = (m_stderrTail + complaint).right(stderrKept);
        const QRegularExpressionMatch match = listening.match(QString::fromUtf8(console));
        if (match.hasMatch()) {
            m_port = quint16(match.captured(1).toUInt());
            break;
        }
        if (m_process->state() == QProcess::NotRunning) {
            return fail(QStringLiteral("The local service stopped before it was ready (exit code %1).")
                            .arg(m_process->exitCode()));
        }
        if (deadline.hasExpired()) {
            return fail(QStringLiteral("The local service did not start listening within %1 seconds.")
                            .arg(m_options.startTimeoutMs / 1000));
        }
        m_process->waitForReadyRead(100);
    }
    m_listening = true;
    qCInfo(lcNet) << "started the local service" << address() << "process" << m_process->processId();
    // What it says later (the SMS codes among it) goes to this program's console.
    QObject::connect(m_process.get(), &QProcess::readyReadStandardOutput, m_process.get(),
        [this] { echo(stdout, m_process->readAllStandardOutput()); });
    QObject::connect(m_process.get(), &QProcess::readyReadStandardError, m_process.get(),
        [this] { echo(stderr, m_process->readAllStandardError()); });
    return true;
}

void LocalService::stop()
{
    if (!m_process)
        return;
    m_process->disconnect();
#if defined(Q_OS_WIN)
    // A console program takes no polite stop from another process. Its store survives an abrupt
    // end (SQLite transactions), and a work being made is made again at its next start.
    m_process->kill();
#else
    m_process->terminate();
    if (!m_process->waitForFinished(stopWaitMs)) {
        qCWarning(lcNet) << "the local service did not stop in time; killing it";
        m_process->kill();
    }
#endif
    m_process->waitForFinished(stopWaitMs);
    echo(stdout, m_process->readAllStandardOutput());
    m_process.reset();
    m_listening = false;
}

bool LocalService::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 LocalService::processId() const
{
    return m_process ? m_process->processId() : 0;
}

QString LocalService::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}
