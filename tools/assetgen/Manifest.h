#pragma once

#include <QColor>
#include <QList>
#include <QSize>
#include <QString>

// One picture the client names: where it goes, how large it is shown, where it is drawn.
struct AssetEntry
{
    QString path; // relative to the output folder, e.g. "home/home_nav_back.png"
    QSize logicalSize;
    QString source; // SVG, relative to the svg folder
    QColor backdrop; // the surface it sits on in the app; used by the contact sheet
    // Animated pictures only: the SVG holds one group "frame-<n>" per frame.
    int frameCount = 0;
    int frameMs = 0;
    QColor matte; // GIF has no partial alpha: edges are blended onto this colour

    bool isAnimated() const { return frameCount > 0; }
};

// The application icon of the installed program: one square SVG rendered at each size the
// desktops look for, and the same pictures bundled into one Windows .ico.
struct AppIconSet
{
    QString source; // SVG, relative to the svg folder
    QString name; // file stem: <name>-<size>.png, <name>.ico
    QList<int> sizes; // PNG sizes in pixels
    QList<int> icoSizes; // sizes bundled into the .ico (each at most 256)

    bool isEmpty() const { return source.isEmpty(); }
};

struct Manifest
{
    QList<AssetEntry> entries;
    AppIconSet appIcon;
    int scale = 2;

    // Reads and validates the manifest; on failure returns false and sets error.
    static bool load(const QString &fileName, Manifest &out, QString &error);
};
