#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;

// The stand-in service on this computer, started by the client when the build points it at the
// loopback default and nothing answers there: the client learns the port it took, and the
// service ends with the client, also when the client crashes (the service watches its parent).
//
//     LocalService service({program, dataDir, 8787});
//     if (service.find() == LocalService::Found::Nothing && !service.start()) ... errorString()
class LocalService
{
public:
    struct Options
    {
        QString program; // the qirvo-server executable
        QString dataDir;
        quint16 preferredPort = 8787;
        QStringList extraArguments;
        int startTimeoutMs = 30000;
        int probeTimeoutMs = 2000;
    };

    enum class Found {
        Service, // a Qirvo service answers on the preferred port: use it
        Nothing, // nothing answers there: start one
    };

    explicit LocalService(Options options);
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    // The loopback port of an http URL on 127.0.0.1 or localhost; nothing for any other host.
    static std::optional<quint16> loopbackPort(const QUrl &host);
    // Whether a Qirvo service answers on 127.0.0.1:port: an HTTP reply to an API path whose
    // body is the service's JSON envelope. Anything else there, or nothing, is not one.
    static bool answersAsService(quint16 port, int timeoutMs);

    Found find() const;
    // Starts the service on the preferred port, or on a free one when that is taken, and waits
    // until it listens. False, with errorString(), when it cannot be started or stops first.
    bool start() { return launch() && waitUntilListening(); }
    // start() in two halves, so that the caller can do other work while the service gets
    // ready: launch() only starts the process.
    bool launch();
    bool waitUntilListening();
    // Stops a service start() started and waits for it to end.
    void stop();

    bool isRunning() const;
    // The port the service listens on (the preferred one until start() chose another).
    quint16 port() const { return m_port; }
    qint64 processId() const;
    QString errorString() const { return m_error; }
    // http://127.0.0.1:PORT
    QString address() const;

private:
    void forwardOutput();
    bool fail(const QString &error);

    Options m_options;
    quint16 m_port;
    std::unique_ptr<QProcess> m_process;
    bool m_listening = false;
    QByteArray m_stderrTail;
    QString m_error;
};
