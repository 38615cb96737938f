#pragma once

#include "Scene.h"

#include <QImage>
#include <QJsonObject>
#include <QString>

// Paints a work's shot pictures from their scene (Scene): the sky of its time of day and
// weather, its landscape or room, the subjects its text names, and then the style's own
// finish (ink and paper, cel shading, film grade, picture-book frame, neon scanlines, oil
// strokes, watercolour washes). The style decides how things are drawn (palette and finish),
// never what is drawn. The same inputs always give the same picture.
class Painter
{
public:
    // `faceRepaired` paints the figures' faces more finely: modelled light and shade, irises
    // with catch-lights, a nose, lips and hair strands, where a first painting has a clean but
    // simple face.
    static QImage paint(
        const QJsonObject &style, QSize size, const Scene &scene, quint32 seed, bool faceRepaired);
    static QImage paint(
        const QJsonObject &style, QSize size, const QString &text, quint32 seed, bool faceRepaired);
    // The share of the height each of the style's black bars (film's letterbox) takes in a
    // video: drawn over the frame, not the gliding picture, and wide enough to hide the
    // picture's own bars wherever the glide moves them; 0 for a style without bars.
    static double letterbox(const QJsonObject &style);
};
