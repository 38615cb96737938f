#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <utility>

// Builds a looping GIF from opaque frames with ffmpeg (one palette for the whole
// animation, so colours do not flicker between frames).
class GifAssembler
{
public:
    explicit GifAssembler(QString ffmpeg)
        : m_ffmpeg(std::move(ffmpeg))
    { }

    bool assemble(const QList<QImage> &frames, int frameMs, const QString &outFile, QString &error) const;

private:
    QString m_ffmpeg;
};
