#include "VideoMaker.h"

#include "Artist.h"
#include "ChildProcess.h"
#include "SoundMaker.h"

#include <QDir>
#include <QTemporaryDir>

bool VideoMaker::slideshow(const QString &title, const QStringList &lines, const QJsonArray &colors,
    int seconds, const QJsonObject &track, const QString &mp4Path, QString *error)
{
    QTemporaryDir work(QFileInfo(mp4Path).absolutePath() + QStringLiteral("/.video-XXXXXX"));
    if (!work.isValid()) {
        *error = work.errorString();
        return false;
    }
    const QSize frame(640, 360);
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y")};
    const QStringList slides = lines.isEmpty() ? QStringList{title} : lines;
    const double each = double(seconds) / slides.size();
    for (int i = 0; i < slides.size(); ++i) {
        const QString png = work.filePath(QStringLiteral("slide%1.png").arg(i));
        if (!Artist::slide(title, slides.at(i), colors, i, int(slides.size()), frame).save(png)) {
            *error = QStringLiteral("cannot write %1").arg(png);
            return false;
        }
        args << QStringLiteral("-loop") << QStringLiteral("1") << QStringLiteral("-framerate")
             << QStringLiteral("25") << QStringLiteral("-t") << QString::number(each, 'f', 3)
             << QStringLiteral("-i") << png;
    }
    const QString wav = work.filePath(QStringLiteral("music.wav"));
    if (!SoundMaker::writeMusicWav(track, seconds, wav, error))
        return false;
    args << QStringLiteral("-i") << wav;
    QString filter;
    for (int i = 0; i < slides.size(); ++i)
        filter += QStringLiteral("[%1:v]").arg(i);
    filter += QStringLiteral("concat=n=%1:v=1:a=0,format=yuv420p[v]").arg(slides.size());
    args << QStringLiteral("-filter_complex") << filter << QStringLiteral("-map") << QStringLiteral("[v]")
         << QStringLiteral("-map") << QStringLiteral("%1:a").arg(slides.size()) << QStringLiteral("-c:v")
         << QStringLiteral("libx264") << QStringLiteral("-preset") << QStringLiteral("veryfast")
         << QStringLiteral("-tune") << QStringLiteral("stillimage") << QStringLiteral("-r")
         << QStringLiteral("25") << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a")
         << QStringLiteral("96k") << QStringLiteral("-t") << QString::number(seconds)
         << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f")
         << QStringLiteral("mp4") << mp4Path;
    return ChildProcess::run(QStringLiteral("ffmpeg"), args, 180000, error);
}
