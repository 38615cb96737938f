#include "SoundMaker.h"

#include "ChildProcess.h"
#include "ScriptRuns.h"

#include <QFile>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtEndian>
#include <QtMath>

#include <optional>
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

// A 16-bit mono WAV written block by block; its length is known before the first block.
class WavWriter
{
public:
    bool open(const QString &path, qint64 samples, QString *error)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
            return false;
        }
        const quint32 dataBytes = quint32(std::min<qint64>(samples * 2, 0xffffffffLL - 36));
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
        return put(header, error);
    }

    bool write(const float *samples, qsizetype count, QString *error)
    {
        m_pcm.resize(count * 2);
        for (qsizetype i = 0; i < count; ++i)
            qToLittleEndian(qint16(std::clamp(samples[i], -1.0f, 1.0f) * 32000), m_pcm.data() + i * 2);
        return put(m_pcm, error);
    }

    bool close(QString *error)
    {
        if (!m_file.flush()) {
            *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
            return false;
        }
        m_file.close();
        return true;
    }

private:
    bool put(const QByteArray &bytes, QString *error)
    {
        if (m_file.write(bytes) != bytes.size()) {
            *error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), m_file.errorString());
            return false;
        }
        return true;
    }

    QFile m_file;
    QByteArray m_pcm;
};

// Where a WAV file's 16-bit samples are: the data chunk's offset and frame count.
struct WavLayout
{
    int channels = 0;
    int rate = 0;
    qint64 dataOffset = 0;
    qint64 frames = 0;
};

bool readLayout(QFile &file, WavLayout *layout, QString *error)
{
    const QByteArray head = file.read(12);
    if (head.size() < 12 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE") {
        *error = QStringLiteral("%1 is not a WAV file").arg(file.fileName());
        return false;
    }
    int bits = 0;
    for (;;) {
        const QByteArray chunk = file.read(8);
        if (chunk.size() < 8)
            break;
        // espeak-ng writes 0xFFFFFFFF as the data size when it streams; the rest of the file counts.
        const qint64 body = file.pos();
        const qint64 size
            = std::min<qint64>(qFromLittleEndian<quint32>(chunk.constData() + 4), file.size() - body);
        if (chunk.startsWith("fmt ") && size >= 16) {
            const QByteArray fmt = file.read(16);
            if (fmt.size() < 16)
                break;
            layout->channels = qFromLittleEndian<quint16>(fmt.constData() + 2);
            layout->rate = int(qFromLittleEndian<quint32>(fmt.constData() + 4));
            bits = qFromLittleEndian<quint16>(fmt.constData() + 14);
        } else if (chunk.startsWith("data")) {
            if (bits != 16 || layout->channels < 1 || layout->rate <= 0) {
                *error = QStringLiteral("%1: only 16-bit PCM is read").arg(file.fileName());
                return false;
            }
            layout->dataOffset = body;
            layout->frames = size / (2 * layout->channels);
            return true;
        }
        if (!file.seek(body + size + (size & 1)))
            break;
    }
    *error = QStringLiteral("%1 has no sound data").arg(file.fileName());
    return false;
}

// One shot's speech, mixed down to mono and resampled to the soundtrack's rate. A shot's text
// is short, so its speech is held whole; the work's soundtrack never is.
bool readSpeech(const QString &path, std::vector<float> *samples, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    WavLayout layout;
    if (!readLayout(file, &layout, error) || !file.seek(layout.dataOffset))
        return false;
    const QByteArray bytes = file.read(layout.frames * 2 * layout.channels);
    const qint64 frames = bytes.size() / (2 * layout.channels);
    std::vector<float> mono(size_t(frames), 0.0f);
    for (qint64 i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < layout.channels; ++c)
            sum += qFromLittleEndian<qint16>(bytes.constData() + (i * layout.channels + c) * 2) / 32768.0f;
        mono[size_t(i)] = sum / float(layout.channels);
    }
    // Linear resampling is plenty for speech.
    const size_t length = size_t(double(mono.size()) * kRate / layout.rate);
    samples->assign(length, 0.0f);
    for (size_t i = 0; i < length && !mono.empty(); ++i) {
        const double from = double(i) * layout.rate / kRate;
        const size_t k = std::min(size_t(from), mono.size() - 1);
        const size_t next = std::min(k + 1, mono.size() - 1);
        const double frac = from - double(k);
        (*samples)[i] = float(mono[k] * (1 - frac) + mono[next] * frac);
    }
    return true;
}

// A track's music, made bar by bar as it is asked for: only the bars still sounding are held,
// so a track of any length takes the same memory. Faded in over a second and out over the
// last `fadeOut` seconds of `seconds`.
class MusicStream
{
public:
    MusicStream(const QJsonObject &track, double seconds, double fadeOut)
        : m_seconds(seconds)
        , m_fadeOut(fadeOut)
    {
        m_tempo = std::clamp(track.value(QStringLiteral("tempo")).toDouble(96), 50.0, 180.0);
        m_root = track.value(QStringLiteral("root")).toInt(60);
        const QString mode = track.value(QStringLiteral("mode")).toString();
        m_lead = track.value(QStringLiteral("lead")).toString(QStringLiteral("soft"));
        for (const QJsonValue &v : track.value(QStringLiteral("progression")).toArray())
            m_progression << v.toInt();
        if (m_progression.isEmpty())
            m_progression = {0, 4, 5, 3};
        m_steps = scaleSteps(mode);
        m_melodyScale = mode == QLatin1String("pentatonic") ? QList<int>{0, 2, 4, 7, 9} : m_steps;
        m_seed = quint32(track.value(QStringLiteral("bgm_id")).toInt() * 7919 + m_root);
        restart();
        // The level comes from the opening bars (the whole track is never held): their peak is
        // brought to 0.8, and anything louder later is softly limited.
        const qint64 probe = std::min<qint64>(qint64(beat() * 4 * 8 * kRate), qint64(seconds * kRate));
        std::vector<float> opening(size_t(std::max<qint64>(probe, 1)));
        render(opening.data(), qsizetype(opening.size()));
        float peak = 0.001f;
        double power = 0;
        for (float s : opening) {
            peak = std::max(peak, std::abs(s));
            power += double(s) * s;
        }
        m_gain = 0.8f / peak;
        m_rms = std::sqrt(power / double(opening.size())) * m_gain;
        restart();
    }

    // The level of the music as read(), before fades: the root mean square of its opening bars.
    double rms() const { return std::max(m_rms, 1e-4); }

    // The next `count` samples, faded and levelled.
    void read(float *out, qsizetype count)
    {
        const qint64 first = m_next;
        render(out, count);
        for (qsizetype i = 0; i < count; ++i) {
            const double t = double(first + i) / kRate;
            const double fade = std::clamp(std::min(t / 1.0, (m_seconds - t) / m_fadeOut), 0.0, 1.0);
            const float v = float(out[i] * m_gain * fade);
            out[i] = std::abs(v) <= 0.8f
                ? v
                : std::copysign(0.8f + 0.2f * std::tanh((std::abs(v) - 0.8f) / 0.2f), v);
        }
    }

private:
    double beat() const { return 60.0 / m_tempo; }

    void restart()
    {
        m_rng.seed(m_seed);
        m_melodyDegree = 7;
        m_bar = 0;
        m_base = 0;
        m_next = 0;
        m_pending.clear();
    }

    // Raw samples from m_next on: every bar that starts before the end is rendered first.
    void render(float *out, qsizetype count)
    {
        const qint64 end = m_next + count;
        while (qint64(m_bar * beat() * 4 * kRate) < end)
            renderBar(m_bar++);
        for (qsizetype i = 0; i < count; ++i) {
            const qint64 at = m_next + i - m_base;
            out[i] = at < qint64(m_pending.size()) ? m_pending[size_t(at)] : 0.0f;
        }
        m_next = end;
        // Drop what has been handed out.
        const qint64 done = std::min<qint64>(m_next - m_base, qint64(m_pending.size()));
        m_pending.erase(m_pending.begin(), m_pending.begin() + done);
        m_base += done;
    }

    float &at(qint64 sample)
    {
        const qint64 index = sample - m_base;
        if (index >= qint64(m_pending.size()))
            m_pending.resize(size_t(index + 1), 0.0f);
        return m_pending[size_t(index)];
    }

    void addNote(
        double start, double length, double hz, double gain, const QString &kind, double attack, double decay)
    {
        const qint64 first = qint64(start * kRate);
        const qint64 count = qint64((length + decay) * kRate);
        const bool struck = kind == QLatin1String("bell") || kind == QLatin1String("pluck");
        for (qint64 i = 0; i < count; ++i) {
            const double t = double(i) / kRate;
            double env = t < attack ? t / attack : 1.0;
            if (t > length)
                env *= std::exp(-(t - length) * 6.0 / std::max(decay, 0.01));
            if (struck)
                env *= std::exp(-t * 3.2);
            if (first + i >= m_base)
                at(first + i) += float(gain * env * oscillator(kind, hz * t));
        }
    }

    void renderBar(int b)
    {
        const double bar = beat() * 4;
        const double start = b * bar;
        const int degree = m_progression.at(b % m_progression.size());
        const int chordRoot = m_root + degreeToSemitone(m_steps, degree);
        const int third = m_root + degreeToSemitone(m_steps, degree + 2);
        const int fifth = m_root + degreeToSemitone(m_steps, degree + 4);
        // Pad: the chord held for the bar.
        for (int note : {chordRoot, third, fifth})
            addNote(start, bar * 0.95, midiToHz(note), 0.07, QStringLiteral("soft"), 0.25, 0.4);
        // Bass on every beat, root and fifth alternating.
        for (int k = 0; k < 4; ++k)
            addNote(start + k * beat(), beat() * 0.6, midiToHz((k % 2 ? fifth : chordRoot) - 24), 0.16,
                QStringLiteral("soft"), 0.01, 0.08);
        // Lead: a melody in eighth notes that walks the scale and leans on chord tones.
        for (int k = 0; k < 8; ++k) {
            if (m_rng.bounded(5) == 0)
                continue;
            m_melodyDegree = std::clamp(m_melodyDegree + int(m_rng.bounded(5)) - 2, 3, 12);
            const int octave = m_melodyDegree / m_melodyScale.size();
            int note = m_root + 12 + octave * 12 + m_melodyScale.at(m_melodyDegree % m_melodyScale.size());
            if (k % 4 == 0)
                note = (k == 0 ? chordRoot : third) + 12;
            addNote(start + k * beat() / 2, beat() * 0.42, midiToHz(note), 0.12, m_lead, 0.01, 0.12);
        }
        // Soft kick on beats one and three; a hat on the off-beats for the faster tracks.
        for (int k = 0; k < 4; k += 2) {
            const qint64 first = qint64((start + k * beat()) * kRate);
            for (int i = 0; i < kRate / 6; ++i) {
                const double t = double(i) / kRate;
                at(first + i) += float(
                    0.22 * std::exp(-t * 22) * std::sin(2 * M_PI * (50 + 80 * std::exp(-t * 30)) * t));
            }
        }
        if (m_tempo >= 100) {
            for (int k = 0; k < 4; ++k) {
                const qint64 first = qint64((start + k * beat() + beat() / 2) * kRate);
                for (int i = 0; i < kRate / 30; ++i)
                    at(first + i)
                        += float(0.04 * std::exp(-double(i) / kRate * 90) * (m_rng.generateDouble() * 2 - 1));
            }
        }
    }

    double m_seconds;
    double m_fadeOut;
    double m_tempo = 96;
    int m_root = 60;
    QString m_lead;
    QList<int> m_progression;
    QList<int> m_steps;
    QList<int> m_melodyScale;
    quint32 m_seed = 0;
    QRandomGenerator m_rng;
    int m_melodyDegree = 7;
    int m_bar = 0;
    qint64 m_base = 0; // the sample m_pending starts at
    qint64 m_next = 0; // the next sample to hand out
    std::vector<float> m_pending;
    float m_gain = 1.0f;
    double m_rms = 0;
};

constexpr qsizetype kBlock = 8192;
// How much louder a phrase starts and softer it ends than its middle, in dB.
constexpr double kPhraseRise = 1.5;

} // namespace

bool SoundMaker::writeMusicWav(
    const QJsonObject &track, double seconds, const QString &wavPath, QString *error)
{
    const qint64 total = qint64(seconds * kRate);
    MusicStream music(track, seconds, 3.0);
    WavWriter out;
    if (!out.open(wavPath, total, error))
        return false;
    std::vector<float> block(kBlock);
    for (qint64 done = 0; done < total; done += kBlock) {
        const qsizetype n = qsizetype(std::min<qint64>(kBlock, total - done));
        music.read(block.data(), n);
        if (!out.write(block.data(), n, error))
            return false;
    }
    return out.close(error);
}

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
    Narration spoken;
    const bool ok = speak(commentator, speed, {text}, wav, &spoken, error) && encodeMp3(wav, mp3Path, error);
    QFile::remove(wav);
    return ok;
}

namespace {

bool endsSentence(QChar c)
{
    return QStringView(u"。！？…!?.").contains(c);
}

bool endsClause(QChar c)
{
    return QStringView(u"，、；：,;:—").contains(c);
}

// A run's text as SSML for espeak-ng: markup characters escaped, and in Chinese a pause after
// each comma and sentence end inside it (the Mandarin voice barely stops at them by itself).
QByteArray ssml(const ScriptRuns::Run &run)
{
    QString body;
    const bool chinese = run.language == ScriptRuns::mandarin;
    for (qsizetype i = 0; i < run.text.size(); ++i) {
        const QChar c = run.text.at(i);
        if (c == QLatin1Char('&'))
            body += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            body += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            body += QStringLiteral("&gt;");
        else
            body += c;
        if (chinese && i + 1 < run.text.size() && !endsSentence(run.text.at(i + 1))
            && !endsClause(run.text.at(i + 1))) {
            if (endsSentence(c))
                body += QStringLiteral("<break time=\"350ms\"/>");
            else if (endsClause(c))
                body += QStringLiteral("<break time=\"300ms\"/>");
        }
    }
    return QStringLiteral("<speak>%1</speak>").arg(body).toUtf8();
}

// The first and one past the last sample that is heard.
std::pair<size_t, size_t> heard(const std::vector<float> &samples)
{
    constexpr float threshold = 0.004f; // -48 dBFS
    size_t first = 0;
    while (first < samples.size() && std::abs(samples[first]) < threshold)
        ++first;
    size_t end = samples.size();
    while (end > first && std::abs(samples[end - 1]) < threshold)
        --end;
    return {first, end};
}

// Synthesised speech is peaky: its peaks stand some 19 dB over its loudness, where -16 LUFS
// under a -2 dBTP ceiling leaves room for 14. Each sample is held to a ceiling `crest` over the
// speech's own level around it (its root mean square over a second), with a soft knee: loud and
// quiet passages lose the same share, so the loudness range stays what it was, where a
// limiter with a fixed threshold would press the loud passages down.
void softenPeaks(std::vector<float> *samples)
{
    constexpr double crest = 2.5; // 8 dB
    const qsizetype half = kRate / 2;
    const qsizetype n = qsizetype(samples->size());
    std::vector<double> energy(size_t(n) + 1, 0.0);
    for (qsizetype i = 0; i < n; ++i)
        energy[size_t(i) + 1] = energy[size_t(i)] + double((*samples)[size_t(i)]) * (*samples)[size_t(i)];
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype a = std::max<qsizetype>(0, i - half);
        const qsizetype b = std::min(n, i + half);
        const double ceiling = crest * std::sqrt((energy[size_t(b)] - energy[size_t(a)]) / double(b - a));
        const double knee = 0.6 * ceiling;
        float &x = (*samples)[size_t(i)];
        if (std::abs(x) > knee && ceiling > 0)
            x = float(std::copysign(
                knee + (ceiling - knee) * std::tanh((std::abs(x) - knee) / (ceiling - knee)), x));
    }
}

} // namespace

bool SoundMaker::speak(const QJsonObject &commentator, double speed, const QStringList &parts,
    const QString &wavPath, Narration *narration, QString *error)
{
    // Each voice differs by its espeak-ng variant, its pitch and its own pace.
    const QString variant = commentator.value(QStringLiteral("variant")).toString(QStringLiteral("f2"));
    const double pace = std::clamp(commentator.value(QStringLiteral("pace")).toDouble(1.0), 0.5, 2.0);
    const int wordsPerMinute = std::clamp(int(std::lround(175 * speed * pace)), 80, 450);
    const QString pitch = QString::number(commentator.value(QStringLiteral("pitch")).toInt(50));
    const QString textPath = wavPath + QStringLiteral(".txt");
    const QString runPath = wavPath + QStringLiteral(".run.wav");
    const qint64 margin = kRate / 100; // kept around the trimmed speech, so no word is clipped
    std::vector<float> voice(size_t(std::lround(breathBefore * kRate)), 0.0f);
    std::vector<float> run;
    QChar lastMark; // the punctuation the speech so far ended with
    bool any = false;
    *narration = Narration();
    for (const QString &part : parts) {
        bool started = false;
        for (const ScriptRuns::Run &piece : ScriptRuns::split(part)) {
            QFile text(textPath);
            const QByteArray bytes = ssml(piece);
            if (!text.open(QIODevice::WriteOnly | QIODevice::Truncate) || text.write(bytes) != bytes.size()
                || !text.flush()) {
                *error = QStringLiteral("cannot write %1: %2").arg(textPath, text.errorString());
                return false;
            }
            text.close();
            const QString language = piece.language == ScriptRuns::mandarin
                ? QStringLiteral("cmn-latn-pinyin")
                : piece.language == QLatin1String("en") ? QStringLiteral("en-us")
                                                        : piece.language;
            const bool spoken = ChildProcess::run(QStringLiteral("espeak-ng"),
                {QStringLiteral("-v"), language + QLatin1Char('+') + variant, QStringLiteral("-s"),
                    QString::number(wordsPerMinute), QStringLiteral("-p"), pitch, QStringLiteral("-b"),
                    QStringLiteral("1"), QStringLiteral("-m"), QStringLiteral("-w"), runPath,
                    QStringLiteral("-f"), textPath},
                60000, error);
            QFile::remove(textPath);
            if (!spoken || !readSpeech(runPath, &run, error))
                return false;
            QFile::remove(runPath);
            auto [first, end] = heard(run);
            if (first >= end)
                continue;
            first = size_t(std::max<qint64>(0, qint64(first) - margin));
            end = std::min(run.size(), end + size_t(margin));
            if (any) {
                // The pause a reader makes where one run ends and the next begins.
                const double pause = endsSentence(lastMark) ? 0.4 : endsClause(lastMark) ? 0.22 : 0.06;
                voice.resize(voice.size() + size_t(std::lround(pause * kRate)), 0.0f);
            }
            if (!started)
                narration->partStarts << double(voice.size() + size_t(margin)) / kRate;
            started = any = true;
            // A reader starts a phrase a little louder than it ends; the synthesizer reads
            // every syllable alike, which is flat to listen to.
            const size_t from = voice.size();
            voice.insert(voice.end(), run.begin() + qsizetype(first), run.begin() + qsizetype(end));
            for (size_t i = from; i < voice.size(); ++i)
                voice[i] *= float(std::pow(10.0,
                    (kPhraseRise - 2 * kPhraseRise * double(i - from) / double(voice.size() - from)) / 20));
            lastMark = piece.text.back();
        }
        // A part with nothing to say is shown with the next one.
        if (!started)
            narration->partStarts << -1;
    }
    for (qsizetype i = narration->partStarts.size() - 1; i >= 0; --i) {
        if (narration->partStarts.at(i) < 0)
            narration->partStarts[i]
                = i + 1 < narration->partStarts.size() ? narration->partStarts.at(i + 1) : 0;
    }
    if (any) {
        narration->speechStart = breathBefore + double(margin) / kRate;
        narration->speechEnd = double(voice.size() - size_t(margin)) / kRate;
        voice.resize(voice.size() + size_t(std::lround(breathAfter * kRate)), 0.0f);
    } else {
        // Nothing to say (emoji alone): a moment of silence.
        voice.resize(size_t(kRate), 0.0f);
    }
    narration->seconds = double(voice.size()) / kRate;
    WavWriter out;
    return out.open(wavPath, qint64(voice.size()), error)
        && out.write(voice.data(), qsizetype(voice.size()), error) && out.close(error);
}

double SoundMaker::readingSeconds(const QString &text, double speed)
{
    return std::max(2.0, text.size() * 0.22 / std::max(speed, 0.5));
}

bool SoundMaker::soundtrack(const QList<Clip> &clips, const QJsonObject *track, int framesPerSecond,
    qint64 minimumFrames, qint64 tailFrames, const QString &wavPath, QList<Placed> *placed, QString *error)
{
    // Whole frames of samples: every shot's sound starts exactly where its picture does.
    const qint64 perFrame = kRate / framesPerSecond;
    placed->clear();
    // First the layout and where the voice speaks, one clip at a time; the voice's level is
    // measured over its speech (pauses inside a shot included), as a listener hears it.
    std::vector<std::pair<qint64, qint64>> speech; // [first, end) samples of each shot's speech
    double voicePower = 0;
    qint64 voiceSamples = 0;
    qint64 at = 0;
    std::vector<float> samples;
    for (const Clip &clip : clips) {
        double seconds = clip.seconds;
        if (!clip.wavPath.isEmpty()) {
            if (!readSpeech(clip.wavPath, &samples, error))
                return false;
            softenPeaks(&samples);
            seconds = double(samples.size()) / kRate;
            const auto [first, end] = heard(samples);
            if (first < end) {
                speech.emplace_back(at + qint64(first), at + qint64(end));
                for (size_t i = first; i < end; ++i)
                    voicePower += double(samples[i]) * samples[i];
                voiceSamples += qint64(end - first);
            }
        }
        const qint64 frames = std::max(minimumFrames, qint64(std::ceil(seconds * framesPerSecond - 1e-9)));
        placed->append(Placed{frames});
        at += frames * perFrame;
    }
    qint64 totalFrames = tailFrames;
    for (const Placed &shot : *placed)
        totalFrames += shot.frames;
    if (totalFrames <= tailFrames) {
        *error = QStringLiteral("the soundtrack has no length");
        return false;
    }
    const qint64 total = totalFrames * perFrame;
    WavWriter out;
    if (!out.open(wavPath, total, error))
        return false;
    std::optional<MusicStream> music;
    if (track)
        music.emplace(*track, double(total) / kRate, std::min(2.0, double(total) / kRate / 2));
    // The music's gain, as a level against the voice's: down under speech, up between shots,
    // moving along a raised cosine that starts `musicRamp` before the first word and ends as
    // long after the last. Without narration the music plays alone, at its own level.
    const double voiceRms = voiceSamples > 0 ? std::sqrt(voicePower / double(voiceSamples)) : 0;
    const double toVoice = music && voiceRms > 0 ? voiceRms / music->rms() : 0;
    const qint64 ramp = qint64(musicRamp * kRate);
    size_t next = 0; // the first stretch of speech not yet over, ramp included
    const auto musicGain = [&](qint64 t) -> float {
        if (toVoice <= 0)
            return 0.6f;
        while (next < speech.size() && speech[next].second + ramp <= t)
            ++next;
        double down = 0;
        for (size_t k = next; k < std::min(next + 2, speech.size()); ++k) {
            const auto [first, end] = speech[k];
            double x = 0;
            if (t >= first && t < end)
                x = 1;
            else if (t < first && first - t < ramp)
                x = 1 - double(first - t) / ramp;
            else if (t >= end && t - end < ramp)
                x = 1 - double(t - end) / ramp;
            down = std::max(down, 0.5 - 0.5 * std::cos(M_PI * x));
        }
        const double db = musicInPauses + (musicUnderSpeech - musicInPauses) * down;
        return float(toVoice * std::pow(10.0, db / 20));
    };
    std::vector<float> block(kBlock);
    std::vector<float> bed(kBlock);
    qint64 written = 0;
    auto put = [&](const float *voice, qint64 count) {
        for (qint64 done = 0; done < count;) {
            const qsizetype n = qsizetype(std::min<qint64>(kBlock, count - done));
            if (music)
                music->read(bed.data(), n);
            for (qsizetype i = 0; i < n; ++i) {
                const float v = voice ? voice[done + i] : 0.0f;
                const float mixed = v + (music ? musicGain(written + i) * bed[size_t(i)] : 0.0f);
                // A soft ceiling instead of a peak scan of the whole length; loudness is set later.
                block[size_t(i)] = std::abs(mixed) <= 0.7f
                    ? mixed
                    : std::copysign(0.7f + 0.29f * std::tanh((std::abs(mixed) - 0.7f) / 0.29f), mixed);
            }
            if (!out.write(block.data(), n, error))
                return false;
            done += n;
            written += n;
        }
        return true;
    };
    for (qsizetype i = 0; i < clips.size(); ++i) {
        const qint64 length = placed->at(i).frames * perFrame;
        qint64 voiced = 0;
        if (!clips.at(i).wavPath.isEmpty()) {
            if (!readSpeech(clips.at(i).wavPath, &samples, error))
                return false;
            softenPeaks(&samples);
            voiced = std::min<qint64>(qint64(samples.size()), length);
            if (!put(samples.data(), voiced))
                return false;
        }
        if (!put(nullptr, length - voiced))
            return false;
    }
    return put(nullptr, tailFrames * perFrame) && out.close(error);
}
