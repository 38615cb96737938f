#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// Short tutorial and sample videos: painted slides with music underneath, encoded by ffmpeg
// with the index at the front (+faststart) so players can seek over HTTP.
class VideoMaker
{
public:
    static bool slideshow(const QString &title, const QStringList &lines, const QJsonArray &colors,
        int seconds, const QJsonObject &track, const QString &mp4Path, QString *error);
};
