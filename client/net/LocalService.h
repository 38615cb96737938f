#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class QProcess;

// The stand-in service on this computer, which belongs to the user who runs the client: it
// answers only requests that carry the key in the user's data folder (see OwnerKey). The client
// uses a service that is already running only once it has proved that it holds the same key,
// and otherwise starts its own, on the preferred port or a free one. The service ends with the
// last client that uses it, also when a client crashes (it watches them).
//
//     LocalService service({program, dataDir, 8787});
//     if (!service.prepare()) ... errorString()
//     if (service.find() == LocalService::Found::Service) service.attach();
//     else if (!service.start()) ... errorString()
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
        Service, // the user's own service answers (on port()): use it
        Nothing, // it does not, here or on the port it last took: start one
    };

    explicit LocalService(Options options);
    ~LocalService();
    LocalService(const LocalService &) = delete;
    LocalService &operator=(const LocalService &) = delete;

    // The loopback port of an http URL on 127.0.0.1 or localhost; nothing for any other host.
    static std::optional<quint16> loopbackPort(const QUrl &host);
    // Whether the service on 127.0.0.1:port proves that it holds `key`: it answers a fresh
    // nonce with the proof only that key gives (see the service's OwnerRoutes), for that port.
    // The key itself is never sent, so a program there that is not the user's service learns
    // nothing from the question.
    static bool provesOwner(quint16 port, const QByteArray &key, int timeoutMs);

    // Makes the data folder (for this user alone) and reads or makes the key; false with
    // errorString() when it cannot.
    bool prepare();
    QByteArray ownerKey() const { return m_key; }
    QString ownerKeyFile() const;

    // Looks for the user's own service where it last listened, then on the preferred port.
    Found find();
    // Asks the service find() found to keep running while this process runs.
    bool attach();
    // Starts the service on the preferred port, or on a free one when that is taken, and waits
    // until it listens. False, with errorString(), when it cannot be started or stops first.
    bool start() { return launch() && waitUntilListening(); }
    // start() in two halves, so that the caller can do other work while the service gets
    // ready: launch() only starts the process.
    bool launch();
    bool waitUntilListening();
    // Stops a service start() started and waits for it to end.
    void stop();
    // Leaves a service start() started running when this process ends: it stops by itself once
    // the last client that uses it has ended (it watches them), which may be another client of
    // the user's that found it running meanwhile.
    void handOver();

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
    QByteArray m_key;
    quint16 m_port;
    std::unique_ptr<QProcess> m_process;
    bool m_listening = false;
    QByteArray m_stderrTail;
    QString m_error;
};
