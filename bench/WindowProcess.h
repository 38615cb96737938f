#pragma once

// Measuring a window in a process of its own, against the bare Qt Quick window below: the
// time until the process says it is ready and its resident memory one second after that.
// The benchmarks start themselves (or the client) once per sample, so nothing one sample
// loaded is still resident in the next.

#include "ProcessMemory.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace WindowProcess {

// The client's window size, the text in the same CJK font its screens load.
inline constexpr char bareWindow[] = R"(
import QtQuick
Window {
    width: 1200
    height: 800
    visible: true
    color: "#252525"
    Text { anchors.centerIn: parent; text: "Qirvo 文章生成视频"; font.pixelSize: 16; color: "white" }
}
)";

// Runs the bare window until the process is ended.
inline int runBare()
{
    QQmlApplicationEngine engine;
    engine.loadData(bareWindow);
    return engine.rootObjects().isEmpty() ? 1 : QGuiApplication::exec();
}

// An environment in which every render loop writes a line once a frame is out
// ("Frame rendered with 'basic' renderloop ..." or, threaded, "... frame rendered in ..."),
// so that a first frame is seen the same way in any program.
inline QProcessEnvironment frameLogging(QProcessEnvironment environment)
{
    environment.insert(
        QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.scenegraph.time.renderloop.debug=true"));
    environment.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
    return environment;
}

inline bool frameRendered(const QByteArray &log)
{
    return log.toLower().contains("frame rendered");
}

struct Sample
{
    double readyMs = -1; // -1: never ready
    double residentMb = 0;
};

// Starts the program, reads its standard error until `ready` holds for all of it so far,
// lets it settle a second and reads its resident memory; then ends it.
inline Sample measure(const QString &program, const QStringList &arguments,
    const QProcessEnvironment &environment, const std::function<bool(const QByteArray &)> &ready)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setReadChannel(QProcess::StandardError);
    process.setStandardOutputFile(QProcess::nullDevice());
    Sample sample;
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    QByteArray log;
    while (sample.readyMs < 0 && clock.elapsed() < 60000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(20);
        log += process.readAllStandardError();
        if (ready(log))
            sample.readyMs = double(clock.nsecsElapsed()) / 1e6;
    }
    if (sample.readyMs >= 0) {
        // Settle for a second, reading the log so that the program never blocks on it.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000 && process.state() != QProcess::NotRunning) {
            process.waitForReadyRead(50);
            process.readAllStandardError();
        }
        sample.residentMb = processMegabytes(process.processId(), QStringLiteral("VmRSS"));
    } else {
        std::fprintf(stderr, "%s %s never got ready:\n%s\n", qPrintable(program),
            qPrintable(arguments.join(' ')), log.right(2000).constData());
    }
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return sample;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

} // namespace WindowProcess
