/*
 * Paints the server's generated pictures with QPainter onto QImages: landscape scenes chosen by a
 * motif name, avatars, record discs, title cards with a line icon, tutorial slides, tall pages of
 * numbered points with an optional QR code, and the QR codes themselves through the qrencode
 * library. Colors come from a JSON array of color strings read cyclically through color(), with a
 * fallback for an empty array or a bad entry. Random details come from a QRandomGenerator seeded
 * by the caller, so the same seed, colors and size repeat the same choices. slide is painted on
 * top of card, and longPage takes a code from qrCode or a null image. Text always uses font() with
 * one fixed family.
 */
#include "Artist.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

#include <qrencode.h>

#include <memory>

// The index wraps around the array, so with five colors index 7 reads entry 2. A non-string or
// unparsable entry gives an invalid QColor and returns the fallback, as an empty array does.
QColor Artist::color(const QJsonArray &colors, int index, const QColor &fallback)
{
    if (colors.isEmpty())
        return fallback;
    const QColor c(colors.at(index % colors.size()).toString());
    return c.isValid() ? c : fallback;
}

// Sizes below 1, which small images can produce from fractions of their height, are raised to 1 so
// the font always gets a usable pixel size.
QFont Artist::font(int pixelSize, int weight)
{
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(std::max(1, pixelSize));
    f.setWeight(QFont::Weight(weight));
    return f;
}

namespace {

// Runs top to bottom, or from top-left to bottom-right when diagonal is set. It fills the whole
// rectangle, so it can serve as a background.
void fillGradient(
    QPainter &p, const QRectF &r, const QColor &top, const QColor &bottom, bool diagonal = false)
{
    QLinearGradient g(r.topLeft(), diagonal ? r.bottomRight() : r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// A sky from color 0 to color 1 and a sun in color 3, then three ridges in color 2 painted back to
// front. Their base lines sit at 50%, 65% and 80% of the height, their peaks reach 28%, 22% and
// 16% of it, their alpha is 0.35, 0.65 and 0.95, and they have 3, 4 and 5 peaks, so nearer ranges
// are lower, flatter and more solid.
void drawMountains(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &rng)
{
    fillGradient(p, r, Artist::color(c, 0), Artist::color(c, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(Artist::color(c, 3));
    p.drawEllipse(QPointF(r.width() * 0.72, r.height() * 0.24), r.width() * 0.09, r.width() * 0.09);
    for (int layer = 0; layer < 3; ++layer) {
        QColor ink = Artist::color(c, 2);
        ink.setAlphaF(0.35 + layer * 0.3);
        p.setBrush(ink);
        p.drawPath(Artist::ridge(
            r, r.height() * (0.5 + layer * 0.15), r.height() * (0.28 - layer * 0.06), 3 + layer, rng));
    }
}

// The sky runs from color 1 at the top to color 0 at the bottom. Of the 40 petals, the 14 with i
// divisible by 3 use color 3 and the rest use color 2, each with alpha 180 to 249 and a spot
// anywhere in the picture.
void drawBlossom(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &rng)
{
    fillGradient(p, r, Artist::color(c, 1), Artist::color(c, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 150));
    p.drawEllipse(QPointF(r.width() * 0.3, r.height() * 0.3), r.width() * 0.35, r.width() * 0.12);
    QColor branch = Artist::color(c, 2).darker(250);
    p.setPen(QPen(branch, r.width() * 0.025, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(r.right(), r.height() * 0.15), QPointF(r.width() * 0.35, r.height() * 0.45));
    p.drawLine(QPointF(r.width() * 0.6, r.height() * 0.3), QPointF(r.width() * 0.55, r.height() * 0.55));
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        QColor petal = Artist::color(c, i % 3 == 0 ? 3 : 2);
        petal.setAlpha(180 + int(rng.bounded(70)));
        p.setBrush(petal);
        const QPointF at(r.width() * rng.bounded(1.0), r.height() * rng.bounded(1.0));
        p.save();
        // Translating before rotating turns each petal about its own centre; save and restore keep
        // one petal's transform from carrying into the next.
        p.translate(at);
        p.rotate(rng.bounded(180.0));
        p.drawEllipse(QPointF(0, 0), r.width() * 0.025, r.width() * 0.012);
        p.restore();
    }
}

// Towers run left to right, 8% to 18% of the width wide and 25% to 70% of the height tall, with 2
// px gaps. The loop ends once x passes the right edge, so the last tower may be cut by the border.
// Each step moves on by at least 2 px, so the loop always ends.
void drawCity(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &rng)
{
    fillGradient(p, r, Artist::color(c, 0), Artist::color(c, 1));
    p.setPen(Qt::NoPen);
    double x = r.left();
    while (x < r.right()) {
        const double w = r.width() * (0.08 + rng.bounded(0.1));
        const double h = r.height() * (0.25 + rng.bounded(0.45));
        const QRectF tower(x, r.bottom() - h, w, h);
        p.setBrush(Artist::color(c, 2));
        p.drawRect(tower);
        p.setBrush(Artist::color(c, 3));
        // Windows are 3 by 4 px on an 8 by 10 px grid inset from the tower's sides, and each is
        // lit with one chance in three. A tower 10 px wide or narrower, or 12 px tall or shorter,
        // gets none.
        for (double wy = tower.top() + 6; wy < tower.bottom() - 6; wy += 10) {
            for (double wx = tower.left() + 4; wx < tower.right() - 6; wx += 8) {
                if (rng.bounded(3) == 0)
                    p.drawRect(QRectF(wx, wy, 3, 4));
            }
        }
        x += w + 2;
    }
}

// The hill ellipse runs from 20% left of the image to 20% past its right edge, so only its curved
// top shows. Seven trees start at 8% of the width, 14% apart, with up to 8 px of jitter. Each is a
// triangle 22% to 36% of the height tall, with a base 0.6 times its height, standing 72% to 84% of
// the way down.
void drawForest(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &rng)
{
    fillGradient(p, r, Artist::color(c, 0), Artist::color(c, 0).lighter(110));
    p.setPen(Qt::NoPen);
    p.setBrush(Artist::color(c, 3));
    p.drawEllipse(QPointF(r.width() * 0.2, r.height() * 0.2), r.width() * 0.08, r.width() * 0.08);
    p.setBrush(Artist::color(c, 1));
    p.drawEllipse(QRectF(-r.width() * 0.2, r.height() * 0.62, r.width() * 1.4, r.height() * 0.8));
    for (int i = 0; i < 7; ++i) {
        const double cx = r.width() * (0.08 + i * 0.14) + rng.bounded(8.0);
        const double base = r.height() * (0.72 + rng.bounded(0.12));
        const double h = r.height() * (0.22 + rng.bounded(0.14));
        QPolygonF tree;
        tree << QPointF(cx, base - h) << QPointF(cx - h * 0.3, base) << QPointF(cx + h * 0.3, base);
        p.setBrush(Artist::color(c, 2));
        p.drawPolygon(tree);
    }
}

// Uses no random numbers, so the picture depends only on the colors and the size.
void drawNeon(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &)
{
    fillGradient(p, r, Artist::color(c, 0), Artist::color(c, 3).darker(300));
    const QPointF sun(r.center().x(), r.height() * 0.45);
    QLinearGradient sunFill(sun - QPointF(0, r.width() * 0.25), sun + QPointF(0, r.width() * 0.25));
    sunFill.setColorAt(0, Artist::color(c, 1));
    sunFill.setColorAt(1, Artist::color(c, 3));
    p.setPen(Qt::NoPen);
    p.setBrush(sunFill);
    p.drawEllipse(sun, r.width() * 0.25, r.width() * 0.25);
    p.setBrush(Artist::color(c, 0));
    // Five bars in the sky color cut stripes across the sun below its centre, 5% of the width
    // apart and 2 to 6 px thick. The ground drawn next covers the sun from 62% of the height down.
    for (int i = 0; i < 5; ++i)
        p.drawRect(QRectF(r.left(), sun.y() + i * r.width() * 0.05, r.width(), 2 + i));
    p.fillRect(QRectF(r.left(), r.height() * 0.62, r.width(), r.height() * 0.38), Artist::color(c, 0));
    p.setPen(QPen(Artist::color(c, 2), 1.5));
    // Seventeen lines fan out from points 4 px apart on the horizon to points 18% of the width
    // apart at the bottom. The cross lines start 4 px apart and each gap grows by 1.45 (4, 5.8,
    // 8.41, ...), so they crowd toward the horizon.
    for (int i = -8; i <= 8; ++i)
        p.drawLine(QPointF(r.center().x() + i * 4, r.height() * 0.62),
            QPointF(r.center().x() + i * r.width() * 0.18, r.bottom()));
    for (double y = r.height() * 0.62, step = 4; y < r.bottom(); y += step, step *= 1.45)
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
}

// The sun is centred on the horizon at 60% of the height, and the sea gradient painted after it
// hides its lower half. The 14 reflection strokes are a fifteenth of the sea's height apart,
// starting 6 px below the horizon. Their half-length shrinks from 16% of the width by 0.8 points
// per stroke, times a random 0.7 to 1.3.
void drawSunset(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &rng)
{
    fillGradient(p, r, Artist::color(c, 1), Artist::color(c, 2));
    const double horizon = r.height() * 0.6;
    p.setPen(Qt::NoPen);
    p.setBrush(Artist::color(c, 2).lighter(120));
    p.drawEllipse(QPointF(r.center().x(), horizon), r.width() * 0.18, r.width() * 0.18);
    fillGradient(p, QRectF(r.left(), horizon, r.width(), r.height() - horizon), Artist::color(c, 3),
        Artist::color(c, 0));
    p.setPen(QPen(Artist::color(c, 2), 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 14; ++i) {
        const double y = horizon + 6 + i * (r.height() - horizon) / 15;
        const double half = r.width() * (0.16 - i * 0.008) * (0.7 + rng.bounded(0.6));
        p.drawLine(QPointF(r.center().x() - half, y), QPointF(r.center().x() + half, y));
    }
}

// Like drawNeon, it uses no random numbers. Four waves start at 50% of the height and step down by
// 12%. Layer n has 1.5 + 0.5n periods across the width, a phase of n radians and an amplitude of
// 3% of the height. Each is sampled every 4 px and closed along the bottom edge, with alpha rising
// from 0.55 to 0.91.
void drawOcean(QPainter &p, const QRectF &r, const QJsonArray &c, QRandomGenerator &)
{
    fillGradient(p, r, Artist::color(c, 0), Artist::color(c, 3));
    p.setPen(Qt::NoPen);
    for (int layer = 0; layer < 4; ++layer) {
        QPainterPath wave(QPointF(r.left(), r.bottom()));
        const double base = r.height() * (0.5 + layer * 0.12);
        for (int x = 0; x <= int(r.width()); x += 4)
            wave.lineTo(x,
                base + std::sin(x / r.width() * 2 * M_PI * (1.5 + layer * 0.5) + layer) * r.height() * 0.03);
        wave.lineTo(r.right(), r.bottom());
        QColor water = Artist::color(c, layer % 2 ? 2 : 1);
        water.setAlphaF(0.55 + layer * 0.12);
        p.setBrush(water);
        p.drawPath(wave);
    }
}

// Draws the named icon inside the box inset by 18% on each side, with a stroke 7% of the box
// width; save and restore keep the caller's pen and brush. A name not listed, such as the "none"
// that slide passes, draws nothing.
void drawGlyph(QPainter &p, const QString &glyph, const QRectF &box, const QColor &ink)
{
    p.save();
    p.setPen(QPen(ink, box.width() * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QRectF b
        = box.adjusted(box.width() * 0.18, box.height() * 0.18, -box.width() * 0.18, -box.height() * 0.18);
    if (glyph == QLatin1String("play")) {
        p.setBrush(ink);
        p.setPen(Qt::NoPen);
        QPolygonF tri;
        tri << QPointF(b.left() + b.width() * 0.2, b.top()) << QPointF(b.right(), b.center().y())
            << QPointF(b.left() + b.width() * 0.2, b.bottom());
        p.drawPolygon(tri);
    } else if (glyph == QLatin1String("live")) {
        p.drawRoundedRect(
            QRectF(b.center().x() - b.width() * 0.18, b.top(), b.width() * 0.36, b.height() * 0.6),
            b.width() * 0.18, b.width() * 0.18);
        // Qt takes arc angles in sixteenths of a degree, so this arc starts at 200 degrees and
        // spans 140.
        p.drawArc(QRectF(b.left() + b.width() * 0.12, b.top() + b.height() * 0.2, b.width() * 0.76,
                      b.height() * 0.6),
            200 * 16, 140 * 16);
        p.drawLine(QPointF(b.center().x(), b.top() + b.height() * 0.8), QPointF(b.center().x(), b.bottom()));
    } else if (glyph == QLatin1String("book")) {
        p.drawLine(QPointF(b.center().x(), b.top() + b.height() * 0.1), QPointF(b.center().x(), b.bottom()));
        p.drawPolyline(
            QPolygonF{QPointF(b.center().x(), b.top() + b.height() * 0.1), QPointF(b.left(), b.top()),
                QPointF(b.left(), b.bottom() - b.height() * 0.1), QPointF(b.center().x(), b.bottom())});
        p.drawPolyline(
            QPolygonF{QPointF(b.center().x(), b.top() + b.height() * 0.1), QPointF(b.right(), b.top()),
                QPointF(b.right(), b.bottom() - b.height() * 0.1), QPointF(b.center().x(), b.bottom())});
    } else if (glyph == QLatin1String("moon")) {
        // The crescent is the disc minus the same disc shifted right by 35% and up by 20%.
        QPainterPath moon;
        moon.addEllipse(b);
        QPainterPath bite;
        bite.addEllipse(b.translated(b.width() * 0.35, -b.height() * 0.2));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawPath(moon.subtracted(bite));
    } else if (glyph == QLatin1String("bulb")) {
        p.drawEllipse(QRectF(b.left() + b.width() * 0.15, b.top(), b.width() * 0.7, b.height() * 0.7));
        p.drawLine(QPointF(b.center().x() - b.width() * 0.15, b.bottom() - b.height() * 0.12),
            QPointF(b.center().x() + b.width() * 0.15, b.bottom() - b.height() * 0.12));
        p.drawLine(QPointF(b.center().x() - b.width() * 0.1, b.bottom()),
            QPointF(b.center().x() + b.width() * 0.1, b.bottom()));
    } else if (glyph == QLatin1String("bag")) {
        p.drawRoundedRect(QRectF(b.left(), b.top() + b.height() * 0.3, b.width(), b.height() * 0.7), 4, 4);
        p.drawArc(
            QRectF(b.left() + b.width() * 0.25, b.top(), b.width() * 0.5, b.height() * 0.6), 0, 180 * 16);
    }
    p.restore();
}

} // namespace

// Builds a closed shape from the bottom-left corner up to baseY, then across 2 × peaks evenly
// spaced points that end at the right edge, then down to the bottom-right. Odd points rise by the
// full amplitude and even ones by 35% of it, each scaled by a random 0.6 to 1.0. With 3 peaks the
// points fall at sixths of the width, high and low in turn.
QPainterPath Artist::ridge(const QRectF &r, double baseY, double amplitude, int peaks, QRandomGenerator &rng)
{
    QPainterPath path(QPointF(r.left(), r.bottom()));
    path.lineTo(r.left(), baseY);
    const int steps = peaks * 2;
    for (int i = 1; i <= steps; ++i) {
        const double x = r.left() + r.width() * i / steps;
        const double lift = (i % 2 ? amplitude : amplitude * 0.35) * (0.6 + rng.bounded(0.4));
        path.lineTo(x, baseY - lift);
    }
    path.lineTo(r.right(), r.bottom());
    path.closeSubpath();
    return path;
}

// The white fill gives every pixel a defined value before painting, since a new QImage is not
// initialized. Each call seeds its own generator, so a given seed repeats the same details. Any
// motif name not listed, including an empty one, draws the ocean.
QImage Artist::scene(const QString &motif, const QJsonArray &colors, QSize size, quint32 seed)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRandomGenerator rng(seed);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    if (motif == QLatin1String("mountains"))
        drawMountains(p, r, colors, rng);
    else if (motif == QLatin1String("blossom"))
        drawBlossom(p, r, colors, rng);
    else if (motif == QLatin1String("city"))
        drawCity(p, r, colors, rng);
    else if (motif == QLatin1String("forest"))
        drawForest(p, r, colors, rng);
    else if (motif == QLatin1String("neon"))
        drawNeon(p, r, colors, rng);
    else if (motif == QLatin1String("sunset"))
        drawSunset(p, r, colors, rng);
    else
        drawOcean(p, r, colors, rng);
    return image;
}

// The diagonal gradient covers the whole square, so no fill is needed first. For a side of 200 the
// soft disc has radius 54, the ring has radius 62 with a 3 px pen, and the letter is set at 60 px
// in a 120 px box centred 40% down.
QImage Artist::avatar(const QString &name, const QJsonArray &colors, int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, side, side);
    fillGradient(p, r, color(colors, 0), color(colors, 1), true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 60));
    if (name.isEmpty()) {
        // Someone without a name: a head-and-shoulders silhouette.
        p.drawEllipse(QPointF(side * 0.5, side * 0.4), side * 0.18, side * 0.18);
        p.drawEllipse(QRectF(side * 0.18, side * 0.64, side * 0.64, side * 0.6));
    } else {
        // The first character of the name in a soft ring, above the caption strip the client lays over the
        // foot.
        const QPointF centre(side * 0.5, side * 0.4);
        p.drawEllipse(centre, side * 0.27, side * 0.27);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 255, 255, 140), side * 0.015));
        p.drawEllipse(centre, side * 0.31, side * 0.31);
        p.setPen(Qt::white);
        p.setFont(font(int(side * 0.3), 700));
        p.drawText(QRectF(centre.x() - side * 0.3, centre.y() - side * 0.3, side * 0.6, side * 0.6),
            Qt::AlignCenter, name.left(1));
    }
    return image;
}

// Cleared to transparent so the corners outside the round record stay clear. Grooves are circles
// from 25% of the side in steps of 2.5% while below 48%, which gives ten rings at radii 0.25 to
// 0.475, each with its own alpha from 18 to 37. The label, with radius 22%, lies inside the
// innermost ring.
QImage Artist::disc(const QJsonArray &colors, int side, quint32 seed)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(side / 2.0, side / 2.0);
    QRadialGradient vinyl(centre, side / 2.0);
    vinyl.setColorAt(0, QColor(0x2a, 0x2a, 0x2a));
    vinyl.setColorAt(1, QColor(0x10, 0x10, 0x10));
    p.setPen(Qt::NoPen);
    p.setBrush(vinyl);
    p.drawEllipse(centre, side / 2.0, side / 2.0);
    p.setBrush(Qt::NoBrush);
    QRandomGenerator rng(seed);
    for (double radius = side * 0.25; radius < side * 0.48; radius += side * 0.025) {
        p.setPen(QPen(QColor(255, 255, 255, 18 + int(rng.bounded(20))), 1));
        p.drawEllipse(centre, radius, radius);
    }
    QLinearGradient label(centre - QPointF(side * 0.2, side * 0.2), centre + QPointF(side * 0.2, side * 0.2));
    label.setColorAt(0, color(colors, 0));
    label.setColorAt(1, color(colors, 1));
    p.setPen(Qt::NoPen);
    p.setBrush(label);
    p.drawEllipse(centre, side * 0.22, side * 0.22);
    // An eighth note on the label.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(side * 0.46, side * 0.57), side * 0.05, side * 0.04);
    p.setPen(QPen(Qt::white, side * 0.02, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(side * 0.505, side * 0.57), QPointF(side * 0.505, side * 0.4));
    p.drawLine(QPointF(side * 0.505, side * 0.4), QPointF(side * 0.57, side * 0.45));
    return image;
}

// Without a title the icon alone fills 70% of the shorter side at the centre; with one it shrinks
// to 36% and sits 34% down, above the text. The two translucent circles are sized from the height
// only.
QImage Artist::card(
    const QString &title, const QString &subtitle, const QJsonArray &colors, QSize size, const QString &glyph)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    fillGradient(p, r, color(colors, 0), color(colors, 1), true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 28));
    p.drawEllipse(QPointF(r.width() * 0.85, r.height() * 0.15), r.height() * 0.5, r.height() * 0.5);
    p.drawEllipse(QPointF(r.width() * 0.1, r.height() * 0.95), r.height() * 0.35, r.height() * 0.35);
    const double g = std::min(r.width(), r.height()) * (title.isEmpty() ? 0.7 : 0.36);
    QRectF glyphBox(0, 0, g, g);
    glyphBox.moveCenter(title.isEmpty() ? r.center() : QPointF(r.width() * 0.5, r.height() * 0.34));
    drawGlyph(p, glyph, glyphBox, QColor(255, 255, 255, 230));
    if (!title.isEmpty()) {
        p.setPen(Qt::white);
        // As large as fits on one line of the card.
        int titleSize = int(r.height() * 0.12);
        // Starts at 12% of the height and drops one pixel at a time while the title is wider than
        // 88% of the card. It stops at 8 px even if the text still overflows. A card 400 px tall
        // starts at 48 px.
        while (
            titleSize > 8 && QFontMetricsF(font(titleSize, 700)).horizontalAdvance(title) > r.width() * 0.88)
            --titleSize;
        p.setFont(font(titleSize, 700));
        p.drawText(QRectF(r.width() * 0.06, r.height() * 0.56, r.width() * 0.88, r.height() * 0.18),
            Qt::AlignCenter, title);
        // The subtitle is drawn only when there is a title, and it wraps inside a strip from 75%
        // to 89% of the height.
        p.setPen(QColor(255, 255, 255, 200));
        p.setFont(font(int(r.height() * 0.07), 400));
        p.drawText(QRectF(r.width() * 0.06, r.height() * 0.75, r.width() * 0.88, r.height() * 0.14),
            Qt::AlignCenter | Qt::TextWordWrap, subtitle);
    }
    return image;
}

QImage Artist::slide(
    const QString &heading, const QString &line, const QJsonArray &colors, int index, int count, QSize size)
{
    // An untitled card with an unknown icon name gives just the gradient and the soft circles,
    // which the 40-alpha black layer then darkens.
    QImage image = card(QString(), QString(), colors, size, QStringLiteral("none"));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    p.fillRect(r, QColor(0, 0, 0, 40));
    p.setPen(QColor(255, 255, 255, 210));
    p.setFont(font(int(r.height() * 0.06), 500));
    p.drawText(QRectF(r.width() * 0.06, r.height() * 0.08, r.width() * 0.88, r.height() * 0.1), Qt::AlignLeft,
        heading);
    p.setPen(Qt::white);
    p.setFont(font(int(r.height() * 0.11), 700));
    p.drawText(QRectF(r.width() * 0.06, r.height() * 0.3, r.width() * 0.88, r.height() * 0.4),
        Qt::AlignCenter | Qt::TextWordWrap, line);
    // Progress dots: which step of the tutorial this is.
    const double dot = r.height() * 0.025;
    // Dots are 3 radii apart and the row is centred: with count 3 and a height of 400, dot is 10,
    // so the dots sit at the centre and 30 px either side of it. An index outside 0 to count - 1
    // leaves every dot dim.
    const double startX = r.center().x() - (count - 1) * dot * 1.5;
    for (int i = 0; i < count; ++i) {
        p.setPen(Qt::NoPen);
        p.setBrush(i == index ? QColor(Qt::white) : QColor(255, 255, 255, 90));
        p.drawEllipse(QPointF(startX + i * dot * 3, r.height() * 0.86), dot, dot);
    }
    return image;
}

QImage Artist::longPage(const QString &title, const QString &subtitle, const QStringList &points,
    const QJsonArray &colors, const QImage &qr, int width)
{
    // Height grows with content: 0.42 of the width for the heading, 0.25 for each point, and 0.6
    // with a QR code or 0.1 without. A width of 600 with three points and a code gives 600 × 1.77
    // = 1062 px.
    const int height = int(width * (0.42 + points.size() * 0.25 + (qr.isNull() ? 0.1 : 0.6)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    fillGradient(p, QRectF(0, 0, width, height), color(colors, 0), color(colors, 1));
    p.setPen(Qt::white);
    p.setFont(font(width / 12, 700));
    p.drawText(QRectF(0, width * 0.12, width, width * 0.14), Qt::AlignCenter, title);
    p.setFont(font(width / 24, 400));
    p.drawText(QRectF(0, width * 0.26, width, width * 0.08), Qt::AlignCenter, subtitle);
    double y = width * 0.42;
    for (int i = 0; i < points.size(); ++i) {
        // Each point box is 0.2 of the width tall, with a 0.05 gap after it. The number sits 5% in
        // and the text starts 18% in.
        const QRectF box(width * 0.08, y, width * 0.84, width * 0.2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawRoundedRect(box, 18, 18);
        p.setPen(Qt::white);
        p.setFont(font(width / 14, 700));
        p.drawText(
            box.adjusted(width * 0.05, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QString::number(i + 1));
        p.setFont(font(width / 26, 500));
        p.drawText(box.adjusted(width * 0.18, 0, -width * 0.04, 0),
            Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, points.at(i));
        y += width * 0.25;
    }
    if (!qr.isNull()) {
        // The code is centred as a square 40% of the width, placed 0.05 of the width below the
        // last box, inside a white rounded mat 12 px larger on each side. Its 0.45 of the width
        // fits inside the 0.6 reserved for it.
        const QRectF frame(width * 0.3, y + width * 0.05, width * 0.4, width * 0.4);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(frame.adjusted(-12, -12, 12, 12), 16, 16);
        p.drawImage(frame, qr);
    }
    return image;
}

QImage Artist::qrCode(const QByteArray &text, int side)
{
    // Version 0 lets the library pick the smallest version that holds the bytes, at error
    // correction level M, encoded as raw 8-bit data. The smart pointer frees the code with
    // QRcode_free on every return.
    std::unique_ptr<QRcode, void (*)(QRcode *)> code(
        QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M), QRcode_free);
    // A failed encode gives a null image, which longPage treats as no code.
    if (!code)
        return QImage();
    const int modules = code->width + 8; // four modules of quiet zone on each side
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // The module size is usually fractional. A code 21 modules wide plus the quiet zone makes 29
    // units, so a side of 290 gives 10 px each and a side of 300 about 10.34. Each dark square is
    // drawn half a pixel larger so rounding leaves no hairline gaps between neighbours.
    const double unit = double(side) / modules;
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // Bit 0 of each module byte marks a dark module.
            if (code->data[y * code->width + x] & 1)
                p.fillRect(QRectF((x + 4) * unit, (y + 4) * unit, unit + 0.5, unit + 0.5), Qt::black);
        }
    }
    return image;
}
