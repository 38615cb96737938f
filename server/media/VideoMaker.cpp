#include "VideoMaker.h"

#include "Artist.h"
#include "ChildProcess.h"
#include "SoundMaker.h"

#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cmath>
#include <limits>
#include <optional>
#include <thread>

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

int subtitleFontSize(QSize size)
{
    return std::max(12, int(std::lround(std::min(size.width(), size.height()) * 0.058)));
}

int subtitleMargin(QSize size)
{
    return std::max(8, size.width() / 16);
}

// What libass draws at the subtitle size: it sizes a font by its line height, the glyphs
// themselves are about 0.72 of that.
QFont subtitleFont(QSize size)
{
    return Artist::font(int(subtitleFontSize(size) * 0.72), 700);
}

bool isPause(QChar c)
{
    return QStringView(u"，。！？；：、,.!?;:…—～~").contains(c);
}

// Punctuation that closes something: it never starts a line.
bool isClosing(QChar c)
{
    return isPause(c) || QStringView(u"）)]】」』》〉”’\"'·").contains(c);
}

// Breaks a text into lines no wider than `width` (Chinese has no spaces to break at, so any
// character boundary will do, keeping surrogate pairs whole); closing punctuation stays at
// the end of the line before it, where the side margin has room for it.
QStringList wrapped(const QString &text, const QFontMetricsF &metrics, double width)
{
    QStringList lines;
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        QString line;
        const QString trimmed = paragraph.trimmed();
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            QString unit(trimmed.at(i));
            if (trimmed.at(i).isHighSurrogate() && i + 1 < trimmed.size())
                unit += trimmed.at(++i);
            if (!line.isEmpty() && !isClosing(unit.front())
                && metrics.horizontalAdvance(line + unit) > width) {
                lines << line.trimmed();
                line.clear();
            }
            line += unit;
        }
        if (!line.trimmed().isEmpty())
            lines << line.trimmed();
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

bool writeText(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// Appends a file to another in small steps, then removes it.
bool append(const QString &from, QFile &to, QString *error)
{
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(from, in.errorString());
        return false;
    }
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() || to.write(chunk) != chunk.size()) {
            *error = QStringLiteral("cannot write %1: %2").arg(to.fileName(), to.errorString());
            return false;
        }
    }
    in.close();
    QFile::remove(from);
    return true;
}

QStringList ffmpegArguments()
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-y"), QStringLiteral("-nostdin")};
}

} // namespace

QString VideoMaker::subtitleText(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) {
            out += QLatin1Char('\n');
            continue;
        }
        if (c.category() == QChar::Other_Control) {
            out += QLatin1Char(' ');
            continue;
        }
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, text.at(++i));
        else if (c.isSurrogate())
            continue; // half a pair is no character
        const QChar::Category category = QChar::category(code);
        // Zero-width and direction marks, variation selectors, pictographs and emoji: nothing
        // the subtitle font draws.
        if (category == QChar::Other_Format || (code >= 0xfe00 && code <= 0xfe0f) || code >= 0x1f000
            || (code >= 0x2600 && code <= 0x27bf) || (code >= 0x2b00 && code <= 0x2bff) || (code >= 0xe0000)
            || category == QChar::Other_PrivateUse)
            continue;
        if (code == '\\')
            out += QChar(0xff3c);
        else if (code == '{')
            out += QChar(0xff5b);
        else if (code == '}')
            out += QChar(0xff5d);
        else if (code > 0xffff)
            out += QString::fromUcs4(&code, 1);
        else
            out += QChar(char16_t(code));
    }
    return out;
}

namespace {

// Characters a reader counts: no spaces or line breaks.
qsizetype visibleLength(const QString &text)
{
    qsizetype count = 0;
    for (QChar c : text)
        count += !c.isSpace() && !c.isLowSurrogate();
    return count;
}

// Whether a piece may end before `at`: not inside a surrogate pair or a Latin word or number,
// and not before punctuation that closes something.
bool cuttableBefore(const QString &text, qsizetype at)
{
    if (at <= 0 || at >= text.size())
        return false;
    const QChar before = text.at(at - 1);
    const QChar after = text.at(at);
    if (after.isLowSurrogate() || isClosing(after))
        return false;
    const auto wordish = [](QChar c) { return c.unicode() < 0x2e80 && c.isLetterOrNumber(); };
    return !(wordish(before) && wordish(after));
}

// A text cut into `count` pieces of about equal length, each cut moved to the nearest place
// where it may fall, preferring one after a pause or a space.
QStringList balancedCut(const QString &text, int count)
{
    QStringList pieces;
    qsizetype from = 0;
    const qsizetype total = visibleLength(text);
    qsizetype seen = 0; // visible characters before `from`
    for (int k = 1; k < count; ++k) {
        const qsizetype target = total * k / count;
        // Walk to the character boundary where `target` visible characters lie before.
        qsizetype at = from;
        qsizetype counted = seen;
        while (at < text.size() && counted < target) {
            counted += !text.at(at).isSpace() && !text.at(at).isLowSurrogate();
            ++at;
        }
        qsizetype best = -1;
        int bestScore = std::numeric_limits<int>::max();
        for (qsizetype cut = std::max(from + 1, at - 4); cut <= std::min(text.size() - 1, at + 4); ++cut) {
            if (!cuttableBefore(text, cut))
                continue;
            const QChar before = text.at(cut - 1);
            const int score = int(std::abs(cut - at)) * 2 - (isPause(before) || before.isSpace() ? 3 : 0);
            if (score < bestScore) {
                bestScore = score;
                best = cut;
            }
        }
        if (best < 0) {
            for (best = at; best < text.size() && !cuttableBefore(text, best); ++best) { }
            if (best >= text.size())
                break;
        }
        pieces << text.mid(from, best - from);
        seen += visibleLength(pieces.last());
        from = best;
    }
    pieces << text.mid(from);
    return pieces;
}

} // namespace

QList<VideoMaker::Piece> VideoMaker::subtitlePieces(const QString &text, QSize size)
{
    const QString clean = subtitleText(text).trimmed();
    if (clean.isEmpty())
        return {};
    const QFontMetricsF metrics(subtitleFont(size));
    const double width = size.width() - 2.0 * subtitleMargin(size);
    const auto fits = [&](const QString &piece) { return wrapped(piece, metrics, width).size() <= 2; };
    // A text that does not fit in two lines is cut into as few balanced pieces as do.
    const auto balanced = [&](const QString &piece) {
        if (fits(piece))
            return QStringList{piece};
        for (int count = 2;; ++count) {
            const QStringList cut = balancedCut(piece, count);
            if (cut.size() < count || std::all_of(cut.cbegin(), cut.cend(), fits))
                return cut;
        }
    };
    // Clauses end at pauses (with any closing marks after them) and at line breaks, which they
    // keep so that the text's own line breaks stay.
    QStringList clauses;
    QString clause;
    for (qsizetype i = 0; i < clean.size(); ++i) {
        const QChar c = clean.at(i);
        clause += c;
        const bool last = i + 1 == clean.size();
        if (c == QLatin1Char('\n') || (isPause(c) && (last || !isClosing(clean.at(i + 1))))) {
            clauses << clause;
            clause.clear();
        }
    }
    if (!clause.isEmpty())
        clauses << clause;
    // Clauses go together while they fit in two lines; a longer one is cut in balanced pieces.
    QStringList texts;
    QString current;
    for (const QString &next : std::as_const(clauses)) {
        if (current.isEmpty() || fits(current + next)) {
            current += next;
            continue;
        }
        texts << balanced(current);
        current = next;
    }
    if (!current.isEmpty())
        texts << balanced(current);
    // A piece too short to read on its own joins a neighbour, and the two are balanced again.
    for (qsizetype i = 0; i < texts.size() && texts.size() > 1;) {
        if (visibleLength(texts.at(i)) >= 4) {
            ++i;
            continue;
        }
        const qsizetype with = i > 0 ? i - 1 : i + 1;
        const qsizetype first = std::min(i, with);
        const QStringList again = balanced(texts.at(first) + texts.at(first + 1));
        texts.remove(first, 2);
        for (qsizetype k = 0; k < again.size(); ++k)
            texts.insert(first + k, again.at(k));
        i = first + again.size();
    }
    QList<Piece> pieces;
    for (const QString &piece : std::as_const(texts)) {
        const QStringList lines = wrapped(piece, metrics, width);
        if (!lines.isEmpty())
            pieces << Piece{lines, piece, 0, 0};
    }
    return pieces;
}

void VideoMaker::timeSubtitles(QList<Piece> *pieces, const QList<double> &starts, qint64 frames)
{
    // Pieces without a time of their own share what follows the last one given, by characters.
    const qsizetype known = std::min(starts.size(), pieces->size());
    const qint64 from = known > 0 ? qint64(std::llround(starts.at(known - 1) * framesPerSecond)) : 0;
    const qsizetype sharing = std::max<qsizetype>(0, known - 1);
    qsizetype total = 0;
    for (qsizetype i = sharing; i < pieces->size(); ++i)
        total += std::max<qsizetype>(1, visibleLength(pieces->at(i).text));
    qsizetype before = 0; // characters of the sharing pieces before this one
    for (qsizetype i = 0; i < pieces->size(); ++i) {
        const qint64 start = i < known ? qint64(std::llround(starts.at(i) * framesPerSecond))
                                       : from + (frames - from) * before / std::max<qsizetype>(1, total);
        if (i >= sharing)
            before += std::max<qsizetype>(1, visibleLength(pieces->at(i).text));
        (*pieces)[i].startFrame = std::clamp<qint64>(start, i > 0 ? pieces->at(i - 1).startFrame : 0, frames);
    }
    for (qsizetype i = 0; i < pieces->size(); ++i)
        (*pieces)[i].endFrame = i + 1 < pieces->size() ? pieces->at(i + 1).startFrame : frames;
    // A piece whose time was taken by the next one is not shown.
    pieces->removeIf([](const Piece &piece) { return piece.endFrame <= piece.startFrame; });
}

QString VideoMaker::subtitleScript(const QList<Piece> &pieces, QSize size)
{
    const int fontSize = subtitleFontSize(size);
    const int margin = subtitleMargin(size);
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
    for (const Piece &piece : pieces) {
        QStringList lines;
        // The lines were made from subtitleText(); a line never holds a line break of its own.
        for (const QString &line : piece.lines)
            lines << subtitleText(line).replace(QLatin1Char('\n'), QLatin1Char(' '));
        ass += QStringLiteral("Dialogue: 0,%1,%2,Default,,0,0,0,,%3\n")
                   .arg(
                       assTime(piece.startFrame), assTime(piece.endFrame), lines.join(QStringLiteral("\\N")));
    }
    return ass;
}

bool VideoMaker::story(const QList<Shot> &shots, QSize size, const QString &soundtrackWav,
    const QString &workDir, const QString &mp4Path, QString *error)
{
    if (shots.isEmpty()) {
        *error = QStringLiteral("no pictures to show");
        return false;
    }
    const QDir dir(workDir);
    // Every shot becomes raw H.264 of exactly its frames (no B-frames, so frame order is time
    // order), appended to one stream; the stream's frame count is then the video's timing.
    const QString stream = dir.filePath(QStringLiteral("video.h264"));
    QFile joined(stream);
    if (!joined.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1: %2").arg(stream, joined.errorString());
        return false;
    }
    // The pictures are enlarged a little once, then a window of the video's size glides across.
    const int wide = (int(size.width() * 1.08) + 1) / 2 * 2;
    const int high = (int(size.height() * 1.08) + 1) / 2 * 2;
    // The encoder for one shot: its arguments, after writing its subtitle file.
    const auto prepare = [&](qsizetype i, QStringList *arguments) {
        const Shot &shot = shots.at(i);
        const qint64 frames = std::max<qint64>(1, shot.frames);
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
        QString graph = QStringLiteral("[0:v]scale=%1:%2,setsar=1,loop=loop=%3:size=1:start=0,setpts=N/%4/TB,"
                                       "crop=%5:%6:%7:%8")
                            .arg(wide)
                            .arg(high)
                            .arg(frames - 1)
                            .arg(framesPerSecond)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(x, y);
        if (shot.letterbox > 0) {
            // Drawn after the glide, so the bars stay put while the picture moves under them.
            const int bar = int(std::lround(size.height() * shot.letterbox));
            graph += QStringLiteral(",drawbox=x=0:y=0:w=iw:h=%1:color=black:t=fill,"
                                    "drawbox=x=0:y=ih-%1:w=iw:h=%1:color=black:t=fill")
                         .arg(bar);
        }
        const QList<Piece> &pieces = shot.subtitles;
        if (!pieces.isEmpty()) {
            const QString name = QStringLiteral("shot%1.ass").arg(i);
            if (!writeText(dir.filePath(name), subtitleScript(pieces, size).toUtf8(), error))
                return false;
            graph += QStringLiteral(",ass=") + name;
        }
        graph += QStringLiteral(",format=yuv420p[v]");
        const QString part = QStringLiteral("shot%1.h264").arg(i);
        // A single picture each; no file name is read as a numbered sequence.
        *arguments = ffmpegArguments()
            + QStringList{QStringLiteral("-f"), QStringLiteral("image2"), QStringLiteral("-pattern_type"),
                QStringLiteral("none"), QStringLiteral("-i"), shot.picture, QStringLiteral("-filter_complex"),
                graph, QStringLiteral("-map"), QStringLiteral("[v]"), QStringLiteral("-frames:v"),
                QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-crf"),
                QStringLiteral("23"), QStringLiteral("-bf"), QStringLiteral("0"), QStringLiteral("-pix_fmt"),
                QStringLiteral("yuv420p"), QStringLiteral("-r"), QString::number(framesPerSecond),
                QStringLiteral("-f"), QStringLiteral("h264"), part};
        return true;
    };
    // Two shots at a time: an encoder spends part of its run starting up on a single core.
    for (qsizetype i = 0; i < shots.size(); i += 2) {
        const qsizetype count = std::min<qsizetype>(2, shots.size() - i);
        QStringList arguments[2];
        QString errors[2];
        bool made[2] = {false, false};
        for (qsizetype k = 0; k < count; ++k) {
            if (!prepare(i + k, &arguments[k]))
                return false;
        }
        const auto encode = [&](qsizetype k) {
            made[k] = ChildProcess::run(
                QStringLiteral("ffmpeg"), arguments[k], 10 * 60 * 1000, &errors[k], workDir);
        };
        std::thread second;
        if (count == 2)
            second = std::thread(encode, 1);
        encode(0);
        if (second.joinable())
            second.join();
        for (qsizetype k = 0; k < count; ++k) {
            if (!made[k]) {
                *error = errors[k];
                return false;
            }
            if (!append(dir.filePath(QStringLiteral("shot%1.h264").arg(i + k)), joined, error))
                return false;
            QFile::remove(dir.filePath(QStringLiteral("shot%1.ass").arg(i + k)));
        }
    }
    if (!joined.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(stream, joined.errorString());
        return false;
    }
    joined.close();
    // The soundtrack is exactly as long as the frames. Its loudness is brought to -16 LUFS (EBU
    // R128) by one linear gain, so that the narration keeps its dynamics (ffmpeg's loudnorm in
    // two passes: measured, then corrected with linear=true). Synthesised speech is peaky: where
    // that gain would lift its peaks over -2 dBTP, only the peaks are limited first.
    const auto measure = [&](const QString &filters, QJsonObject *measured) {
        QByteArray report;
        if (!ChildProcess::run(QStringLiteral("ffmpeg"),
                {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-nostdin"),
                    QStringLiteral("-i"), soundtrackWav, QStringLiteral("-af"),
                    filters + QStringLiteral("loudnorm=I=-16:TP=-2:LRA=20:print_format=json"),
                    QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")},
                30 * 60 * 1000, error, workDir, &report))
            return false;
        *measured = QJsonDocument::fromJson(
            report.mid(report.lastIndexOf('{'), report.lastIndexOf('}') - report.lastIndexOf('{') + 1))
                        .object();
        return true;
    };
    const auto number = [](const QJsonObject &measured, const char *key) {
        bool ok = false;
        const double value = measured.value(QLatin1String(key)).toString().toDouble(&ok);
        return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    };
    QJsonObject measured;
    if (!measure(QString(), &measured))
        return false;
    // (At 128 kbit/s ffmpeg's AAC encoder overshoots a -2.5 dBTP input to +1 dBTP on speech;
    // at 192 kbit/s it stays within 0.2 dB.)
    // loudnorm applies its gain linearly only when the measured true peak lifted by that gain
    // stays under its ceiling; otherwise it compresses. The limiter's ceiling is lowered until
    // it does (limiting lowers the loudness a little, which raises the gain), with a margin for
    // the encoder's overshoot.
    QString limiter;
    const auto excess = [&] {
        const auto input = number(measured, "input_i");
        const auto tp = number(measured, "input_tp");
        return input && tp ? *tp + (-16 - *input) - -2.3 : 0.0;
    };
    double ceiling = 0;
    for (int attempt = 0; attempt < 3 && excess() > 0; ++attempt) {
        ceiling = std::min(ceiling, *number(measured, "input_tp")) - excess() - 0.2;
        limiter = QStringLiteral("alimiter=limit=%1:level=false:attack=3:release=60:asc=1,")
                      .arg(std::clamp(std::pow(10.0, ceiling / 20), 0.0625, 1.0), 0, 'f', 4);
        if (!measure(limiter, &measured))
            return false;
    }
    QString loudness = limiter + QStringLiteral("loudnorm=I=-16:TP=-2:LRA=20");
    const auto input = number(measured, "input_i");
    const auto tp = number(measured, "input_tp");
    const auto lra = number(measured, "input_lra");
    const auto thresh = number(measured, "input_thresh");
    const auto offset = number(measured, "target_offset");
    // Silence measures as -inf: nothing to correct then, and the one-pass filter copes.
    if (input && tp && lra && thresh && offset)
        loudness
            += QStringLiteral(":measured_I=%1:measured_TP=%2:measured_LRA=%3:measured_thresh=%4:offset=%5:"
                              "linear=true")
                   .arg(*input)
                   .arg(*tp)
                   .arg(*lra)
                   .arg(*thresh)
                   .arg(*offset);
    const QStringList args = ffmpegArguments()
        + QStringList{QStringLiteral("-f"), QStringLiteral("h264"), QStringLiteral("-framerate"),
            QString::number(framesPerSecond), QStringLiteral("-i"), stream, QStringLiteral("-i"),
            soundtrackWav, QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-map"),
            QStringLiteral("1:a"), QStringLiteral("-c:v"), QStringLiteral("copy"), QStringLiteral("-af"),
            loudness + QStringLiteral(",aresample=48000"), QStringLiteral("-ac"), QStringLiteral("1"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k"),
            QStringLiteral("-movflags"), QStringLiteral("+faststart"), QStringLiteral("-f"),
            QStringLiteral("mp4"), mp4Path};
    const bool made = ChildProcess::run(QStringLiteral("ffmpeg"), args, 30 * 60 * 1000, error, workDir);
    QFile::remove(stream);
    return made;
}
