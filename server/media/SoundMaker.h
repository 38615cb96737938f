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

    // Speaks the text into a WAV file (what espeak-ng writes: 16-bit mono).
    static bool speak(const QJsonObject &commentator, double speed, const QString &text,
        const QString &wavPath, QString *error);
    // How long a frame without narration stays on screen: long enough to read its text.
    static double readingSeconds(const QString &text, double speed);

    // One shot of the soundtrack: its narration file, or silence for `seconds` when there is none.
    struct Clip
    {
        QString wavPath;
        double seconds = 0;
    };
    // Where a shot landed in the soundtrack: its length in video frames (each clip is padded
    // with silence to a whole number of frames, and to `minimumFrames`), and how much of it is
    // speech (from its start).
    struct Placed
    {
        qint64 frames = 0;
        double spokenSeconds = 0;
    };
    // Lays the clips end to end, adds `tailFrames` of music alone at the end, and puts the
    // track (when given) underneath for the whole length, lowered under the voice and faded out
    // at the end. Mixed and written in short blocks: memory does not grow with the length.
    static bool soundtrack(const QList<Clip> &clips, const QJsonObject *track, int framesPerSecond,
        qint64 minimumFrames, qint64 tailFrames, const QString &wavPath, QList<Placed> *placed,
        QString *error);

    static constexpr int sampleRate = 32000;
};
