// Plays the same 720p file through the app's libmpv wrapper and through the mpv command-line
// player for the same number of seconds, and prints the CPU time of each against mpv's cheapest
// video output, --vo=x11 (plain X images, no OpenGL).
//
//     xvfb-run -a -s "-screen 0 1400x900x24" qirvo-mpv-bench [--seconds 10] [--runs 3] [--file video.mp4]
//
// Each player runs --runs times, taking turns, and the median of each is compared: a machine
// shared with other work moves single runs by a fifth either way.
// Under a display the wrapper is measured twice: on the render path it chooses by itself
// (software into a texture where OpenGL is a software rasterizer such as Xvfb's llvmpipe) and
// forced onto mpv's OpenGL renderer. Offscreen there is no display for mpv: it gets no video
// output at all, which flatters it.

#include "MpvLibrary.h"
#include "MpvPlayer.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

bool makeVideo(const QString &path, int seconds)
{
    const QString d = QString::number(seconds);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
        {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "testsrc2=size=1280x720:rate=30:duration=" + d, "-f", "lavfi", "-i",
            "sine=frequency=440:duration=" + d, "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt",
            "yuv420p", "-c:a", "aac", "-shortest", "-movflags", "+faststart", path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitStatus() == QProcess::NormalExit
        && ffmpeg.exitCode() == 0;
}

struct Measure
{
    double cpu = 0;
    double wall = 0;
    QString how;
};

// From setting the source until `seconds` of the video have played. `renderPath` is empty for
// the wrapper's own choice.
Measure throughWrapper(const QString &file, int seconds, const QByteArray &renderPath)
{
    if (renderPath.isEmpty())
        qunsetenv("QIRVO_VIDEO_RENDER");
    else
        qputenv("QIRVO_VIDEO_RENDER", renderPath);
    QQuickWindow window;
    window.resize(1280, 720);
    auto *player = new MpvPlayer(window.contentItem());
    player->setSize(QSizeF(1280, 720));
    MpvPlayer::prepareWindow(&window);
    window.show();

    QEventLoop loop;
    QObject::connect(player, &MpvPlayer::positionChanged, &loop, [&] {
        if (player->position() >= seconds)
            loop.quit();
    });
    QObject::connect(player, &MpvPlayer::endOfFile, &loop, &QEventLoop::quit);
    QObject::connect(player, &MpvPlayer::errorOccurred, &loop, [&](const QString &message) {
        std::fprintf(stderr, "wrapper: %s\n", qPrintable(message));
        loop.quit();
    });
    // Let the window come up and the render path be chosen before the clock starts.
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();

    Measure m;
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds(RUSAGE_SELF);
    player->setSource(QUrl::fromLocalFile(file));
    loop.exec();
    m.cpu = cpuSeconds(RUSAGE_SELF) - before;
    m.wall = wall.elapsed() / 1000.0;
    m.how = QStringLiteral("wrapper (%1%2)")
                .arg(player->renderPath(), renderPath.isEmpty() ? QString() : QStringLiteral(", forced"));
    delete player;
    return m;
}

Measure throughMpv(const QString &file, int seconds, bool display)
{
    QStringList arguments{"--no-config", "--no-terminal", "--hwdec=no", "--audio-fallback-to-null=yes",
        "--length=" + QString::number(seconds), "--geometry=1280x720", "--keep-open=no"};
    arguments << (display ? QStringLiteral("--vo=x11") : QStringLiteral("--vo=null"));
    arguments << file;
    Measure m;
    QElapsedTimer wall;
    wall.start();
    const double before = cpuSeconds(RUSAGE_CHILDREN);
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mpv.start(QStringLiteral("mpv"), arguments);
    if (!mpv.waitForFinished(seconds * 1000 + 60000)) {
        std::fprintf(stderr, "mpv did not finish: %s\n", qPrintable(mpv.errorString()));
        mpv.kill();
        mpv.waitForFinished();
    }
    m.cpu = cpuSeconds(RUSAGE_CHILDREN) - before;
    m.wall = wall.elapsed() / 1000.0;
    m.how = display ? QStringLiteral("mpv --vo=x11") : QStringLiteral("mpv --vo=null");
    return m;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("CPU time of the libmpv wrapper against the mpv player"));
    parser.addHelpOption();
    parser.addOption({"seconds", "Seconds of video to play.", "n", "10"});
    parser.addOption({"runs", "Runs of each player; the median counts.", "n", "3"});
    parser.addOption({"chosen-only", "Skip the wrapper forced onto OpenGL."});
    parser.addOption({"file", "A 720p video (made with ffmpeg when absent).", "path"});
    parser.process(app);

    const int seconds = qMax(1, parser.value("seconds").toInt());
    if (!MpvLibrary::load()) {
        std::fprintf(stderr, "libmpv: %s\n", qPrintable(MpvLibrary::errorString()));
        return 2;
    }
    QTemporaryDir dir;
    QString file = parser.value("file");
    if (file.isEmpty()) {
        file = dir.filePath("bench-720p.mp4");
        if (!makeVideo(file, seconds + 2)) {
            std::fprintf(stderr, "ffmpeg could not make the test video\n");
            return 2;
        }
    }

    const int runs = qMax(1, parser.value("runs").toInt());
    const bool display = QGuiApplication::platformName() != QLatin1String("offscreen");
    QList<std::function<Measure()>> players{[&] { return throughWrapper(file, seconds, {}); }};
    if (display && !parser.isSet("chosen-only"))
        players << [&] { return throughWrapper(file, seconds, "opengl"); };
    players << [&] { return throughMpv(file, seconds, display); };

    QList<QList<Measure>> measured(players.size());
    for (int run = 0; run < runs; ++run) {
        for (qsizetype i = 0; i < players.size(); ++i) {
            measured[i] << players[i]();
            const Measure &m = measured[i].last();
            std::fprintf(stderr, "%-28s %6.2f s CPU in %5.2f s\n", qPrintable(m.how), m.cpu, m.wall);
        }
    }
    QList<Measure> all;
    for (QList<Measure> &runsOfOne : measured) {
        std::sort(runsOfOne.begin(), runsOfOne.end(),
            [](const Measure &a, const Measure &b) { return a.cpu < b.cpu; });
        all << runsOfOne[runsOfOne.size() / 2];
    }
    const Measure mpv = all.takeLast();
    for (const Measure &wrapper : std::as_const(all)) {
        std::printf("playback %d s of 720p, %s / %s, median CPU time of %d: ratio %.2f (%.2f s / %.2f s)\n",
            seconds, qPrintable(wrapper.how), qPrintable(mpv.how), runs,
            mpv.cpu > 0 ? wrapper.cpu / mpv.cpu : 0.0, wrapper.cpu, mpv.cpu);
    }
    // A player that gave up early makes the figure meaningless.
    for (const QList<Measure> &runsOfOne : std::as_const(measured)) {
        for (const Measure &m : runsOfOne) {
            if (m.wall < seconds) {
                std::fprintf(
                    stderr, "%s stopped before %d s: no fair comparison\n", qPrintable(m.how), seconds);
                return 1;
            }
        }
    }
    return 0;
}
