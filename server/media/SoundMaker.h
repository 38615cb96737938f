#pragma once

#include <QJsonObject>
#include <QString>

// Makes the service's audio: music tracks synthesised from a track's description (tempo,
// key, mode, chord progression, lead sound) and narration spoken by espeak-ng, both encoded
// with ffmpeg.
class SoundMaker
{
public:
    // Writes a 16-bit mono WAV of the track, `seconds` long.
    static bool writeMusicWav(
        const QJsonObject &track, double seconds, const QString &wavPath, QString *error);
    static bool music(const QJsonObject &track, const QString &mp3Path, QString *error);
    // Speaks the text in the voice of the commentator at the given speed (1.0 = normal).
    static bool narration(const QJsonObject &commentator, double speed, const QString &text,
        const QString &mp3Path, QString *error);

    static bool encodeMp3(const QString &wavPath, const QString &mp3Path, QString *error);
};
