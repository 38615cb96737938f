#pragma once

// The stand-in service as a child process of a benchmark: started on a free port with its own
// data folder, and its peak memory read from /proc.
#include "ProcessMemory.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace ServiceProcess {

// Starts the built service and waits until it reports its address; an empty URL when it does not.
inline QUrl start(QProcess &server, const QString &dataDir, const QStringList &extraArguments = {})
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral(QIRVO_SERVER_BINARY),
        QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataDir}
            + extraArguments);
    QUrl base;
    QByteArray console;
    QElapsedTimer waiting;
    waiting.start();
    while (base.isEmpty() && waiting.elapsed() < 20000 && server.state() != QProcess::NotRunning) {
        server.waitForReadyRead(200);
        console += server.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral("listening on (http://\\S+)"))
                               .match(QString::fromUtf8(console));
        if (match.hasMatch())
            base = QUrl(match.captured(1));
    }
    return base;
}

// Peak resident memory of a process, in MB (VmHWM).
inline double peakMegabytes(qint64 pid)
{
    return processMegabytes(pid, QStringLiteral("VmHWM"));
}

} // namespace ServiceProcess
