// How a narrated work with music sounds, measured on the production line's own stages (the
// narration, the soundtrack mixer, the video encoder) for a story of `--shots` shots:
// - the music's level under speech and in the pauses against the voice's, from two stems
//   mixed the same way with and without the music (music = mix - voice);
// - the video's integrated loudness, loudness range and true peak (ffmpeg's ebur128);
// - the shortest and longest silence of the voice at a cut, and the earliest first word;
// - the largest gap between a subtitle piece's first frame and the moment its first word is
//   heard in the voice stem.
// Each figure is printed with the bound it is held to.
//
//     bench_sound [--shots 8] [--width 1280 --height 720] [--keep DIR]
#include "SeedCatalogue.h"
#include "SoundMaker.h"
#include "VideoMaker.h"
#include "WavSamples.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>

namespace {

constexpr int kRate = SoundMaker::sampleRate;
constexpr int kFps = VideoMaker::framesPerSecond;

bool isHeard(float sample)
{
    return std::abs(sample) >= 0.004f; // -48 dBFS
}

// Mean power of the samples where `inside` says so.
template <typename Inside> double levelDb(const std::vector<float> &x, Inside inside)
{
    double power = 0;
    qint64 count = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        if (inside(qint64(i))) {
            power += double(x[i]) * x[i];
            ++count;
        }
    }
    return 10 * std::log10(std::max(power / double(std::max<qint64>(count, 1)), 1e-12));
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("The mix, loudness, breath and subtitle timing of a narrated work"));
    parser.addHelpOption();
    parser.addOption({"shots", "Shots in the story (2 to 20).", "n", "8"});
    parser.addOption({"width", "Video width.", "px", "1280"});
    parser.addOption({"height", "Video height.", "px", "720"});
    parser.addOption({"keep", "Keep the stems and the video in this folder.", "dir"});
    parser.process(app);
    const int shots = qBound(2, parser.value("shots").toInt(), 20);
    const QSize size(parser.value("width").toInt(), parser.value("height").toInt());

    const QStringList story{QStringLiteral("2026年的春天，清晨的山谷里起了薄雾，远处传来了几声清脆的鸟鸣。"),
        QStringLiteral("少年背着竹篓沿着溪水往山上走脚下的石头还带着露水他想起母亲昨夜说过的话山顶的花开的时"
                       "候就该回家了"),
        QStringLiteral("走到半山腰，他遇见一位挑着担子的老人，老人说：Good morning！"),
        QStringLiteral("老人指着3.5公里外的峰顶说，那里的风很大，要多穿一件衣服。"),
        QStringLiteral("午后忽然下起了小雨😀，他躲进一座破旧的小庙里避雨。"),
        QStringLiteral("雨停以后，天边挂起了一道彩虹，山间的空气格外清新。"),
        QStringLiteral("傍晚时分他终于到了山顶，整座城市都在脚下亮起了灯。"),
        QStringLiteral("他打开竹篓，里面是母亲准备的干粮和一封没有拆开的信。"),
        QStringLiteral("信上只写着一句话，山顶的花开了，就回家吃饭吧。"),
        QStringLiteral("第二天清晨，村口的炊烟升起的时候，他推开了家门。")};
    QTemporaryDir scratch;
    const QDir dir(parser.isSet("keep") ? parser.value("keep") : scratch.path());
    QDir().mkpath(dir.path());
    const SeedCatalogue catalogue;
    const auto voice = catalogue.commentator(2);
    const auto track = catalogue.track(3);
    if (!voice || !track) {
        std::fprintf(stderr, "bench_sound: the seed catalogue has no commentator 2 or track 3\n");
        return 1;
    }

    // The narration, one clip per shot, each subtitle piece spoken on its own (as the line does).
    QElapsedTimer clock;
    clock.start();
    QList<SoundMaker::Clip> clips;
    QList<SoundMaker::Narration> narrations;
    QList<QList<VideoMaker::Piece>> pieces;
    for (int i = 0; i < shots; ++i) {
        const QString text = story.at(i % story.size());
        pieces << VideoMaker::subtitlePieces(text, size);
        QStringList parts;
        for (const VideoMaker::Piece &piece : std::as_const(pieces.last()))
            parts << piece.text;
        SoundMaker::Narration narration;
        QString error;
        const QString wav = dir.filePath(QStringLiteral("voice%1.wav").arg(i));
        if (!SoundMaker::speak(*voice, 1.0, parts, wav, &narration, &error)) {
            std::fprintf(stderr, "bench_sound: %s\n", qPrintable(error));
            return 1;
        }
        clips << SoundMaker::Clip{wav, 0};
        narrations << narration;
    }
    const double narrationSeconds = clock.restart() / 1000.0;

    // Two stems through the same mixer: the voice alone, and the voice with the music.
    const qint64 shortest = (kFps * 3 + 1) / 2;
    const qint64 tail = (kFps + 1) / 2;
    QList<SoundMaker::Placed> placed;
    QString error;
    const QString mixPath = dir.filePath(QStringLiteral("mix.wav"));
    const QString voicePath = dir.filePath(QStringLiteral("voice.wav"));
    if (!SoundMaker::soundtrack(clips, &*track, kFps, shortest, tail, mixPath, &placed, &error)
        || !SoundMaker::soundtrack(clips, nullptr, kFps, shortest, tail, voicePath, &placed, &error)) {
        std::fprintf(stderr, "bench_sound: %s\n", qPrintable(error));
        return 1;
    }
    const double mixSeconds = clock.restart() / 1000.0;
    const std::vector<float> mix = wavSamples(mixPath);
    const std::vector<float> voiceStem = wavSamples(voicePath);
    std::vector<float> music(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        music[i] = mix[i] - voiceStem[i];

    // Where the voice speaks: each shot from its first word to its last.
    std::vector<std::pair<qint64, qint64>> speech;
    QList<qint64> shotStart;
    qint64 at = 0;
    for (int i = 0; i < shots; ++i) {
        shotStart << at;
        speech.emplace_back(at + qint64(narrations.at(i).speechStart * kRate),
            at + qint64(narrations.at(i).speechEnd * kRate));
        at += placed.at(i).frames * (kRate / kFps);
    }
    const auto speaking = [&](qint64 t) {
        return std::any_of(
            speech.cbegin(), speech.cend(), [t](const auto &s) { return t >= s.first && t < s.second; });
    };
    const double voiceDb = levelDb(voiceStem, speaking);
    const double underDb = levelDb(music, speaking);
    const double pauseDb = levelDb(music, [&](qint64 t) { return !speaking(t); });
    // The loudest quarter second of music in a pause, against the voice.
    double loudestPause = -120;
    const qint64 window = kRate / 4;
    for (qint64 from = 0; from + window <= qint64(music.size()); from += kRate / 20) {
        bool pause = true;
        for (qint64 t = from; t < from + window && pause; t += kRate / 100)
            pause = !speaking(t);
        if (!pause)
            continue;
        double power = 0;
        for (qint64 t = from; t < from + window; ++t)
            power += double(music[size_t(t)]) * music[size_t(t)];
        loudestPause = std::max(loudestPause, 10 * std::log10(std::max(power / double(window), 1e-12)));
    }

    // The silence of the voice at each cut, and the first word of each shot.
    double shortestCut = 1e9;
    double longestCut = 0;
    double earliestWord = 1e9;
    for (int i = 0; i < shots; ++i) {
        qint64 first = shotStart.at(i);
        while (first < qint64(voiceStem.size()) && !isHeard(voiceStem[size_t(first)]))
            ++first;
        earliestWord = std::min(earliestWord, double(first - shotStart.at(i)) / kRate);
        if (i == 0)
            continue;
        qint64 last = shotStart.at(i) - 1;
        while (last > 0 && !isHeard(voiceStem[size_t(last)]))
            --last;
        const double silence = double(first - last - 1) / kRate;
        shortestCut = std::min(shortestCut, silence);
        longestCut = std::max(longestCut, silence);
    }

    // Each subtitle piece against the moment its first word is heard in the voice stem.
    double largestGap = 0;
    int pieceCount = 0;
    QList<VideoMaker::Shot> scenes;
    for (int i = 0; i < shots; ++i) {
        const qint64 frames = placed.at(i).frames + (i + 1 == shots ? tail : 0);
        VideoMaker::timeSubtitles(&pieces[i], narrations.at(i).partStarts, frames);
        for (qsizetype k = 0; k < pieces.at(i).size(); ++k) {
            const double shown = double(pieces.at(i).at(k).startFrame) / kFps;
            // The first sound at or after 0.15 s before the piece's own start in the narration.
            qint64 t = shotStart.at(i) + qint64((narrations.at(i).partStarts.value(k) - 0.15) * kRate);
            while (t < qint64(voiceStem.size()) && !isHeard(voiceStem[size_t(t)]))
                ++t;
            largestGap = std::max(largestGap, std::abs(shown - double(t - shotStart.at(i)) / kRate));
            ++pieceCount;
        }
        QImage picture(size, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv((i * 47) % 360, 90, 120));
        const QString png = dir.filePath(QStringLiteral("shot%1.png").arg(i));
        picture.save(png);
        scenes << VideoMaker::Shot{png, frames, pieces.at(i)};
    }
    const QString video = dir.filePath(QStringLiteral("story.mp4"));
    if (!VideoMaker::story(scenes, size, mixPath, dir.path(), video, &error)) {
        std::fprintf(stderr, "bench_sound: %s\n", qPrintable(error));
        return 1;
    }
    const double videoSeconds = clock.restart() / 1000.0;
    QProcess ebur;
    ebur.start(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-i"), video,
            QStringLiteral("-af"), QStringLiteral("ebur128=peak=true"), QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-")});
    ebur.waitForFinished(120000);
    const QString report = QString::fromUtf8(ebur.readAllStandardError());
    const QString summary = report.mid(report.lastIndexOf(QStringLiteral("Summary:")));
    const auto figure = [&](const char *name) {
        const auto match
            = QRegularExpression(QStringLiteral("%1:\\s+(-?[0-9.]+|-inf)").arg(QLatin1String(name)))
                  .match(summary);
        return match.hasMatch() ? match.captured(1).toDouble() : std::nan("");
    };

    std::printf("sound of a %d-shot narrated work with music (%.1f s; narration %.1f s, mix %.1f s, video "
                "%.1f s to make)\n",
        shots, double(mix.size()) / kRate, narrationSeconds, mixSeconds, videoSeconds);
    std::printf("  music under speech: %.1f dB against the voice (bound: -15 or lower)\n", underDb - voiceDb);
    std::printf(
        "  music in pauses: %.1f dB on average, %.1f dB at its loudest quarter second (bound: -6 or lower)\n",
        pauseDb - voiceDb, loudestPause - voiceDb);
    std::printf("  integrated loudness %.1f LUFS (target -16), loudness range %.1f LU (bound: 2 or more), "
                "true peak %.1f dBTP (bound: -1.5 or lower)\n",
        figure("I"), figure("LRA"), figure("Peak"));
    std::printf(
        "  voice silence at a cut: %.2f s shortest, %.2f s longest (bound: 0.3 to 0.5); first word of a "
        "shot at %.2f s at the earliest\n",
        shortestCut, longestCut, earliestWord);
    std::printf(
        "  subtitle pieces: %d, largest gap between a piece's start and its first word %.2f s (bound: 0.2)\n",
        pieceCount, largestGap);
    return 0;
}
