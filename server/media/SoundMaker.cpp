#include "SoundMaker.h"

#include "ChildProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtMath>

#include <vector>

namespace {

constexpr int kRate = SoundMaker::sampleRate;

double midiToHz(double note)
{
    return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

QList<int> scaleSteps(const QString &mode)
{
    if (mode == QLatin1String("minor"))
        return {0, 2, 3, 5, 7, 8, 10};
    return {0, 2, 4, 5, 7, 9, 11};
}

// Semitones above the root of scale degree `degree` (may exceed one octave).
int degreeToSemitone(const QList<int> &steps, int degree)
{
    const int octave = degree / steps.size();
    return octave * 12 + steps.at(degree % steps.size());
}

double oscillator(const QString &kind, double phase)
{
    const double frac = phase - std::floor(phase);
    if (kind == QLatin1String("square"))
        return frac < 0.5 ? 0.6 : -0.6;
    if (kind == QLatin1String("saw"))
        return (2.0 * frac - 1.0) * 0.6;
    if (kind == QLatin1String("bell"))
        return std::sin(2 * M_PI * phase) + 0.35 * std::sin(2 * M_PI * phase * 2.76)
            + 0.2 * std::sin(2 * M_PI * phase * 5.4);
    if (kind == QLatin1String("pluck"))
        return std::sin(2 * M_PI * phase) + 0.5 * std::sin(4 * M_PI * phase)
            + 0.25 * std::sin(6 * M_PI * phase);
    return std::sin(2 * M_PI * phase);
}

void addNote(std::vector<float> &out, double start, double length, double hz, double gain,
    const QString &kind, double attack, double decay)
{
    const qsizetype first = qsizetype(start * kRate);
    const qsizetype count = qsizetype((length + decay) * kRate);
    for (qsizetype i = 0; i < count && first + i < qsizetype(out.size()); ++i) {
        const double t = double(i) / kRate;
        double env = t < attack ? t / attack : 1.0;
        if (t > length)
            env *= std::exp(-(t - length) * 6.0 / std::max(decay, 0.01));
        if (kind == QLatin1String("bell") || kind == QLatin1String("pluck"))
            env *= std::exp(-t * 3.2);
        out[first + i] += float(gain * env * oscillator(kind, hz * t));
    }
}

bool writeWav(const std::vector<float> &samples, const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    const quint32 dataBytes = quint32(samples.size() * 2);
    QByteArray header;
    auto put32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    auto put16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    put32(36 + dataBytes);
    header.append("WAVEfmt ");
    put32(16);
    put16(1);
    put16(1);
    put32(kRate);
    put32(kRate * 2);
    put16(2);
    put16(16);
    header.append("data");
    put32(dataBytes);
    file.write(header);
    QByteArray pcm(qsizetype(dataBytes), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32000), pcm.data() + i * 2);
    if (file.write(pcm) != pcm.size()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// 16-bit PCM samples of a WAV file, mixed down to mono, with the file's rate.
bool readWav(const QString &path, std::vector<float> *samples, int *rate, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("%1 is not a WAV file").arg(path);
        return false;
    }
    int channels = 0;
    int bits = 0;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const QByteArray id = bytes.mid(at, 4);
        // espeak-ng writes 0xFFFFFFFF as the data size when it streams; the rest of the file counts.
        qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        const qsizetype body = at + 8;
        size = std::min(size, bytes.size() - body);
        if (id == "fmt " && size >= 16) {
            channels = qFromLittleEndian<quint16>(bytes.constData() + body + 2);
            *rate = int(qFromLittleEndian<quint32>(bytes.constData() + body + 4));
            bits = qFromLittleEndian<quint16>(bytes.constData() + body + 14);
        } else if (id == "data") {
            if (bits != 16 || channels < 1 || *rate <= 0) {
                *error = QStringLiteral("%1: only 16-bit PCM is read").arg(path);
                return false;
            }
            const qsizetype frames = size / (2 * channels);
            samples->assign(size_t(frames), 0.0f);
            for (qsizetype i = 0; i < frames; ++i) {
                float sum = 0;
                for (int c = 0; c < channels; ++c)
                    sum += qFromLittleEndian<qint16>(bytes.constData() + body + (i * channels + c) * 2)
                        / 32768.0f;
                (*samples)[size_t(i)] = sum / float(channels);
            }
            return true;
        }
        at = body + size + (size & 1);
    }
    *error = QStringLiteral("%1 has no sound data").arg(path);
    return false;
}

std::vector<float> musicSamples(const QJsonObject &track, double seconds);

} // namespace

bool SoundMaker::writeMusicWav(
    const QJsonObject &track, double seconds, const QString &wavPath, QString *error)
{
    return writeWav(musicSamples(track, seconds), wavPath, error);
}

namespace {

// The track for `seconds`: faded in and out, its peak at 0.8.
std::vector<float> musicSamples(const QJsonObject &track, double seconds)
{
    const double tempo = std::clamp(track.value(QStringLiteral("tempo")).toDouble(96), 50.0, 180.0);
    const int root = track.value(QStringLiteral("root")).toInt(60);
    const QString mode = track.value(QStringLiteral("mode")).toString();
    const QString lead = track.value(QStringLiteral("lead")).toString(QStringLiteral("soft"));
    QList<int> progression;
    for (const QJsonValue &v : track.value(QStringLiteral("progression")).toArray())
        progression << v.toInt();
    if (progression.isEmpty())
        progression = {0, 4, 5, 3};
    const QList<int> steps = scaleSteps(mode);
    const bool pentatonic = mode == QLatin1String("pentatonic");
    const QList<int> melodyScale = pentatonic ? QList<int>{0, 2, 4, 7, 9} : steps;

    std::vector<float> out(size_t(seconds * kRate), 0.0f);
    const double beat = 60.0 / tempo;
    const double bar = beat * 4;
    QRandomGenerator rng(quint32(track.value(QStringLiteral("bgm_id")).toInt() * 7919 + root));
    int melodyDegree = 7;
    for (int b = 0; b * bar < seconds; ++b) {
        const double start = b * bar;
        const int degree = progression.at(b % progression.size());
        const int chordRoot = root + degreeToSemitone(steps, degree);
        const int third = root + degreeToSemitone(steps, degree + 2);
        const int fifth = root + degreeToSemitone(steps, degree + 4);
        // Pad: the chord held for the bar.
        for (int note : {chordRoot, third, fifth})
            addNote(out, start, bar * 0.95, midiToHz(note), 0.07, QStringLiteral("soft"), 0.25, 0.4);
        // Bass on every beat, root and fifth alternating.
        for (int k = 0; k < 4; ++k)
            addNote(out, start + k * beat, beat * 0.6, midiToHz((k % 2 ? fifth : chordRoot) - 24), 0.16,
                QStringLiteral("soft"), 0.01, 0.08);
        // Lead: a melody in eighth notes that walks the scale and leans on chord tones.
        for (int k = 0; k < 8; ++k) {
            if (rng.bounded(5) == 0)
                continue;
            melodyDegree = std::clamp(melodyDegree + int(rng.bounded(5)) - 2, 3, 12);
            const int octave = melodyDegree / melodyScale.size();
            int note = root + 12 + octave * 12 + melodyScale.at(melodyDegree % melodyScale.size());
            if (k % 4 == 0)
                note = (k == 0 ? chordRoot : third) + 12;
            addNote(out, start + k * beat / 2, beat * 0.42, midiToHz(note), 0.12, lead, 0.01, 0.12);
        }
        // Soft kick on beats one and three; a hat on the off-beats for the faster tracks.
        for (int k = 0; k < 4; k += 2) {
            const qsizetype first = qsizetype((start + k * beat) * kRate);
            for (int i = 0; i < kRate / 6 && first + i < qsizetype(out.size()); ++i) {
                const double t = double(i) / kRate;
                out[first + i] += float(
                    0.22 * std::exp(-t * 22) * std::sin(2 * M_PI * (50 + 80 * std::exp(-t * 30)) * t));
            }
        }
        if (tempo >= 100) {
            for (int k = 0; k < 4; ++k) {
                const qsizetype first = qsizetype((start + k * beat + beat / 2) * kRate);
                for (int i = 0; i < kRate / 30 && first + i < qsizetype(out.size()); ++i)
                    out[first + i]
                        += float(0.04 * std::exp(-double(i) / kRate * 90) * (rng.generateDouble() * 2 - 1));
            }
        }
    }
    // Fade in and out, then bring the peak to a comfortable level.
    float peak = 0.001f;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / kRate;
        const double fade = std::min({1.0, t / 1.0, (seconds - t) / 3.0});
        out[i] *= float(std::max(0.0, fade));
        peak = std::max(peak, std::abs(out[i]));
    }
    for (float &s : out)
        s *= 0.8f / peak;
    return out;
}

} // namespace

bool SoundMaker::encodeMp3(const QString &wavPath, const QString &mp3Path, QString *error)
{
    return ChildProcess::run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-y"), QStringLiteral("-i"), wavPath, QStringLiteral("-codec:a"),
            QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("96k"), QStringLiteral("-f"),
            QStringLiteral("mp3"), mp3Path},
        60000, error);
}

bool SoundMaker::music(const QJsonObject &track, const QString &mp3Path, QString *error)
{
    const QString wav = mp3Path + QStringLiteral(".wav");
    const bool ok = writeMusicWav(track, track.value(QStringLiteral("duration")).toDouble(40), wav, error)
        && encodeMp3(wav, mp3Path, error);
    QFile::remove(wav);
    return ok;
}

bool SoundMaker::narration(
    const QJsonObject &commentator, double speed, const QString &text, const QString &mp3Path, QString *error)
{
    const QString wav = mp3Path + QStringLiteral(".wav");
    const bool ok = speak(commentator, speed, text, wav, error) && encodeMp3(wav, mp3Path, error);
    QFile::remove(wav);
    return ok;
}

bool SoundMaker::speak(
    const QJsonObject &commentator, double speed, const QString &text, const QString &wavPath, QString *error)
{
    // Each voice differs by its espeak-ng variant, its pitch and its own pace.
    const QString voice = QStringLiteral("cmn-latn-pinyin+")
        + commentator.value(QStringLiteral("variant")).toString(QStringLiteral("f2"));
    const double pace = std::clamp(commentator.value(QStringLiteral("pace")).toDouble(1.0), 0.5, 2.0);
    const int wordsPerMinute = std::clamp(int(std::lround(175 * speed * pace)), 80, 450);
    return ChildProcess::run(QStringLiteral("espeak-ng"),
        {QStringLiteral("-v"), voice, QStringLiteral("-s"), QString::number(wordsPerMinute),
            QStringLiteral("-p"), QString::number(commentator.value(QStringLiteral("pitch")).toInt(50)),
            QStringLiteral("-w"), wavPath, QStringLiteral("--"), text},
        60000, error);
}

double SoundMaker::readingSeconds(const QString &text, double speed)
{
    return std::max(2.0, text.size() * 0.22 / std::max(speed, 0.5));
}

bool SoundMaker::soundtrack(const QList<Clip> &clips, const QJsonObject *track, const QString &wavPath,
    QList<double> *durations, QString *error)
{
    std::vector<float> voice;
    durations->clear();
    bool spoken = false;
    for (const Clip &clip : clips) {
        if (clip.wavPath.isEmpty()) {
            voice.resize(voice.size() + size_t(std::lround(clip.seconds * kRate)), 0.0f);
            durations->append(double(std::lround(clip.seconds * kRate)) / kRate);
            continue;
        }
        std::vector<float> speech;
        int rate = 0;
        if (!readWav(clip.wavPath, &speech, &rate, error))
            return false;
        // Linear resampling is plenty for speech.
        const size_t length = size_t(double(speech.size()) * kRate / rate);
        const size_t start = voice.size();
        voice.resize(start + length, 0.0f);
        for (size_t i = 0; i < length && !speech.empty(); ++i) {
            const double from = double(i) * rate / kRate;
            const size_t k = std::min(size_t(from), speech.size() - 1);
            const size_t next = std::min(k + 1, speech.size() - 1);
            const double frac = from - double(k);
            voice[start + i] = float(speech[k] * (1 - frac) + speech[next] * frac);
        }
        durations->append(double(length) / kRate);
        spoken = true;
    }
    if (voice.empty()) {
        *error = QStringLiteral("the soundtrack has no length");
        return false;
    }
    if (track) {
        // Under a voice the music stays well below it; alone it carries the video.
        const float gain = spoken ? 0.18f : 0.6f;
        const std::vector<float> music = musicSamples(*track, double(voice.size()) / kRate);
        for (size_t i = 0; i < voice.size() && i < music.size(); ++i)
            voice[i] += gain * music[i];
    }
    float peak = 0.0f;
    for (float v : voice)
        peak = std::max(peak, std::abs(v));
    const float ceiling = 0.708f; // -3 dBFS
    if (peak > ceiling) {
        for (float &v : voice)
            v *= ceiling / peak;
    }
    return writeWav(voice, wavPath, error);
}
