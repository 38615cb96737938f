#pragma once

#include "Manifest.h"

#include <QImage>
#include <QList>
#include <QString>

// Turns one SVG source into device pixels (logical size x scale).
class Renderer
{
public:
    explicit Renderer(int scale)
        : m_scale(scale)
    { }

    // The still picture; on failure returns a null image and sets error.
    QImage renderStill(const AssetEntry &entry, const QString &svgFile, QString &error) const;

    // One image per "frame-<n>" group, each drawn over the full canvas.
    QList<QImage> renderFrames(const AssetEntry &entry, const QString &svgFile, QString &error) const;

private:
    int m_scale;
};
