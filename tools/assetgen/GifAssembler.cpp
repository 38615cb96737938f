/*
 * Turns a list of rendered frames into one looping GIF by saving them as numbered PNGs in a
 * temporary folder and running an external ffmpeg over that sequence. A single filter graph builds
 * one palette from all frames and applies it, so ffmpeg, not Qt, does the GIF encoding. Every
 * failure returns false with a readable message in error.
 */
#include "GifAssembler.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

bool GifAssembler::assemble(
    const QList<QImage> &frames, int frameMs, const QString &outFile, QString &error) const
{
    // The folder and the frame PNGs in it are removed when this object goes out of scope, after
    // ffmpeg has finished.
    QTemporaryDir work;
    if (!work.isValid()) {
        error = QStringLiteral("cannot create a temporary folder: %1").arg(work.errorString());
        return false;
    }
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // Zero-padded names such as frame-007.png match the frame-%03d.png input pattern given to
        // ffmpeg below.
        const QString name = work.filePath(QStringLiteral("frame-%1.png").arg(i, 3, 10, QChar(u'0')));
        if (!frames.at(i).save(name, "PNG")) {
            error = QStringLiteral("cannot write %1").arg(name);
            return false;
        }
    }

    // GIF delays are in hundredths of a second; a rational rate keeps them exact.
    const QString rate = QStringLiteral("1000/%1").arg(frameMs);
    // For example, frameMs 40 gives a rate of 1000/40, which is 25 frames a second. -y overwrites
    // outFile, and -loop 0 makes the GIF repeat forever.
    const QStringList arguments{
        QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"),
        QStringLiteral("error"),
        QStringLiteral("-y"),
        QStringLiteral("-framerate"),
        rate,
        QStringLiteral("-i"),
        work.filePath(QStringLiteral("frame-%03d.png")),
        QStringLiteral("-filter_complex"),
        QStringLiteral("[0:v]split[a][b];[a]palettegen=stats_mode=full:reserve_transparent=0[p];"
                       "[b][p]paletteuse=dither=none"),
        QStringLiteral("-loop"),
        QStringLiteral("0"),
        outFile,
    };
    QProcess ffmpeg;
    // Merging stderr into stdout lets readAll below return ffmpeg's error text.
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start(m_ffmpeg, arguments);
    if (!ffmpeg.waitForStarted(10000)) {
        error = QStringLiteral("cannot start %1: %2").arg(m_ffmpeg, ffmpeg.errorString());
        return false;
    }
    if (!ffmpeg.waitForFinished(60000)) {
        ffmpeg.kill();
        ffmpeg.waitForFinished(5000);
        error = QStringLiteral("%1 did not finish within a minute").arg(m_ffmpeg);
        return false;
    }
    if (ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        error = QStringLiteral("%1 failed (exit %2): %3")
                    .arg(m_ffmpeg)
                    .arg(ffmpeg.exitCode())
                    .arg(QString::fromLocal8Bit(ffmpeg.readAll()).trimmed());
        return false;
    }
    return true;
}
