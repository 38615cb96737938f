#pragma once

#include <QFile>
#include <QRegularExpression>

// A memory figure of a running process from /proc/PID/status ("VmRSS" resident now, "VmHWM"
// resident at its peak), in MB; 0 when it cannot be read.
inline double processMegabytes(qint64 pid, const QString &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const auto match = QRegularExpression(field + QStringLiteral(":\\s+(\\d+) kB"))
                           .match(QString::fromLatin1(status.readAll()));
    return match.hasMatch() ? match.captured(1).toDouble() / 1024 : 0;
}
