#include "SoundMaker.h"
#include "WavSamples.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

// The narration as espeak-ng really speaks it and the soundtrack as really mixed: a breath
// before each shot's first word and at each cut, every part placed where it is heard, and the
// music far under the voice while it speaks, coming up (but staying under it) in the pauses.
class NarrationMixTest : public QObject
{
    Q_OBJECT

    static double seconds(size_t sample) { return double(sample) / SoundMaker::sampleRate; }

    // Root mean square in dB over [from, to) seconds.
    static double level(const std::vector<float> &x, double from, double to)
    {
        const size_t a = size_t(from * SoundMaker::sampleRate);
        const size_t b = std::min(x.size(), size_t(to * SoundMaker::sampleRate));
        double power = 0;
        for (size_t i = a; i < b; ++i)
            power += double(x[i]) * x[i];
        return 10 * std::log10(std::max(power / double(std::max<size_t>(1, b - a)), 1e-12));
    }

    // The first and one past the last sample above -48 dBFS in [from, to).
    static std::pair<size_t, size_t> heard(const std::vector<float> &x, size_t from, size_t to)
    {
        size_t first = from;
        while (first < to && std::abs(x[first]) < 0.004f)
            ++first;
        size_t end = to;
        while (end > first && std::abs(x[end - 1]) < 0.004f)
            --end;
        return {first, end};
    }

    const QJsonObject m_voice{{"variant", "f2"}, {"pitch", 50}, {"pace", 1.0}};

private slots:
    void partsAreSpokenWithABreathBeforeAndAfter()
    {
        QTemporaryDir dir;
        const QString wav = dir.filePath(QStringLiteral("voice.wav"));
        SoundMaker::Narration narration;
        QString error;
        QVERIFY2(
            SoundMaker::speak(m_voice, 1.0,
                {QStringLiteral("清晨的山谷里起了薄雾，"), QStringLiteral("远处传来了Hello的声音😀2026年")},
                wav, &narration, &error),
            qPrintable(error));
        const std::vector<float> voice = wavSamples(wav);
        QCOMPARE(seconds(voice.size()), narration.seconds);
        QCOMPARE(narration.partStarts.size(), 2);
        const auto [first, end] = heard(voice, 0, voice.size());
        // Never a word on the first frame, and a breath after the last one.
        QVERIFY(seconds(first) >= 0.15 && seconds(first) <= 0.3);
        QVERIFY(narration.seconds - seconds(end) >= 0.15);
        // Each part starts where it is heard (within a frame), the second after the first.
        QVERIFY(std::abs(narration.partStarts.at(0) - seconds(first)) < 0.04);
        const size_t second = size_t(narration.partStarts.at(1) * SoundMaker::sampleRate);
        QVERIFY(narration.partStarts.at(1) > narration.partStarts.at(0) + 1.0);
        QVERIFY(seconds(heard(voice, second - 800, voice.size()).first) > seconds(second) - 0.04);
        // Before it, the pause a reader makes at a comma.
        QVERIFY(level(voice, narration.partStarts.at(1) - 0.2, narration.partStarts.at(1) - 0.04) < -50);
    }

    void textIsNeverReadAsOptions()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("other.wav"));
        const QString wav = dir.filePath(QStringLiteral("voice.wav"));
        SoundMaker::Narration narration;
        QString error;
        QVERIFY2(SoundMaker::speak(m_voice, 1.0, {QStringLiteral("-w %1 --stdin 你好").arg(target)}, wav,
                     &narration, &error),
            qPrintable(error));
        QVERIFY(!QFile::exists(target));
        QVERIFY(narration.seconds > 1.0);
    }

    void theMusicStaysUnderTheVoice()
    {
        QTemporaryDir dir;
        QList<SoundMaker::Clip> clips;
        QList<SoundMaker::Narration> spoken;
        for (const QString &text : {QStringLiteral("夜里下起了雨，城市的灯一盏一盏地亮了。"),
                 QStringLiteral("她撑着伞走过长长的街道，心里想着远方的朋友。")}) {
            const QString wav = dir.filePath(QStringLiteral("voice%1.wav").arg(clips.size()));
            SoundMaker::Narration narration;
            QString error;
            QVERIFY2(SoundMaker::speak(m_voice, 1.0, {text}, wav, &narration, &error), qPrintable(error));
            clips << SoundMaker::Clip{wav, 0};
            spoken << narration;
        }
        const QJsonObject track{{"bgm_id", 3}, {"tempo", 96}, {"root", 60}, {"mode", "major"},
            {"lead", "bell"}, {"duration", 40}};
        // A shot with nothing to say after them: a pause long enough for the music to come up.
        clips << SoundMaker::Clip{QString(), 3.0};
        QList<SoundMaker::Placed> placed;
        QString error;
        const QString mixed = dir.filePath(QStringLiteral("mix.wav"));
        const QString alone = dir.filePath(QStringLiteral("voice.wav"));
        QVERIFY2(
            SoundMaker::soundtrack(clips, &track, 25, 38, 13, mixed, &placed, &error), qPrintable(error));
        QVERIFY2(
            SoundMaker::soundtrack(clips, nullptr, 25, 38, 13, alone, &placed, &error), qPrintable(error));
        const std::vector<float> mix = wavSamples(mixed);
        const std::vector<float> voice = wavSamples(alone);
        QCOMPARE(mix.size(), voice.size());
        std::vector<float> music(mix.size());
        for (size_t i = 0; i < mix.size(); ++i)
            music[i] = mix[i] - voice[i];
        const double cut = double(placed.at(0).frames) / 25;
        const double silent = cut + double(placed.at(1).frames) / 25;
        // Speech: each shot's from its first word to its last.
        const double voiceLevel = level(voice, spoken.at(0).speechStart, spoken.at(0).speechEnd);
        const double under = std::max(level(music, spoken.at(0).speechStart, spoken.at(0).speechEnd),
            level(music, cut + spoken.at(1).speechStart, cut + spoken.at(1).speechEnd));
        const double pause = level(music, silent + 0.75, silent + 2.25);
        QVERIFY2(under - voiceLevel <= -15, qPrintable(QString::number(under - voiceLevel)));
        QVERIFY2(pause - voiceLevel <= -6 && pause - under >= 6,
            qPrintable(QStringLiteral("%1 / %2").arg(pause - voiceLevel).arg(under - voiceLevel)));
        // The cut falls in a breath: 0.3 to 0.5 s without a word.
        const size_t at = size_t(cut * SoundMaker::sampleRate);
        const double silence
            = seconds(heard(voice, at, voice.size()).first) - seconds(heard(voice, 0, at).second);
        QVERIFY2(silence >= 0.3 && silence <= 0.5, qPrintable(QString::number(silence)));
    }
};

QTEST_APPLESS_MAIN(NarrationMixTest)
#include "NarrationMixTest.moc"
