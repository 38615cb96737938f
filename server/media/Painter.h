#pragma once

#include <QImage>
#include <QJsonObject>
#include <QString>

// Paints a work's shot pictures: the style's backdrop, the scene elements its text names
// (sky, water, mountains, city, night, rain, flowers, a person), a figure, and the style's own
// finish (ink and paper, cel shading, film grade, picture-book frame, neon scanlines, oil
// strokes, watercolour washes). The same inputs always give the same picture.
class Painter
{
public:
    enum Element {
        Sky = 0x01,
        Water = 0x02,
        Mountain = 0x04,
        City = 0x08,
        Night = 0x10,
        Rain = 0x20,
        Flowers = 0x40,
        Person = 0x80,
    };
    // The elements a text names, from a small table of keywords.
    static int elementsOf(const QString &text);

    // `faceRepaired` paints the figure's face cleanly; without it the face has the flaws a
    // first painting leaves (uneven eyes, a smudge, a crooked mouth).
    static QImage paint(
        const QJsonObject &style, QSize size, const QString &text, quint32 seed, bool faceRepaired);
};
