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

    // A shot's subtitle, cut for reading: pieces of at most two lines no wider than the video
    // less its margins, cut at punctuation where possible and otherwise into pieces of about
    // equal length (none shorter than 4 characters unless the whole text is).
    struct Piece
    {
        QStringList lines;
        QString text; // the part of the shot's text it shows, as spoken
        qint64 startFrame = 0; // from the shot's first frame
        qint64 endFrame = 0;
    };
    static QList<Piece> subtitlePieces(const QString &text, QSize size);
    // Times the pieces of a shot `frames` long: each from the moment it starts being spoken
    // (`starts`, seconds from the shot's first frame, one per piece) until the next one is; the
    // last until the picture changes. Without narration (no starts) each is on for its share of
    // the shot by characters.
    static void timeSubtitles(QList<Piece> *pieces, const QList<double> &starts, qint64 frames);

    struct Shot
    {
        QString picture; // a picture file at the video's size
        qint64 frames = 0; // how long it is on screen
        QList<Piece> subtitles; // timed; empty: none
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

    // The subtitle file of one shot (times from its first frame).
    static QString subtitleScript(const QList<Piece> &pieces, QSize size);

    static constexpr int framesPerSecond = 25;
};
