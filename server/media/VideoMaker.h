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
        double seconds = 0;
        QString subtitle; // empty: none
    };
    // A work's video: each picture on screen for its seconds with a slow pan across it, the
    // subtitles burnt in (wrapped to the width), the soundtrack under it; H.264 yuv420p + AAC
    // with the index at the front. `workDir` takes the intermediate files.
    static bool story(const QList<Shot> &shots, QSize size, const QString &soundtrackWav,
        const QString &workDir, const QString &mp4Path, QString *error);

    static constexpr int framesPerSecond = 25;
};
