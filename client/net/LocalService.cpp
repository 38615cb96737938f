/*
 * Manages the local service process for this user. prepare makes the data folder and loads the
 * owner key. find probes the port recorded in service.json and then the preferred port, using
 * provesOwner's nonce challenge, and attach registers this process with the service found.
 * Otherwise launch starts a QProcess, and waitUntilListening reads its output until the listening
 * line gives the port. All network talk goes through the blocking exchange helper. fail records
 * the error with the tail of the service's stderr and kills any process this object started; stop
 * and handOver end ownership of that process.
 */
#include "LocalService.h"

#include "NetLogging.h"
#include "OwnerKey.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace {

// Only the last 2000 bytes of the service's stderr are kept, to append to error messages.
constexpr qsizetype stderrKept = 2000;

struct Exchange
{
    int status = 0;
    QByteArray body;
};

// One HTTP/1.0 exchange with 127.0.0.1:port, waited for: start-up has no event loop yet.
std::optional<Exchange> exchange(quint16 port, const QByteArray &method, const QByteArray &target,
    const QByteArray &body, const QByteArray &key, int timeoutMs)
{
    // One deadline covers connecting, writing and reading, so the whole exchange takes at most
    // timeoutMs.
    const QDeadlineTimer deadline(timeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return std::nullopt;
    // Connection: close makes the server close after its reply; reading then stops when
    // waitForReadyRead fails on the closed socket.
    QByteArray request = method + ' ' + target + " HTTP/1.0\r\nHost: 127.0.0.1:" + QByteArray::number(port)
        + "\r\nConnection: close\r\n";
    // The key header is added only when a key is given: provesOwner passes none.
    if (!key.isEmpty())
        request += QByteArray(OwnerKey::headerName) + ": " + key + "\r\n";
    if (method == "POST")
        request += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n";
    socket.write(request + "\r\n" + body);
    QByteArray reply;
    // The read stops at 64 KiB or at the deadline, whichever comes first.
    while (reply.size() < 64 * 1024 && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    // Picks up bytes that arrived after the last wait ended.
    reply += socket.readAll();
    const qsizetype headEnd = reply.indexOf("\r\n\r\n");
    // "HTTP/1.0 200 OK" splits into three parts, so the status is 200; headers are skipped and the
    // body starts after the blank line.
    const QList<QByteArray> statusLine = reply.left(reply.indexOf("\r\n")).split(' ');
    if (!reply.startsWith("HTTP/1.") || headEnd < 0 || statusLine.size() < 2)
        return std::nullopt;
    return Exchange{statusLine.at(1).toInt(), reply.mid(headEnd + 4)};
}
// Used both for waitForStarted in launch and for each wait while stopping.
constexpr int stopWaitMs = 10000;

void echo(FILE *stream, const QByteArray &bytes)
{
    // Each chunk is flushed at once, so the service's output appears without delay among this
    // program's output.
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

// Stops only a process this object started; after handOver there is none left to stop.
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

bool LocalService::provesOwner(quint16 port, const QByteArray &key, int timeoutMs)
{
    // 32 random bytes are filled as 8 quint32 words, then hex-encoded into a 64-character nonce.
    QByteArray nonce(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonce.size() / 4);
    nonce = nonce.toHex();
    const std::optional<Exchange> reply
        = exchange(port, "GET", "/local/owner?nonce=" + nonce, {}, {}, timeoutMs);
    if (!reply || reply->status != 200)
        return false;
    // The expected proof is hex HMAC-SHA256, keyed with `key`, over a fixed prefix, the nonce and
    // the port, so an answer made for one port does not match another.
    const QByteArray expected = QMessageAuthenticationCode::hash(
        "qirvo-owner:" + nonce + ':' + QByteArray::number(port), key, QCryptographicHash::Sha256)
                                    .toHex();
    // A body that is not JSON, or has no "proof" text, reads as "" and never equals the expected
    // hex.
    return QJsonDocument::fromJson(reply->body).object().value(QLatin1String("proof")).toString().toLatin1()
        == expected;
}

bool LocalService::prepare()
{
    m_error.clear();
    if (!QDir().mkpath(m_options.dataDir))
        return fail(QStringLiteral("The data folder %1 cannot be made.")
                        .arg(QDir::toNativeSeparators(m_options.dataDir)));
    // The user's works and the key are nobody else's business.
    QFile::setPermissions(m_options.dataDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QString error;
    m_key = OwnerKey::load(ownerKeyFile(), &error);
    // fail always returns false, so this returns true only when a key was loaded; load's error
    // text is kept otherwise.
    return !m_key.isEmpty() || fail(error);
}

QString LocalService::ownerKeyFile() const
{
    return QDir(m_options.dataDir).filePath(QStringLiteral("owner.key"));
}

LocalService::Found LocalService::find()
{
    QList<quint16> ports;
    // Where the user's service said it listens (another client of the user's may have started
    // it on a free port), then the preferred port.
    QFile address(QDir(m_options.dataDir).filePath(QStringLiteral("service.json")));
    // A missing or unreadable file leaves only the preferred port; at most 4096 bytes are read,
    // and a port that is absent, not a number or out of 1..65535 reads as unusable and is skipped.
    if (address.open(QIODevice::ReadOnly)) {
        const int recorded
            = QJsonDocument::fromJson(address.read(4096)).object().value(QLatin1String("port")).toInt();
        if (recorded > 0 && recorded <= 65535)
            ports << quint16(recorded);
    }
    // When the recorded port equals the preferred one, it is probed only once.
    if (!ports.contains(m_options.preferredPort))
        ports << m_options.preferredPort;
    for (const quint16 port : std::as_const(ports)) {
        // Without a key (prepare not run or failed) nothing is probed and the result is Nothing.
        if (!m_key.isEmpty() && provesOwner(port, m_key, m_options.probeTimeoutMs)) {
            m_port = port;
            return Found::Service;
        }
    }
    return Found::Nothing;
}

bool LocalService::attach()
{
    // Sends this process's pid with the owner key header to the port find chose.
    const std::optional<Exchange> reply = exchange(m_port, "POST", "/local/attach",
        QJsonDocument(QJsonObject{{QStringLiteral("pid"), QCoreApplication::applicationPid()}})
            .toJson(QJsonDocument::Compact),
        m_key, m_options.probeTimeoutMs);
    if (reply && reply->status == 200)
        return true;
    return fail(QStringLiteral("The local service at %1 does not take another client.").arg(address()));
}
// Returns false so callers can write return fail(...). A process this object launched is killed
// and dropped, so a later launch starts afresh.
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
    // A second launch while a process exists does nothing and succeeds.
    if (m_process)
        return true;
    m_error.clear();
    m_stderrTail.clear();
    const QString program = QDir::toNativeSeparators(m_options.program);
    if (!QFileInfo(m_options.program).isExecutable())
        return fail(QStringLiteral("The local service %1 is not installed.").arg(program));
    // The key must exist before start, since its file path is passed to the service.
    if (m_key.isEmpty() && !prepare())
        return false;

    // The preferred port when it is free; another program there makes the system pick one.
    quint16 asked = m_options.preferredPort;
    {
        // The trial server closes at the end of the block, freeing the port again; if it could not
        // listen, port 0 is passed and the service picks one.
        QTcpServer trial;
        if (!trial.listen(QHostAddress(QHostAddress::LocalHost), asked))
            asked = 0;
    }
    QStringList arguments{QStringLiteral("--port"), QString::number(asked), QStringLiteral("--listen"),
        QStringLiteral("127.0.0.1"), QStringLiteral("--data"), m_options.dataDir,
        QStringLiteral("--parent-pid"), QString::number(QCoreApplication::applicationPid()),
        QStringLiteral("--owner-key-file"), ownerKeyFile()};
    // Extra arguments come after the fixed ones.
    arguments += m_options.extraArguments;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // The service gets no input from this program's stdin.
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
    // Polls every 100 ms until the listening line appears, the process exits or startTimeoutMs
    // passes.
    const QDeadlineTimer deadline(m_options.startTimeoutMs);
    QByteArray console;
    while (true) {
        const QByteArray said = m_process->readAllStandardOutput();
        echo(stdout, said);
        console += said;
        const QByteArray complaint = m_process->readAllStandardError();
        echo(stderr, complaint);
        // Appends new stderr and keeps only the last stderrKept bytes for fail to report.
        m_stderrTail = (m_stderrTail + complaint).right(stderrKept);
        // Output is accumulated so a line split across reads still matches; a line ending in
        // ":51234" sets m_port to 51234.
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
    // What it says later goes to this program's console.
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
    // Disconnects first so the forwarding lambdas do not read during shutdown.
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
    // Also waits after kill; if the process has already ended this returns at once.
    m_process->waitForFinished(stopWaitMs);
    // Passes on whatever stdout the service wrote before it ended.
    echo(stdout, m_process->readAllStandardOutput());
    m_process.reset();
    m_listening = false;
}

void LocalService::handOver()
{
    if (!m_process)
        return;
    // The forwarding lambdas capture this, which is about to be destroyed while the process lives
    // on.
    m_process->disconnect();
    // Destroying the QProcess would kill the service; this process is ending, so it is left to
    // the system with the service's side of its console (the service ignores a closed console).
    static_cast<void>(m_process.release());
    m_listening = false;
}

bool LocalService::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 LocalService::processId() const
{
    // 0 when this object has no process of its own, also after stop or handOver.
    return m_process ? m_process->processId() : 0;
}

QString LocalService::address() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}
