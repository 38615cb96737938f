#include "StartupTimeline.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QQuickWindow>
#include <QTimer>

#include <ctime>

Q_LOGGING_CATEGORY(lcStartup, "qirvo.startup", QtWarningMsg)

namespace {

QElapsedTimer &mainClock()
{
    static QElapsedTimer timer;
    return timer;
}

// VmRSS from /proc; nothing where there is no /proc.
QByteArray residentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).simplified();
    }
    return {};
}

// Processor time of the whole process (the QML loader and render threads work for the GUI
// thread), which the other programs on the machine do not stretch.
double processMilliseconds()
{
#if defined(CLOCK_PROCESS_CPUTIME_ID)
    timespec now{};
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now) == 0)
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
#endif
    return 0;
}

} // namespace

void StartupTimeline::begin()
{
    mainClock().start();
}

void StartupTimeline::mark(const char *step)
{
    if (!lcStartup().isDebugEnabled())
        return;
    qCDebug(lcStartup, "%6.1f ms (cpu %6.1f ms)  %10s  %s", double(mainClock().nsecsElapsed()) / 1e6,
        processMilliseconds(), residentMemory().constData(), step);
}

void StartupTimeline::watchFirstFrame(QQuickWindow *window)
{
    if (!lcStartup().isDebugEnabled())
        return;
    auto *once = new QMetaObject::Connection;
    // The render thread, when there is one, ends the frame; the later mark comes from the GUI thread.
    *once = QObject::connect(
        window, &QQuickWindow::afterFrameEnd, window,
        [window, once] {
            QObject::disconnect(*once);
            delete once;
            mark("first frame out");
            QMetaObject::invokeMethod(
                window, [] { QTimer::singleShot(1000, [] { mark("one second after the first frame"); }); },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
}
