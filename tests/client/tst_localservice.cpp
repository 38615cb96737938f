#include "ApiPaths.h"
#include "BuildConfig.h"
#include "LocalService.h"
#include "OwnerKey.h"
#include "ServerLauncher.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#if defined(Q_OS_LINUX)
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

const QString serverBinary = QStringLiteral(QIRVO_SERVER_BINARY);

quint16 freePort()
{
    QTcpServer trial;
    return trial.listen(QHostAddress(QHostAddress::LocalHost), 0) ? trial.serverPort() : 0;
}

// Gone, or ended and waiting for a parent that no longer reaps it (a zombie has stopped all the
// same).
bool processEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Whether the service of the user whose data folder is `dataDir` answers on the port.
bool servesOwnerOf(const QString &dataDir, quint16 port, int timeoutMs = 5000)
{
    QString error;
    const QByteArray key = OwnerKey::load(QDir(dataDir).filePath(QStringLiteral("owner.key")), &error);
    return !key.isEmpty() && LocalService::provesOwner(port, key, timeoutMs);
}

// Another program on the port that answers every request the way the service would ({"code":
// ...}), from a thread of its own: the client asks it while it waits. It keeps what it was sent.
class ForeignResponder
{
public:
    ForeignResponder()
    {
        std::atomic<int> listening{-1};
        m_thread = std::thread([this, &listening] {
            QTcpServer server;
            listening = server.listen(QHostAddress(QHostAddress::LocalHost), 0) ? server.serverPort() : 0;
            while (!m_stop) {
                if (!server.waitForNewConnection(50))
                    continue;
                std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
                QByteArray request;
                while (!request.contains("\r\n\r\n") && socket->waitForReadyRead(1000))
                    request += socket->readAll();
                socket->waitForReadyRead(50);
                request += socket->readAll();
                {
                    std::lock_guard lock(m_mutex);
                    m_received += request;
                }
                const QByteArray body = R"({"code":10000,"message":"ok","proof":"0000"})";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                    + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                socket->waitForBytesWritten(1000);
                socket->disconnectFromHost();
            }
        });
        while (listening < 0)
            std::this_thread::yield();
        m_port = quint16(listening.load());
    }
    ~ForeignResponder()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }
    QByteArray received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    quint16 m_port = 0;
    std::mutex m_mutex;
    QByteArray m_received;
};

// A client of the user's in a process of its own (localservice_helper): it uses the user's
// service, or starts one, and says on which port, and the service's process id when it started
// it (else 0). It ends when its input is closed, as a client whose window closes.
std::pair<quint16, qint64> startClient(QProcess &client, const QString &dataDir, quint16 preferredPort)
{
    client.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    client.start(
        QStringLiteral(LOCALSERVICE_HELPER), {serverBinary, dataDir, QString::number(preferredPort)});
    // The service's own console comes through the client's; its "ready" line is the one to read.
    static const QRegularExpression ready(
        QStringLiteral("^ready (\\d+) (\\d+)$"), QRegularExpression::MultilineOption);
    QString said;
    QRegularExpressionMatch match;
    const bool readyInTime = client.waitForStarted()
        && QTest::qWaitFor(
            [&] {
                said += QString::fromUtf8(client.readAllStandardOutput());
                return (match = ready.match(said)).hasMatch() || client.state() == QProcess::NotRunning;
            },
            30000);
    if (!readyInTime || !match.hasMatch())
        return {0, 0};
    return {quint16(match.captured(1).toUInt()), match.captured(2).toLongLong()};
}

LocalService::Options options(const QString &program, const QString &dataDir, quint16 port,
    const QStringList &extra = {}, int startMs = 30000)
{
    LocalService::Options options;
    options.program = program;
    options.dataDir = dataDir;
    options.preferredPort = port;
    options.extraArguments = extra;
    options.startTimeoutMs = startMs;
    // Another program on the port may accept and never answer: no need to wait long for it.
    options.probeTimeoutMs = 500;
    return options;
}

} // namespace

class TestLocalService : public QObject
{
    Q_OBJECT

private slots:
    void recognisesLoopbackHosts_data();
    void recognisesLoopbackHosts();
    void startsOnPreferredOrFreePort_data();
    void startsOnPreferredOrFreePort();
    void usesTheUsersOwnServiceOnly();
    void neverTrustsAForeignProgramOnThePort();
    void aSecondClientUsesTheFirstOnesService();
    void stopEndsService();
    void serviceEndsWhenStarterIsKilled();
    void serviceRunsUntilTheLastClientEnds();
    void serviceEndsWhenWatchedProcessEnds();
    void serviceEndsWhenWatchedProcessEndsUnreaped();
    void failuresGiveOneMessage_data();
    void failuresGiveOneMessage();
    void pagesOnPrimaryHostFollowIt();
};

void TestLocalService::recognisesLoopbackHosts_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::newRow("default") << "http://127.0.0.1:8787" << 8787;
    QTest::newRow("localhost, slash") << "http://localhost:9000/" << 9000;
    QTest::newRow("no port") << "http://127.0.0.1" << 80;
    QTest::newRow("https") << "https://127.0.0.1:8787" << -1;
    QTest::newRow("other host") << "http://api.example.com:8787" << -1;
    QTest::newRow("lan address") << "http://192.168.1.2:8787" << -1;
    QTest::newRow("with a path") << "http://127.0.0.1:8787/api" << -1;
}

void TestLocalService::recognisesLoopbackHosts()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    const std::optional<quint16> found = LocalService::loopbackPort(QUrl(host));
    QCOMPARE(found ? int(*found) : -1, port);
}

void TestLocalService::startsOnPreferredOrFreePort_data()
{
    QTest::addColumn<bool>("taken");
    QTest::newRow("preferred port free") << false;
    QTest::newRow("preferred port held by another program") << true;
}

void TestLocalService::startsOnPreferredOrFreePort()
{
    QFETCH(bool, taken);
    // Another program on the port: it accepts connections but never answers like the service.
    QTcpServer other;
    quint16 preferred = 0;
    if (taken) {
        QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
        preferred = other.serverPort();
    } else {
        preferred = freePort();
    }
    QTemporaryDir data;
    LocalService service(options(serverBinary, data.path(), preferred));
    QCOMPARE(service.find(), LocalService::Found::Nothing);
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QVERIFY(service.isRunning());
    if (taken)
        QVERIFY(service.port() != preferred);
    else
        QCOMPARE(service.port(), preferred);
    QCOMPARE(service.address(), QStringLiteral("http://127.0.0.1:%1").arg(service.port()));
    QVERIFY(servesOwnerOf(data.path(), service.port()));
    QVERIFY(QFile::exists(data.filePath(QStringLiteral("qirvo.sqlite"))));
    // The user's own: the folder and the key are for this user alone.
    QCOMPARE(QFileInfo(data.path()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::ExeOther),
        QFile::Permissions());
    QCOMPARE(QFileInfo(service.ownerKeyFile()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
        QFile::Permissions());
}

void TestLocalService::usesTheUsersOwnServiceOnly()
{
    // One user's service, started as scripts/run starts it: that user's folder and key.
    ServerLauncher running({}, ServerLauncher::Answers::Owner);
    QVERIFY2(running.start(), qPrintable(running.errorString()));
    const quint16 port = quint16(running.url().port());

    LocalService own(options(serverBinary, running.dataDir(), port));
    QVERIFY2(own.prepare(), qPrintable(own.errorString()));
    QCOMPARE(own.find(), LocalService::Found::Service);
    QCOMPARE(own.port(), port);
    QVERIFY2(own.attach(), qPrintable(own.errorString()));
    QVERIFY(!own.isRunning());

    // Another user of the computer, whose folder (and key) is another: not theirs.
    QTemporaryDir theirs;
    LocalService other(options(serverBinary, theirs.path(), port));
    QVERIFY(other.prepare());
    QVERIFY(other.ownerKey() != own.ownerKey());
    QCOMPARE(other.find(), LocalService::Found::Nothing);
    QVERIFY2(other.start(), qPrintable(other.errorString()));
    QVERIFY(other.port() != port);
    QVERIFY(servesOwnerOf(theirs.path(), other.port()));
    QVERIFY(!servesOwnerOf(theirs.path(), port));
}

void TestLocalService::neverTrustsAForeignProgramOnThePort()
{
    ForeignResponder foreign;
    QTemporaryDir data;
    LocalService service(options(serverBinary, data.path(), foreign.port()));
    QVERIFY(service.prepare());
    QCOMPARE(service.find(), LocalService::Found::Nothing);
    QVERIFY2(foreign.received().contains("GET /local/owner?nonce="), foreign.received().constData());
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QVERIFY(service.port() != foreign.port());
    // It was asked, and told nothing: not the key, and so no session either.
    QVERIFY(!foreign.received().contains(service.ownerKey()));
    QVERIFY(!foreign.received().contains("X-Qirvo-Owner"));
    QVERIFY(!foreign.received().contains("Authorization"));
}

void TestLocalService::aSecondClientUsesTheFirstOnesService()
{
    QTemporaryDir data;
    LocalService first(options(serverBinary, data.path(), freePort()));
    QVERIFY2(first.start(), qPrintable(first.errorString()));

    // Another window of the same user, whose preferred port is elsewhere: it finds the service
    // where the service said it listens, and the service keeps running for it.
    LocalService second(options(serverBinary, data.path(), freePort()));
    QVERIFY(second.prepare());
    QCOMPARE(second.find(), LocalService::Found::Service);
    QCOMPARE(second.port(), first.port());
    QVERIFY2(second.attach(), qPrintable(second.errorString()));

    // Two started at the same moment: the second service refuses the folder, naming the first.
    LocalService racing(options(serverBinary, data.path(), freePort()));
    QVERIFY(!racing.start());
    QVERIFY2(racing.errorString().contains(QStringLiteral("is using the data folder"))
            && racing.errorString().contains(QStringLiteral("process %1").arg(first.processId()))
            && racing.errorString().contains(QStringLiteral("port %1").arg(first.port())),
        qPrintable(racing.errorString()));
    QVERIFY(servesOwnerOf(data.path(), first.port()));
}

void TestLocalService::stopEndsService()
{
    QTemporaryDir data;
    LocalService service(options(serverBinary, data.path(), freePort()));
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const qint64 pid = service.processId();
    const quint16 port = service.port();
    QVERIFY(pid > 0);
    service.stop();
    QVERIFY(!service.isRunning());
    QVERIFY(processEnded(pid));
    QVERIFY(!servesOwnerOf(data.path(), port, 1000));
}

void TestLocalService::serviceEndsWhenStarterIsKilled()
{
    QTemporaryDir data;
    QProcess starter;
    const auto [port, servicePid] = startClient(starter, data.path(), freePort());
    QVERIFY(port > 0 && servicePid > 0);
    QVERIFY(servesOwnerOf(data.path(), port));

    // As in a crash: no chance to stop anything.
    starter.kill();
    QVERIFY(starter.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(servicePid), 10000);
    QVERIFY(!servesOwnerOf(data.path(), port, 1000));
}

void TestLocalService::serviceRunsUntilTheLastClientEnds()
{
    // Two windows of the same user: the first starts the service, the second finds it.
    QTemporaryDir data;
    QProcess first;
    QProcess second;
    const auto [port, servicePid] = startClient(first, data.path(), freePort());
    QVERIFY(port > 0 && servicePid > 0);
    const auto [foundPort, startedPid] = startClient(second, data.path(), freePort());
    QCOMPARE(foundPort, port);
    QCOMPARE(startedPid, 0);

    // The first window closes: the service goes on for the second.
    first.closeWriteChannel();
    QVERIFY(first.waitForFinished());
    QCOMPARE(first.exitCode(), 0);
    QTest::qWait(1000);
    QVERIFY(!processEnded(servicePid));
    QVERIFY(servesOwnerOf(data.path(), port));

    // The last one closes: the service stops by itself.
    second.closeWriteChannel();
    QVERIFY(second.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(servicePid), 10000);
}

void TestLocalService::serviceEndsWhenWatchedProcessEnds()
{
    // The watched process need not be the one that started the service.
    QProcess watched;
    watched.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(watched.waitForStarted());
    ServerLauncher service({QStringLiteral("--parent-pid"), QString::number(watched.processId())});
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const qint64 servicePid = service.processId();

    watched.kill();
    QVERIFY(watched.waitForFinished());
    QTRY_VERIFY_WITH_TIMEOUT(!service.isRunning(), 10000);
    QVERIFY(processEnded(servicePid));
    QVERIFY(service.console().contains(QLatin1String("qirvo-server stopped")));
}

void TestLocalService::serviceEndsWhenWatchedProcessEndsUnreaped()
{
#if defined(Q_OS_LINUX)
    // Killed, and not reaped by its parent (this test) until the end: its pid is a zombie's.
    const pid_t watched = ::fork();
    QVERIFY(watched >= 0);
    if (watched == 0) {
        ::pause();
        ::_exit(0);
    }
    const auto reap = qScopeGuard([watched] {
        ::kill(watched, SIGKILL);
        ::waitpid(watched, nullptr, 0);
    });
    ServerLauncher service({QStringLiteral("--parent-pid"), QString::number(watched)});
    QVERIFY2(service.start(), qPrintable(service.errorString()));

    QCOMPARE(::kill(watched, SIGKILL), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!service.isRunning(), 10000);
    QVERIFY(service.console().contains(QLatin1String("qirvo-server stopped")));
    QVERIFY(QFile::exists(QStringLiteral("/proc/%1").arg(watched)));
#else
    QSKIP("the watch of an unreaped process is Linux's (a pidfd); Windows has no zombies");
#endif
}

void TestLocalService::failuresGiveOneMessage_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("message");
    QTest::newRow("not installed") << "missing/qirvo-server" << QStringList() << "is not installed";
    QTest::newRow("stops before it is ready")
        << serverBinary << QStringList{QStringLiteral("--workers"), QStringLiteral("0")}
        << "--workers must be a number";
    QTest::newRow("never listens") << "silent" << QStringList() << "did not start listening within";
}

void TestLocalService::failuresGiveOneMessage()
{
    QFETCH(QString, program);
    QFETCH(QStringList, extra);
    QFETCH(QString, message);
    QTemporaryDir data;
    if (program == QLatin1String("silent")) {
        // Runs, takes every option, says nothing.
        program = data.filePath(QStringLiteral("silent.sh"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 60\n");
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
    } else if (!program.startsWith(QLatin1Char('/'))) {
        program = data.filePath(program);
    }
    LocalService service(options(program, data.filePath(QStringLiteral("service")), freePort(), extra, 1500));
    QVERIFY(!service.start());
    QVERIFY2(service.errorString().contains(message), qPrintable(service.errorString()));
    QVERIFY(!service.isRunning());
    QCOMPARE(service.processId(), 0);
}

void TestLocalService::pagesOnPrimaryHostFollowIt()
{
    ApiPaths &paths = ApiPaths::instance();
    const QString built = QString::fromUtf8(BuildConfig::primaryHost);
    const QString alternate = QString::fromUtf8(BuildConfig::alternateHost);
    const QString chat = QString::fromUtf8(BuildConfig::liveChatUrl);
    paths.useLocalService(QStringLiteral("http://127.0.0.1:1"));
    QCOMPARE(paths.url(ApiPaths::User), QStringLiteral("http://127.0.0.1:1/api/user"));
    const QString expected = chat.startsWith(built + QLatin1Char('/'))
        ? QStringLiteral("http://127.0.0.1:1") + chat.mid(built.size())
        : chat;
    QCOMPARE(ApiPaths::liveChatUrl(), expected);
    // Hosts chosen for other reasons leave the build's pages where they are.
    paths.setHosts(QStringLiteral("https://other.example"), alternate);
    QCOMPARE(ApiPaths::liveChatUrl(), chat);
    paths.setHosts(built, alternate);
    QCOMPARE(ApiPaths::liveChatUrl(), chat);
}

QTEST_GUILESS_MAIN(TestLocalService)
#include "tst_localservice.moc"
