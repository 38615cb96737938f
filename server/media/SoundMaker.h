#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

#include <vector>

// Makes the service's audio: music tracks synthesised from a track's description (tempo,
// key, mode, chord progression, lead sound) and narration spoken by espeak-ng, both encoded
// with ffmpeg.
class SoundMaker
{
public:
    // Writes a 16-bit mono WAV of the track, `seconds` long, faded in and out.
    static bool writeMusicWav(
        const QJsonObject &track, double seconds, const QString &wavPath, QString *error);
    static bool music(const QJsonObject &track, const QString &mp3Path, QString *error);
    // Speaks the text in the voice of the commentator at the given speed (1.0 = normal).
    static bool narration(const QJsonObject &commentator, double speed, const QString &text,
        const QString &mp3Path, QString *error);

    static bool encodeMp3(const QString &wavPath, const QString &mp3Path, QString *error);

    // A shot's narration as laid out in its clip.
    struct Narration
    {
        QList<double> partStarts; // when each part's first word is heard, from the clip's start
        double speechStart = 0; // the first and the last sound
        double speechEnd = 0;
        double seconds = 0; // the clip's length, the breath before and after included
    };
    // Speaks the parts of a text one after the other into a 16-bit mono WAV at `sampleRate`:
    // each run of a script by the voice of its language, with the pauses a reader makes at
    // commas and sentence ends, and a breath of silence before and after. The text reaches
    // espeak-ng in a UTF-8 file beside `wavPath`, never on its command line.
    static bool speak(const QJsonObject &commentator, double speed, const QStringList &parts,
        const QString &wavPath, Narration *narration, QString *error);
    // How long a frame without narration stays on screen: long enough to read its text.
    static double readingSeconds(const QString &text, double speed);
    // Silence before the first word of a shot and after its last one: a cut falls in a breath.
    static constexpr double breathBefore = 0.2;
    static constexpr double breathAfter = 0.18;

    // One shot of the soundtrack: its narration file, or silence for `seconds` when there is none.
    struct Clip
    {
        QString wavPath;
        double seconds = 0;
    };
    // Where a shot landed in the soundtrack: its length in video frames (each clip is padded
    // with silence to a whole number of frames, and to `minimumFrames`).
    struct Placed
    {
        qint64 frames = 0;
    };
    // Lays the clips end to end, adds `tailFrames` of music alone at the end, and puts the
    // track (when given) underneath for the whole length, faded out at the end. Under narration
    // the music sits well below the voice while it speaks (`musicUnderSpeech`, relative to the
    // voice's level) and comes up between shots (`musicInPauses`), with smooth ramps. Mixed and
    // written in short blocks: memory does not grow with the length.
    static bool soundtrack(const QList<Clip> &clips, const QJsonObject *track, int framesPerSecond,
        qint64 minimumFrames, qint64 tailFrames, const QString &wavPath, QList<Placed> *placed,
        QString *error);

    static constexpr int sampleRate = 32000;
    static constexpr double musicUnderSpeech = -19; // dB against the voice
    static constexpr double musicInPauses = -9;
    static constexpr double musicRamp = 0.25; // seconds
};
