#pragma once

#include "Manifest.h"

#include <QImage>
#include <QList>
#include <QString>

// Renders the application icon at every size of the set into one folder (<name>-<size>.png)
// and bundles the small ones into <name>.ico for the Windows executable.
class AppIconWriter
{
public:
    explicit AppIconWriter(AppIconSet icon)
        : m_icon(std::move(icon))
    { }

    // The written pictures, largest last; empty with error set on failure.
    QList<QImage> write(const QString &svgFile, const QString &outDir, QString &error) const;

private:
    AppIconSet m_icon;
};
