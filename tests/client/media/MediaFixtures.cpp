/*
 * Makes short media files with the ffmpeg program in the object's temporary folder, and checks
 * window pixels against colours. video() and audio() build ffmpeg arguments from lavfi test
 * sources and pass them to run(). When ffmpeg fails, run() fills m_error and returns false, and
 * the returned URL is then empty. The pixel checks grab the whole window and accept a colour
 * within 16 per channel.
 */
#include "MediaFixtures.h"

#include "ResidentLibraries.h"

#include <QImage>
#include <QProcess>
#include <QQuickWindow>

MediaFixtures::MediaFixtures() = default;

MediaFixtures::~MediaFixtures()
{
    keepLoadedLibrariesResident();
}

bool MediaFixtures::run(const QStringList &arguments)
{
    QProcess ffmpeg;
    // -y overwrites a file of the same name, and -loglevel error limits standard error to the
    // message m_error will carry.
    ffmpeg.start(
        QStringLiteral("ffmpeg"), QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    // A run longer than 60 s, a crash and a nonzero exit all count as failure.
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit
        || ffmpeg.exitCode() != 0) {
        m_error
            = QStringLiteral("ffmpeg failed: %1").arg(QString::fromLocal8Bit(ffmpeg.readAllStandardError()));
        return false;
    }
    return true;
}

QUrl MediaFixtures::video(const QString &name, double seconds, QSize size, QColor color)
{
    return video(name, seconds, size, QList<QColor>{color});
}

QUrl MediaFixtures::video(const QString &name, double secondsEach, QSize size, const QList<QColor> &colours)
{
    QStringList arguments;
    QString inputs;
    for (qsizetype i = 0; i < colours.size(); ++i) {
        // For colour #3366cc at 320 x 180 and 1.5 s, this gives
        // color=c=0x3366cc:s=320x180:r=25:d=1.5.
        const QString source = QStringLiteral("color=c=0x%1:s=%2x%3:r=25:d=%4")
                                   .arg(colours[i].name().mid(1))
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(secondsEach);
        arguments += QStringList{"-f", "lavfi", "-i", source};
        inputs += QStringLiteral("[%1:v]").arg(i);
    }
    // The tone lasts as long as all the colours together, for example 3 s for two colours of 1.5 s
    // each.
    const QString tone
        = "sine=frequency=440:duration=" + QString::number(secondsEach * double(colours.size()));
    // For two colours this gives [0:v][1:v]concat=n=2:v=1:a=0[v]. The tone is the input after the
    // colours, so its audio is mapped as 2:a.
    const QString joined = inputs + QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(colours.size());
    arguments += QStringList{"-f", "lavfi", "-i", tone, "-filter_complex", joined, "-map", "[v]", "-map",
        QString::number(colours.size()) + ":a"};
    arguments += QStringList{"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac",
        "-shortest", "-movflags", "+faststart", path(name)};
    return run(arguments) ? QUrl::fromLocalFile(path(name)) : QUrl();
}

QUrl MediaFixtures::audio(const QString &name, double seconds)
{
    const bool ok
        = run({"-f", "lavfi", "-i", "sine=frequency=660:duration=" + QString::number(seconds), path(name)});
    return ok ? QUrl::fromLocalFile(path(name)) : QUrl();
}

bool MediaFixtures::centreLooksLike(QQuickWindow &window, QColor expected, QColor *seen)
{
    return looksLike(window, QPointF(0.5, 0.5), expected, seen);
}

bool MediaFixtures::looksLike(QQuickWindow &window, QPointF where, QColor expected, QColor *seen)
{
    const QImage image = window.grabWindow();
    if (image.isNull())
        return false;
    // The fractions scale the grabbed image's size, which is in device pixels; 0.5 of a width of
    // 320 picks column 160.
    const QColor c = image.pixelColor(int(image.width() * where.x()), int(image.height() * where.y()));
    if (seen)
        *seen = c;
    // The margin of 16 allows for coding loss: an expected 0x33 accepts anything from 0x23 to
    // 0x43.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 16; };
    return near(c.red(), expected.red()) && near(c.green(), expected.green())
        && near(c.blue(), expected.blue());
}
