#pragma once

#include "Manifest.h"

#include <QImage>
#include <QList>
#include <QString>

// One review page: every picture as written to disk, on the surface it is used on,
// labelled with its path and sizes.
class ContactSheet
{
public:
    struct Item
    {
        AssetEntry entry;
        QList<QImage> frames; // one for a still picture
    };

    explicit ContactSheet(int scale)
        : m_scale(scale)
    { }

    void add(const AssetEntry &entry, const QList<QImage> &frames) { m_items.append({entry, frames}); }
    QImage paint() const;

private:
    int m_scale;
    QList<Item> m_items;
};
