#include "VideoMaker.h"

#include "Artist.h"
#include "ChildProcess.h"
#include "SoundMaker.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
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

namespace {

// Subtitle text is plain: characters that would start ASS override blocks are shown as their
// full-width forms.
QString assText(QString text)
{
    text.replace(QLatin1Char('\\'), QChar(0xff3c));
    text.replace(QLatin1Char('{'), QChar(0xff5b));
    text.replace(QLatin1Char('}'), QChar(0xff5d));
    return text;
}

// Breaks the text into lines no wider than `width` (Chinese has no spaces to break at, so any
// character boundary will do); the text's own line breaks are kept.
QStringList wrapped(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        for (const QChar c : paragraph.trimmed()) {
            if (!line.isEmpty() && metrics.horizontalAdvance(line + c) > width) {
                lines << line;
                line.clear();
            }
            line += c;
        }
        if (!line.isEmpty())
            lines << line;
    }
    return lines;
}

QString assTime(qint64 frames)
{
    const qint64 centis = frames * 100 / VideoMaker::framesPerSecond;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(centis / 360000)
        .arg(centis / 6000 % 60, 2, 10, QLatin1Char('0'))
        .arg(centis / 100 % 60, 2, 10, QLatin1Char('0'))
        .arg(centis % 100, 2, 10, QLatin1Char('0'));
}

bool writeSubtitles(const QList<VideoMaker::Shot> &shots, const QList<qint64> &starts, QSize size,
    const QString &path, QString *error)
{
    const int fontSize = std::max(12, int(std::lround(std::min(size.width(), size.height()) * 0.058)));
    const int margin = std::max(8, size.width() / 16);
    // libass sizes a font by its line height; the glyphs themselves are about 0.7 of that.
    const QFontMetricsF metrics(Artist::font(int(fontSize * 0.72), 700));
    QString ass = QStringLiteral(
        "[Script Info]\nScriptType: v4.00+\nPlayResX: %1\nPlayResY: %2\nWrapStyle: 2\n"
        "ScaledBorderAndShadow: yes\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, "
        "SecondaryColour, OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
        "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
        "Style: Default,Noto Sans CJK SC,%3,&H00FFFFFF,&H000000FF,&H00141414,&H78000000,-1,0,0,0,100,100,0,0,"
        "1,%4,%5,2,%6,%6,%7,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
        "MarginV, Effect, Text\n")
                      .arg(size.width())
                      .arg(size.height())
                      .arg(fontSize)
                      .arg(std::max(1.0, fontSize / 14.0), 0, 'f', 1)
                      .arg(std::max(0.5, fontSize / 28.0), 0, 'f', 1)
                      .arg(margin)
                      .arg(std::max(6, size.height() / 14));
    for (qsizetype i = 0; i < shots.size(); ++i) {
        const QString text = shots.at(i).subtitle.trimmed();
        if (text.isEmpty())
            continue;
        const QStringList lines = wrapped(assText(text), metrics, size.width() - 2.0 * margin);
        ass += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,%3\n")
                   .arg(assTime(starts.at(i)), assTime(starts.at(i + 1)), lines.join(QStringLiteral("\\N")));
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(ass.toUtf8()) < 0 || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace

bool VideoMaker::story(const QList<Shot> &shots, QSize size, const QString &soundtrackWav,
    const QString &workDir, const QString &mp4Path, QString *error)
{
    if (shots.isEmpty()) {
        *error = QStringLiteral("no pictures to show");
        return false;
    }
    // Each shot starts on the frame nearest to its place in the soundtrack, so pictures and
    // narration never drift apart however many shots there are.
    QList<qint64> starts{0};
    double elapsed = 0;
    for (const Shot &shot : shots) {
        elapsed += shot.seconds;
        starts << std::max(starts.last() + 1, qint64(std::llround(elapsed * framesPerSecond)));
    }
    const bool subtitled = std::any_of(
        shots.begin(), shots.end(), [](const Shot &shot) { return !shot.subtitle.trimmed().isEmpty(); });
    if (subtitled
        && !writeSubtitles(
            shots, starts, size, QDir(workDir).filePath(QStringLiteral("subtitles.ass")), error))
        return false;

    // The pictures are enlarged a little once, then a window of the video's size glides across.
    const int wide = (int(size.width() * 1.08) + 1) / 2 * 2;
    const int high = (int(size.height() * 1.08) + 1) / 2 * 2;
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y")};
    QString graph;
    for (qsizetype i = 0; i < shots.size(); ++i) {
        // A single picture each; no file name is read as a numbered sequence.
        args << QStringLiteral("-f") << QStringLiteral("image2") << QStringLiteral("-pattern_type")
             << QStringLiteral("none") << QStringLiteral("-i") << shots.at(i).picture;
        const qint64 frames = starts.at(i + 1) - starts.at(i);
        const QString progress = QStringLiteral("n/%1").arg(std::max<qint64>(1, frames - 1));
        QString x = QStringLiteral("(iw-ow)/2");
        QString y = QStringLiteral("(ih-oh)/2");
        switch (i % 4) {
        case 0:
            x = QStringLiteral("(iw-ow)*%1").arg(progress);
            break;
        case 1:
            y = QStringLiteral("(ih-oh)*(1-%1)").arg(progress);
            break;
        case 2:
            x = QStringLiteral("(iw-ow)*(1-%1)").arg(progress);
            break;
        default:
            y = QStringLiteral("(ih-oh)*%1").arg(progress);
            break;
        }
        graph += QStringLiteral("[%1:v]scale=%2:%3,setsar=1,loop=loop=%4:size=1:start=0,crop=%5:%6:%7:%8,"
                                "setpts=N/%9/TB[s%1];")
                     .arg(i)
                     .arg(wide)
                     .arg(high)
                     .arg(frames - 1)
                     .arg(size.width())
                     .arg(size.height())
                     .arg(x, y)
                     .arg(framesPerSecond);
    }
    for (qsizetype i = 0; i < shots.size(); ++i)
        graph += QStringLiteral("[s%1]").arg(i);
    graph += QStringLiteral("concat=n=%1:v=1:a=0,format=yuv420p").arg(shots.size());
    if (subtitled)
        graph += QStringLiteral(",ass=subtitles.ass");
    graph += QStringLiteral("[v]");
    args << QStringLiteral("-i") << soundtrackWav << QStringLiteral("-filter_complex") << graph
         << QStringLiteral("-map") << QStringLiteral("[v]") << QStringLiteral("-map")
         << QStringLiteral("%1:a").arg(shots.size()) << QStringLiteral("-c:v") << QStringLiteral("libx264")
         << QStringLiteral("-preset") << QStringLiteral("veryfast") << QStringLiteral("-crf")
         << QStringLiteral("23") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p")
         << QStringLiteral("-r") << QString::number(framesPerSecond) << QStringLiteral("-c:a")
         << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("128k")
         << QStringLiteral("-movflags") << QStringLiteral("+faststart") << QStringLiteral("-f")
         << QStringLiteral("mp4") << mp4Path;
    // Generous: a long work at a large size on a busy machine.
    return ChildProcess::run(QStringLiteral("ffmpeg"), args, 30 * 60 * 1000, error, workDir);
}
