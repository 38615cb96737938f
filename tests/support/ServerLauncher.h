#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

// Starts the built qirvo-server on a free loopback port with a fresh data folder, and stops
// it (SIGTERM) when destroyed. restart() keeps the data folder, so tests can check that the
// service keeps its state across a restart.
//
//     ServerLauncher server({"--approve-after", "1"});
//     QVERIFY2(server.start(), qPrintable(server.errorString()));
//     QUrl api = server.url().resolved(QUrl("/api/user"));
class ServerLauncher
{
public:
    // Anyone: as a service started by hand, it answers anyone on its address. Owner: as the
    // client and scripts/run start it, it answers only requests with the key that ownerKey() reads.
    enum class Answers { Anyone, Owner };

    explicit ServerLauncher(QStringList extraArguments = {}, Answers answers = Answers::Anyone);
    ~ServerLauncher();

    ServerLauncher(const ServerLauncher &) = delete;
    ServerLauncher &operator=(const ServerLauncher &) = delete;

    bool start(int timeoutMs = 20000);
    // Starts it with `script` written into `toolsDir` as the tool `name`, first on the service's
    // PATH: a stand-in for ffmpeg that fails, or that does something to the service meanwhile.
    bool startWithTool(const QString &toolsDir, const QString &name, const QByteArray &script);
    bool restart(int timeoutMs = 20000);
    // Sends SIGTERM and waits for the exit; true when the service ended by itself, cleanly.
    bool stop(int timeoutMs = 10000);
    // Ends it at once, as a crash would (SIGKILL; TerminateProcess on Windows), and waits.
    void kill();

    bool isRunning() const;
    QUrl url() const { return m_url; }
    // "http://127.0.0.1:PORT" followed by the path.
    QString address(const QString &path = QString()) const;
    QString dataDir() const { return m_dataDir.path(); }
    QString errorString() const { return m_error; }
    // The running service's process id, 0 when it is not running.
    qint64 processId() const { return m_process ? m_process->processId() : 0; }

    // The owner's key of a service that answers its owner only, else empty.
    QByteArray ownerKey() const;

    // Everything the service printed on stdout so far.
    QString console();
    // Waits until a console line matches; the match is invalid (hasMatch() false) on time-out.
    QRegularExpressionMatch waitForConsole(const QRegularExpression &pattern, int timeoutMs = 5000);

private:
    void drain();

    QStringList m_extraArguments;
    Answers m_answers;
    QTemporaryDir m_dataDir;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_console;
    qsizetype m_scanned = 0;
    QUrl m_url;
    QString m_error;
};
