#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

// Short tutorial and sample videos: painted slides with music underneath, encoded by ffmpeg
// with the index at the front (+faststart) so players can seek over HTTP.
class VideoMaker
{
public:
    static bool slideshow(const QString &title, const QStringList &lines, const QJsonArray &colors,
        int seconds, const QJsonObject &track, const QString &mp4Path, QString *error);

    struct Shot
    {
        QString picture; // a picture file at the video's size
        qint64 frames = 0; // how long it is on screen
        double spokenSeconds = 0; // how much of that is narration (0: none, or silence)
        QString subtitle; // empty: none
        double letterbox = 0; // black bars, each this share of the height, fixed to the frame
    };
    // A work's video: each picture on screen for exactly its frames with a slow pan across it,
    // the subtitles burnt in, the soundtrack (exactly as long as all the frames) under it,
    // loudness-normalised; H.264 yuv420p + AAC with the index at the front. Each shot is encoded
    // on its own, so memory does not grow with the number of shots, and its first frame is the
    // first frame of its narration. `workDir` takes the intermediate files.
    static bool story(const QList<Shot> &shots, QSize size, const QString &soundtrackWav,
        const QString &workDir, const QString &mp4Path, QString *error);

    // User text made safe for a subtitle line: control characters become spaces (line breaks
    // stay line breaks), invisible format characters and emoji (which the subtitle font cannot
    // draw) go, and the characters that start subtitle markup are shown as full-width forms.
    static QString subtitleText(const QString &text);

    // A shot's subtitle, cut for reading: pieces of at most two lines no wider than `width`,
    // cut at punctuation where possible, each with its share of the narration.
    struct Piece
    {
        QStringList lines;
        qint64 startFrame = 0; // from the shot's first frame
        qint64 endFrame = 0;
    };
    static QList<Piece> subtitlePieces(const QString &text, QSize size, qint64 frames, double spokenSeconds);
    // The subtitle file of one shot (times from its first frame).
    static QString subtitleScript(const QList<Piece> &pieces, QSize size);

    static constexpr int framesPerSecond = 25;
};
