#include "Painter.h"

#include "Artist.h"

#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSvgRenderer>
#include <QtMath>

namespace {

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// How the scene is lit: every colour goes through lit(), which darkens and cools it at night,
// warms it at dawn and dusk and greys it under rain or fog. The style's palette tints it all.
struct Light
{
    Scene scene;
    QJsonArray colors;

    QColor tint(int index) const { return Artist::color(colors, index); }

    QColor lit(const QColor &c) const
    {
        QColor out = c;
        switch (scene.time) {
        case Scene::Time::Night:
            out = mix(out, QColor(14, 20, 52), 0.62);
            break;
        case Scene::Time::Dusk:
            out = mix(out, QColor(190, 90, 60), 0.22);
            break;
        case Scene::Time::Dawn:
            out = mix(out, QColor(240, 170, 150), 0.14);
            break;
        case Scene::Time::Day:
            break;
        }
        if (scene.weather == Scene::Weather::Rain)
            out = mix(out, QColor(96, 104, 116), 0.3);
        else if (scene.weather == Scene::Weather::Fog)
            out = mix(out, QColor(200, 204, 210), 0.3);
        if (scene.mood == Scene::Mood::Sad)
            out = mix(out, QColor(110, 120, 140), 0.15);
        else if (scene.mood == Scene::Mood::Happy)
            out = mix(out, QColor(255, 210, 150), 0.08);
        else if (scene.mood == Scene::Mood::Tense)
            out = mix(out, QColor(40, 30, 40), 0.15);
        return mix(out, tint(0), 0.12);
    }

    // Skin keeps its warmth in the dark: half the scene's light on it.
    QColor skin(const QColor &c) const { return mix(c, lit(c), 0.5); }

    // lit() on every pixel of a premultiplied image. lit() only mixes with fixed colours, so per
    // channel it is a line: out = in * k + b.
    void apply(QImage &image) const
    {
        const QColor black = lit(QColor(0, 0, 0));
        const QColor white = lit(QColor(255, 255, 255));
        const int b[3] = {black.red(), black.green(), black.blue()};
        const int k[3] = {white.red() - b[0], white.green() - b[1], white.blue() - b[2]};
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb px = line[x];
                const int a = qAlpha(px);
                if (a == 0)
                    continue;
                const auto channel
                    = [&](int v, int i) { return std::clamp((v * k[i] + b[i] * a) / 255, 0, a); };
                line[x] = qRgba(channel(qRed(px), 0), channel(qGreen(px), 1), channel(qBlue(px), 2), a);
            }
        }
    }
};

struct Canvas
{
    QPainter &p;
    QRectF r;
    double horizon; // y of the horizon (outdoors) or of the wall's foot (indoors)
    double unit; // a size that scales with the picture's shorter side
    QRandomGenerator &rng;
    const Light &light;
    double figure; // a grown-up's height
    double stage; // the line the things in front stand on
    bool mirrored; // the main subject on the right third, the window on the left
    quint32 seed;
    QList<QRectF> faces; // where faces were drawn, for the finish to keep whole
    QList<QRectF> things; // where pictographs were drawn, for the finish to keep legible

    double x(double f) const { return r.width() * f; }
    double y(double f) const { return r.height() * f; }
    double any(double from, double to) { return from + rng.bounded(to - from); }
};

// --- the sky ---------------------------------------------------------------------------------

void drawSky(Canvas &c, const QRectF &area, const Scene &scene)
{
    QColor top;
    QColor low;
    switch (scene.time) {
    case Scene::Time::Dawn:
        top = QColor(112, 138, 204);
        low = QColor(250, 188, 150);
        break;
    case Scene::Time::Dusk:
        top = QColor(70, 64, 130);
        low = QColor(244, 140, 80);
        break;
    case Scene::Time::Night:
        top = QColor(6, 10, 34);
        low = QColor(34, 44, 90);
        break;
    case Scene::Time::Day:
        top = QColor(70, 140, 216);
        low = QColor(196, 228, 246);
        break;
    }
    const bool overcast = scene.weather != Scene::Weather::Clear;
    if (overcast) {
        const QColor grey
            = scene.weather == Scene::Weather::Rain ? QColor(104, 112, 124) : QColor(206, 212, 220);
        const double amount = scene.time == Scene::Time::Night ? 0.25 : 0.55;
        top = mix(top, grey, amount);
        low = mix(low, grey, amount);
    }
    top = mix(top, c.light.tint(0), 0.15);
    low = mix(low, c.light.tint(1), 0.12);
    QLinearGradient g(area.topLeft(), area.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, low);
    c.p.fillRect(area, g);
}

void drawStars(Canvas &c, const QRectF &area)
{
    c.p.setPen(Qt::NoPen);
    for (int i = 0; i < 70; ++i) {
        const double size = c.unit * c.any(0.0015, 0.004);
        c.p.setBrush(QColor(255, 255, 235, 120 + int(c.rng.bounded(120))));
        c.p.drawEllipse(QPointF(area.left() + area.width() * c.rng.bounded(1.0),
                            area.top() + area.height() * c.rng.bounded(0.85)),
            size, size);
    }
}

// The moon at night, the sun by day (low and large at dawn and dusk); never both, and neither
// behind rain clouds or fog.
void drawLights(Canvas &c, const QRectF &area, const Scene &scene, double horizon)
{
    if (scene.weather == Scene::Weather::Rain || scene.weather == Scene::Weather::Fog)
        return;
    c.p.setPen(Qt::NoPen);
    const double side = std::min(area.width(), area.height());
    if (scene.time == Scene::Time::Night) {
        if (scene.weather == Scene::Weather::Clear)
            drawStars(c, area);
        const QPointF at(area.left() + area.width() * c.any(0.62, 0.8), area.top() + area.height() * 0.2);
        const double radius = side * 0.07;
        QRadialGradient halo(at, radius * 3.2);
        halo.setColorAt(0, QColor(255, 250, 220, 110));
        halo.setColorAt(1, QColor(255, 250, 220, 0));
        c.p.setBrush(halo);
        c.p.drawEllipse(at, radius * 3.2, radius * 3.2);
        c.p.setBrush(QColor(255, 247, 214));
        c.p.drawEllipse(at, radius, radius);
        // A crescent's shadow, in the night's own colour.
        c.p.setBrush(QColor(20, 28, 64, 200));
        c.p.drawEllipse(at + QPointF(radius * 0.45, -radius * 0.2), radius * 0.85, radius * 0.85);
        return;
    }
    const bool low = scene.time != Scene::Time::Day;
    // A low sun stands on the side away from the main subject, above the houses.
    const QPointF at = low
        ? QPointF(area.left() + area.width() * (c.mirrored ? 0.22 : 0.78), horizon - side * 0.17)
        : QPointF(area.left() + area.width() * 0.78, area.top() + area.height() * 0.18);
    const double radius = side * (low ? 0.09 : 0.06);
    const QColor core = low ? QColor(255, 176, 96) : QColor(255, 246, 200);
    QRadialGradient glow(at, radius * 4);
    glow.setColorAt(0, withAlpha(core, 150));
    glow.setColorAt(1, withAlpha(core, 0));
    c.p.setBrush(glow);
    c.p.drawEllipse(at, radius * 4, radius * 4);
    c.p.setBrush(core);
    c.p.drawEllipse(at, radius, radius);
}

void drawCloud(Canvas &c, QPointF at, double size, const QColor &colour)
{
    c.p.setBrush(colour);
    for (int k = 0; k < 5; ++k)
        c.p.drawEllipse(at + QPointF((k - 2) * size * 0.75, (k % 2) * -size * 0.35), size, size * 0.62);
}

void drawClouds(Canvas &c, const QRectF &area, const Scene &scene)
{
    const bool heavy = scene.weather == Scene::Weather::Rain || scene.weather == Scene::Weather::Snow;
    if (!heavy && !scene.has(Scene::Clouds))
        return;
    c.p.setPen(Qt::NoPen);
    QColor colour = heavy ? QColor(120, 126, 138, 210) : QColor(255, 255, 255, 215);
    if (scene.time == Scene::Time::Night)
        colour = heavy ? QColor(50, 56, 76, 220) : QColor(150, 160, 200, 120);
    else if (scene.time == Scene::Time::Dusk && !heavy)
        colour = QColor(255, 200, 180, 200);
    const int count = heavy ? 7 : 3;
    for (int i = 0; i < count; ++i) {
        const QPointF at(area.left() + area.width() * (heavy ? (i + 0.5) / count : c.any(0.1, 0.9)),
            area.top() + area.height() * c.any(0.08, heavy ? 0.2 : 0.4));
        drawCloud(c, at, std::min(area.width(), area.height()) * c.any(0.07, 0.12), colour);
    }
}

void drawRainbow(Canvas &c, double horizon)
{
    const QColor bands[] = {QColor(230, 60, 60), QColor(240, 150, 50), QColor(240, 220, 70),
        QColor(80, 180, 90), QColor(70, 130, 220), QColor(130, 80, 190)};
    const QPointF centre(c.x(0.55), horizon);
    const double radius = c.x(0.38);
    c.p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 6; ++i) {
        c.p.setPen(QPen(withAlpha(bands[i], 90), c.unit * 0.014));
        const double rr = radius - i * c.unit * 0.014;
        c.p.drawArc(QRectF(centre.x() - rr, centre.y() - rr, rr * 2, rr * 2), 0, 180 * 16);
    }
    c.p.setPen(Qt::NoPen);
}

void drawBirds(Canvas &c, const QRectF &area, int count, bool inV)
{
    const QColor ink = c.light.scene.time == Scene::Time::Night ? QColor(200, 205, 225) : QColor(40, 40, 48);
    c.p.setBrush(Qt::NoBrush);
    const double base = std::min(area.width(), area.height());
    // A small flock heading one way across the sky, the nearest largest.
    const double dx = c.any(0.15, 0.5);
    for (int i = 0; i < count; ++i) {
        // In a V the leader flies ahead and the others trail behind it on two lines.
        const int rank = (i + 1) / 2;
        const double span = inV ? base * 0.035 : base * (0.05 - i * 0.006);
        const QPointF at = inV ? QPointF(area.left() + area.width() * (0.62 - rank * 0.06),
                               area.top() + area.height() * (0.3 + (i % 2 ? -1 : 1) * rank * 0.06))
                               : QPointF(area.left() + area.width() * (dx + i * 0.09 + c.rng.bounded(0.04)),
                                   area.top() + area.height() * (0.18 + i * 0.05 + c.rng.bounded(0.08)));
        c.p.setPen(QPen(ink, std::max(1.0, span * 0.12), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath wing(at + QPointF(-span, -span * 0.25));
        wing.quadTo(at + QPointF(-span * 0.45, -span * 0.6), at);
        wing.quadTo(at + QPointF(span * 0.45, -span * 0.6), at + QPointF(span, -span * 0.25));
        c.p.drawPath(wing);
    }
    c.p.setPen(Qt::NoPen);
}

// --- the land --------------------------------------------------------------------------------

void drawMountains(Canvas &c, bool near)
{
    c.p.setPen(Qt::NoPen);
    const QColor far = c.light.lit(mix(QColor(110, 130, 160), c.light.tint(2), 0.3));
    const QColor close = c.light.lit(mix(QColor(70, 100, 90), c.light.tint(2), 0.35));
    const bool snowy = c.light.scene.weather == Scene::Weather::Snow || c.light.scene.marked(Scene::SnowCaps);
    for (int layer = 0; layer < 2; ++layer) {
        c.p.setBrush(layer == 0 ? far : close);
        const double amplitude = c.r.height() * (near ? 0.34 - layer * 0.08 : 0.2 - layer * 0.06);
        const QPainterPath range
            = Artist::ridge(c.r, c.horizon + c.y(0.02) * layer, amplitude, 3 + layer, c.rng);
        c.p.drawPath(range);
        if (snowy && layer == 0) {
            // Snow on the peaks of the far range.
            QPainterPath caps;
            caps.addRect(
                QRectF(c.r.left(), c.r.top(), c.r.width(), c.horizon - amplitude * 0.55 - c.r.top()));
            c.p.setBrush(c.light.lit(QColor(246, 248, 252)));
            c.p.drawPath(range.intersected(caps));
        }
    }
}

void drawSkyline(Canvas &c)
{
    c.p.setPen(Qt::NoPen);
    const bool night = c.light.scene.time == Scene::Time::Night;
    const QColor body = c.light.lit(mix(QColor(70, 80, 100), c.light.tint(2), 0.3));
    double x = c.r.left() - 4;
    while (x < c.r.right()) {
        const double w = c.r.width() * c.any(0.05, 0.11);
        const double h = c.r.height() * c.any(0.12, 0.32);
        const QRectF tower(x, c.horizon - h, w, h + 1);
        c.p.setBrush(body.darker(100 + int(c.rng.bounded(30))));
        c.p.drawRect(tower);
        c.p.setBrush(night ? QColor(255, 214, 120) : QColor(255, 255, 255, 70));
        const double cell = std::max(2.0, w / 6);
        for (double wy = tower.top() + cell; wy < tower.bottom() - cell; wy += cell * 1.7)
            for (double wx = tower.left() + cell * 0.7; wx < tower.right() - cell; wx += cell * 1.6)
                if (c.rng.bounded(night ? 2 : 3) == 0)
                    c.p.drawRect(QRectF(wx, wy, cell * 0.7, cell * 0.8));
        x += w + c.r.width() * 0.006;
    }
}

void drawGround(Canvas &c, const Scene &scene)
{
    QColor grass = mix(QColor(104, 160, 84), c.light.tint(1), 0.2);
    if (scene.at(Scene::Field))
        grass = QColor(196, 170, 90);
    if (scene.at(Scene::City) && !scene.at(Scene::Field))
        grass = QColor(120, 120, 124);
    if (scene.weather == Scene::Weather::Snow || scene.marked(Scene::SnowGround))
        grass = QColor(236, 240, 246);
    const QRectF land(c.r.left(), c.horizon, c.r.width(), c.r.bottom() - c.horizon);
    QLinearGradient g(land.topLeft(), land.bottomLeft());
    g.setColorAt(0, c.light.lit(grass.lighter(110)));
    g.setColorAt(1, c.light.lit(grass.darker(125)));
    c.p.fillRect(land, g);
    if (scene.at(Scene::Field) && grass != QColor(236, 240, 246)) {
        // Furrows running to the horizon.
        c.p.setPen(QPen(c.light.lit(grass.darker(140)), std::max(1.0, c.unit * 0.003)));
        for (int i = -8; i <= 8; ++i)
            c.p.drawLine(QPointF(c.x(0.5) + i * c.x(0.01), c.horizon),
                QPointF(c.x(0.5) + i * c.x(0.16), c.r.bottom()));
        c.p.setPen(Qt::NoPen);
    }
}

// Water from the horizon down (the sea) or a band across the middle ground (a lake or river).
QRectF drawWater(Canvas &c, bool sea)
{
    const QRectF band = sea ? QRectF(c.r.left(), c.horizon, c.r.width(), c.r.bottom() - c.horizon)
                            : QRectF(c.r.left(), c.horizon + c.y(0.06), c.r.width(), c.y(0.12));
    const QColor water = mix(QColor(48, 112, 170), c.light.tint(1), 0.15);
    QLinearGradient g(band.topLeft(), band.bottomLeft());
    g.setColorAt(0, c.light.lit(water.lighter(125)));
    g.setColorAt(1, c.light.lit(water.darker(140)));
    c.p.fillRect(band, g);
    // Glints: the moon's or the sun's path on the water, and small waves.
    const bool night = c.light.scene.time == Scene::Time::Night;
    c.p.setPen(
        QPen(night ? QColor(255, 246, 210, 130) : QColor(255, 255, 255, 140), std::max(1.0, c.unit / 300)));
    for (int i = 0; i < (sea ? 30 : 12); ++i) {
        const double y = band.top() + band.height() * c.rng.bounded(1.0);
        const double x = c.r.width() * c.rng.bounded(1.0);
        const double half = c.r.width() * c.any(0.01, 0.04) * (0.5 + (y - band.top()) / band.height());
        c.p.drawLine(QPointF(x - half, y), QPointF(x + half, y));
    }
    c.p.setPen(Qt::NoPen);
    return band;
}

void drawTree(Canvas &c, QPointF foot, double height)
{
    const QColor trunk = c.light.lit(QColor(104, 72, 46));
    const QColor leaves = c.light.lit(mix(QColor(58, 130, 66), c.light.tint(2), 0.2));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(trunk);
    c.p.drawRect(QRectF(foot.x() - height * 0.04, foot.y() - height * 0.45, height * 0.08, height * 0.45));
    const bool snow = c.light.scene.weather == Scene::Weather::Snow;
    for (int k = 0; k < 4; ++k) {
        const QPointF at(foot.x() + (k - 1.5) * height * 0.12, foot.y() - height * (0.55 + (k % 2) * 0.18));
        c.p.setBrush(k % 2 ? leaves : leaves.darker(115));
        c.p.drawEllipse(at, height * 0.22, height * 0.2);
    }
    c.p.setBrush(leaves.lighter(110));
    c.p.drawEllipse(QPointF(foot.x(), foot.y() - height * 0.82), height * 0.2, height * 0.18);
    if (snow) {
        c.p.setBrush(QColor(245, 248, 252, 220));
        c.p.drawEllipse(QPointF(foot.x(), foot.y() - height * 0.93), height * 0.16, height * 0.06);
    }
}

void drawForest(Canvas &c)
{
    for (int i = 0; i < 12; ++i) {
        const double h = c.y(c.any(0.18, 0.3));
        drawTree(c, QPointF(c.x((i + c.any(0.0, 0.6)) / 12.0), c.horizon + c.y(0.02)), h);
    }
}

void drawHouse(Canvas &c, QPointF foot, double width)
{
    const double height = width * 0.7;
    const QRectF body(foot.x() - width / 2, foot.y() - height, width, height);
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.light.lit(mix(QColor(226, 204, 170), c.light.tint(0), 0.2)));
    c.p.drawRect(body);
    QPolygonF roof;
    roof << QPointF(body.left() - width * 0.1, body.top())
         << QPointF(body.center().x(), body.top() - height * 0.6)
         << QPointF(body.right() + width * 0.1, body.top());
    c.p.setBrush(c.light.lit(mix(QColor(150, 60, 50), c.light.tint(3), 0.25)));
    c.p.drawPolygon(roof);
    const bool lit = c.light.scene.time == Scene::Time::Night || c.light.scene.time == Scene::Time::Dusk;
    c.p.setBrush(lit ? QColor(255, 206, 110) : c.light.lit(QColor(120, 150, 180)));
    c.p.drawRect(QRectF(body.left() + width * 0.14, body.top() + height * 0.25, width * 0.22, height * 0.25));
    c.p.setBrush(c.light.lit(QColor(100, 70, 50)));
    c.p.drawRect(
        QRectF(body.right() - width * 0.36, body.bottom() - height * 0.55, width * 0.2, height * 0.55));
}

void drawVillage(Canvas &c, int houses)
{
    // A lone house stands to the right, clear of a figure; a village spreads across.
    for (int i = 0; i < houses; ++i) {
        const double at = houses == 1 ? 0.72 : 0.14 + i * 0.3;
        drawHouse(c, QPointF(c.x(at + c.any(-0.03, 0.03)), c.horizon + c.y(0.05) + c.rng.bounded(c.y(0.03))),
            c.unit * c.any(0.12, 0.17));
    }
}

void drawRoad(Canvas &c)
{
    const QColor surface
        = c.light.lit(c.light.scene.at(Scene::City) ? QColor(70, 72, 78) : QColor(170, 146, 110));
    QPolygonF road;
    road << QPointF(c.x(0.47), c.horizon) << QPointF(c.x(0.53), c.horizon) << QPointF(c.x(0.8), c.r.bottom())
         << QPointF(c.x(0.2), c.r.bottom());
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(surface);
    c.p.drawPolygon(road);
    if (c.light.scene.at(Scene::City)) {
        c.p.setPen(QPen(QColor(240, 236, 220, 200), std::max(1.0, c.unit * 0.006), Qt::DashLine));
        c.p.drawLine(QPointF(c.x(0.5), c.horizon), QPointF(c.x(0.5), c.r.bottom()));
        c.p.setPen(Qt::NoPen);
    }
}

void drawFlowers(Canvas &c)
{
    const QColor petal = mix(QColor(255, 120, 160), c.light.tint(3), 0.35);
    const double unit = c.unit * 0.016;
    c.p.setPen(Qt::NoPen);
    for (int i = 0; i < 30; ++i) {
        // In the grass between the horizon and the stage, above the subtitles.
        const QPointF at(c.r.width() * c.rng.bounded(1.0), c.any(c.horizon + c.y(0.08), c.stage + c.y(0.02)));
        c.p.setBrush(c.light.lit(i % 3 ? petal : petal.lighter(140)));
        for (int k = 0; k < 5; ++k) {
            const double a = k * 2 * M_PI / 5;
            c.p.drawEllipse(at + QPointF(std::cos(a), std::sin(a)) * unit, unit * 0.8, unit * 0.8);
        }
        c.p.setBrush(c.light.lit(QColor(255, 220, 80)));
        c.p.drawEllipse(at, unit * 0.55, unit * 0.55);
    }
}

void drawBoat(Canvas &c, QPointF at, double length)
{
    c.p.setPen(Qt::NoPen);
    QPainterPath hull(at + QPointF(-length / 2, 0));
    hull.lineTo(at + QPointF(length / 2, 0));
    hull.quadTo(at + QPointF(length * 0.4, length * 0.16), at + QPointF(length * 0.25, length * 0.17));
    hull.lineTo(at + QPointF(-length * 0.3, length * 0.17));
    hull.quadTo(at + QPointF(-length * 0.45, length * 0.14), at + QPointF(-length / 2, 0));
    c.p.setBrush(c.light.lit(QColor(120, 74, 44)));
    c.p.drawPath(hull);
    c.p.setBrush(c.light.lit(QColor(90, 60, 40)));
    c.p.drawRect(QRectF(at.x() - length * 0.01, at.y() - length * 0.62, length * 0.02, length * 0.62));
    QPolygonF sail;
    sail << QPointF(at.x() + length * 0.02, at.y() - length * 0.6)
         << QPointF(at.x() + length * 0.34, at.y() - length * 0.08)
         << QPointF(at.x() + length * 0.02, at.y() - length * 0.08);
    c.p.setBrush(c.light.lit(mix(QColor(244, 236, 216), c.light.tint(0), 0.2)));
    c.p.drawPolygon(sail);
    // Its reflection.
    c.p.setBrush(withAlpha(c.light.lit(QColor(40, 40, 50)), 70));
    c.p.drawEllipse(QRectF(at.x() - length * 0.4, at.y() + length * 0.17, length * 0.8, length * 0.06));
}

void drawStreetLamp(Canvas &c, QPointF foot, double height)
{
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.light.lit(QColor(50, 54, 60)));
    c.p.drawRect(QRectF(foot.x() - height * 0.015, foot.y() - height, height * 0.03, height));
    const QPointF bulb(foot.x(), foot.y() - height);
    const bool dark = c.light.scene.time == Scene::Time::Night || c.light.scene.time == Scene::Time::Dusk
        || c.light.scene.weather == Scene::Weather::Rain;
    if (dark) {
        // A small soft glow: a lamp, not a moon.
        QRadialGradient glow(bulb, height * 0.16);
        glow.setColorAt(0, QColor(255, 220, 140, 120));
        glow.setColorAt(0.5, QColor(255, 220, 140, 40));
        glow.setColorAt(1, QColor(255, 220, 140, 0));
        c.p.setBrush(glow);
        c.p.drawEllipse(bulb, height * 0.16, height * 0.16);
    }
    c.p.setBrush(dark ? QColor(255, 236, 170) : c.light.lit(QColor(220, 220, 210)));
    c.p.drawEllipse(bulb, height * 0.05, height * 0.05);
}

// --- things from the pictograph set --------------------------------------------------------------

// A pictograph drawn into `box`, lit like the scene; mirrored when `flip`.
void drawGlyph(Canvas &c, const QString &glyph, const QRectF &box, bool flip = false)
{
    const QSize size = box.size().toSize();
    if (size.isEmpty())
        return;
    QSvgRenderer svg(QStringLiteral(":/things/%1.svg").arg(glyph));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p);
    }
    c.light.apply(image);
    c.p.drawImage(box.topLeft(), flip ? image.mirrored(true, false) : image);
    c.things << box;
}

// --- people ----------------------------------------------------------------------------------
void drawFace(QPainter &p, QPointF face, double head, const QColor &skin, bool fine)
{
    p.setPen(Qt::NoPen);
    const QColor hair(46, 32, 26);
    if (fine) {
        // Modelled: light from the upper left, a shadowed jaw, ears.
        p.setBrush(skin.darker(108));
        p.drawEllipse(face + QPointF(-head * 0.86, head * 0.1), head * 0.14, head * 0.2);
        p.drawEllipse(face + QPointF(head * 0.86, head * 0.1), head * 0.14, head * 0.2);
        QRadialGradient shade(face + QPointF(-head * 0.3, -head * 0.35), head * 1.5);
        shade.setColorAt(0, skin.lighter(112));
        shade.setColorAt(0.6, skin);
        shade.setColorAt(1, skin.darker(125));
        p.setBrush(shade);
    } else {
        p.setBrush(skin);
    }
    p.drawEllipse(face, head * 0.85, head);
    // Hair: a cap over the forehead.
    p.setBrush(hair);
    p.drawChord(QRectF(face.x() - head * 0.95, face.y() - head * 1.12, head * 1.9, head * 1.5), 0, 180 * 16);
    if (fine) {
        p.setPen(QPen(hair.lighter(170), head * 0.04, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        for (int k = 0; k < 5; ++k)
            p.drawArc(
                QRectF(face.x() - head * (0.8 - k * 0.1), face.y() - head * 1.0, head * 1.2, head * 1.1),
                (100 + k * 8) * 16, 40 * 16);
        p.setPen(Qt::NoPen);
    }
    const double eyeY = face.y() + head * 0.12;
    const double eyeDx = head * 0.34;
    for (int side : {-1, 1}) {
        const QPointF eye(face.x() + side * eyeDx, eyeY);
        if (fine) {
            p.setBrush(QColor(250, 248, 244));
            p.drawEllipse(eye, head * 0.16, head * 0.11);
            p.setBrush(QColor(92, 60, 36));
            p.drawEllipse(eye, head * 0.09, head * 0.1);
            p.setBrush(QColor(20, 14, 12));
            p.drawEllipse(eye, head * 0.05, head * 0.055);
            p.setBrush(Qt::white);
            p.drawEllipse(eye + QPointF(head * 0.035, -head * 0.04), head * 0.03, head * 0.03);
            p.setPen(QPen(QColor(30, 22, 18), head * 0.035, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(eye.x() - head * 0.17, eye.y() - head * 0.12, head * 0.34, head * 0.22), 20 * 16,
                140 * 16);
            p.setPen(Qt::NoPen);
        } else {
            p.setBrush(QColor(30, 24, 20));
            p.drawEllipse(eye, head * 0.09, head * 0.11);
        }
        p.setPen(QPen(hair, head * (fine ? 0.055 : 0.06), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(eye + QPointF(-head * 0.15 * side, -head * 0.24),
            eye + QPointF(head * 0.14 * side, -head * 0.28));
        p.setPen(Qt::NoPen);
    }
    if (fine) {
        // A nose in shadow, warm cheeks, two-toned lips.
        p.setPen(QPen(skin.darker(135), head * 0.04, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(face.x() + head * 0.02, eyeY + head * 0.08),
            QPointF(face.x() + head * 0.07, eyeY + head * 0.32));
        p.drawLine(QPointF(face.x() + head * 0.07, eyeY + head * 0.32),
            QPointF(face.x() - head * 0.04, eyeY + head * 0.35));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(240, 120, 120, 80));
        p.drawEllipse(QPointF(face.x() - head * 0.48, eyeY + head * 0.36), head * 0.17, head * 0.1);
        p.drawEllipse(QPointF(face.x() + head * 0.48, eyeY + head * 0.36), head * 0.17, head * 0.1);
        QPainterPath lips(QPointF(face.x() - head * 0.22, eyeY + head * 0.5));
        lips.quadTo(
            QPointF(face.x(), eyeY + head * 0.72), QPointF(face.x() + head * 0.22, eyeY + head * 0.5));
        lips.quadTo(
            QPointF(face.x(), eyeY + head * 0.56), QPointF(face.x() - head * 0.22, eyeY + head * 0.5));
        p.setBrush(QColor(196, 84, 84));
        p.drawPath(lips);
    } else {
        p.setPen(QPen(QColor(160, 70, 66), head * 0.06, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(
            QRectF(face.x() - head * 0.22, eyeY + head * 0.26, head * 0.44, head * 0.3), 200 * 16, 140 * 16);
        p.setPen(Qt::NoPen);
    }
}

// A standing figure, its feet at `foot`.
void drawFigure(Canvas &c, QPointF foot, double height, const QColor &coat, bool fine)
{
    const double head = height * 0.11;
    const QPointF face(foot.x(), foot.y() - height + head);
    c.p.setPen(Qt::NoPen);
    // Legs, then a coat widening to the hem, with arms.
    c.p.setBrush(c.light.lit(QColor(60, 56, 64)));
    c.p.drawRect(QRectF(foot.x() - head * 0.8, foot.y() - height * 0.28, head * 0.6, height * 0.28));
    c.p.drawRect(QRectF(foot.x() + head * 0.2, foot.y() - height * 0.28, head * 0.6, height * 0.28));
    QPainterPath body;
    body.moveTo(foot.x() - head * 0.9, face.y() + head * 1.1);
    body.lineTo(foot.x() + head * 0.9, face.y() + head * 1.1);
    body.lineTo(foot.x() + head * 1.7, foot.y() - height * 0.24);
    body.lineTo(foot.x() - head * 1.7, foot.y() - height * 0.24);
    body.closeSubpath();
    c.p.setBrush(c.light.lit(coat));
    c.p.drawPath(body);
    c.p.setBrush(c.light.lit(coat.darker(125)));
    c.p.drawRoundedRect(QRectF(foot.x() - head * 1.75, face.y() + head * 1.4, head * 0.55, height * 0.36),
        head * 0.27, head * 0.27);
    c.p.drawRoundedRect(QRectF(foot.x() + head * 1.2, face.y() + head * 1.4, head * 0.55, height * 0.36),
        head * 0.27, head * 0.27);
    const QColor skin = c.light.skin(QColor(246, 212, 184));
    c.p.setBrush(skin.darker(110));
    c.p.drawRect(QRectF(foot.x() - head * 0.3, face.y() + head * 0.7, head * 0.6, head * 0.6));
    drawFace(c.p, face, head, skin, fine);
    c.faces << QRectF(face.x() - head * 1.05, face.y() - head * 1.2, head * 2.1, head * 2.35);
}

// --- composition -----------------------------------------------------------------------------
//
// Things stand on one line in front (the stage), each at its own size against a grown-up's
// height; the first one the text names stands on a third line, the others beside it without
// overlapping. The stage lies above the band the subtitles take in either frame shape, also
// when the video's glide shows the lower part of the picture. Between shots the framing
// changes: the side of the main subject, the size of the figures and the horizon.

struct Item
{
    const Scene::Thing *thing = nullptr; // null for a figure
    int copies = 1;
    double height = 0;
    double width = 0;
    double x = 0; // left edge
    double held = 0; // room on the right for what a figure holds
};

// A thing's drawn height against a grown-up's: its own, but never so small that it cannot be
// made out (a cup, a squirrel).
double seen(const Scene::Thing &thing)
{
    return std::max(thing.scale, thing.where == Scene::Where::Table ? 0.3 : 0.2);
}

// How many of a thing to draw: up to five, a group of up to twelve small things.
int drawnCopies(const Scene::Thing &thing)
{
    return std::clamp(thing.count, 1, thing.scale < 0.12 ? 12 : 5);
}

// Lays `items` out on [left, right]: the first centred on `third`, the others beside it on the
// side with more room, all shrunk together if they do not fit. Returns the shrink factor.
double layOut(QList<Item> &items, double left, double right, double third)
{
    if (items.isEmpty())
        return 1;
    const double gap = (right - left) * 0.015;
    double total = 0;
    for (const Item &item : items)
        total += item.width + gap;
    const double shrink = std::min(1.0, (right - left) / std::max(total, 1.0));
    for (Item &item : items) {
        item.width *= shrink;
        item.height *= shrink;
    }
    items[0].x = std::clamp(third - items[0].width / 2, left, right - items[0].width);
    double low = items[0].x;
    double high = items[0].x + items[0].width;
    for (qsizetype i = 1; i < items.size(); ++i) {
        Item &item = items[i];
        const bool toRight = (right - high) >= (low - left);
        if (toRight) {
            item.x = high + gap;
            high = item.x + item.width;
        } else {
            item.x = low - gap - item.width;
            low = item.x;
        }
    }
    // Pushed past an edge: slide the row back in.
    const double shift = low < left ? left - low : (high > right ? right - high : 0);
    for (Item &item : items)
        item.x += shift;
    return shrink;
}

const QColor kCoats[] = {QColor(70, 60, 110), QColor(176, 70, 60), QColor(60, 110, 150), QColor(200, 160, 70),
    QColor(80, 130, 90)};

// An open umbrella, held over the head.
bool isUmbrella(const Scene::Thing &thing)
{
    return thing.glyph == QLatin1String("2602") || thing.glyph == QLatin1String("2614");
}

// What a figure holds: the first thing the text puts in a hand.
const Scene::Thing *heldThing(const Scene &scene)
{
    for (const Scene::Thing &thing : scene.things) {
        if (thing.where == Scene::Where::Hand && !thing.glyph.isEmpty())
            return &thing;
    }
    return nullptr;
}

void drawHeld(Canvas &c, const Scene::Thing &thing, QPointF foot, double height)
{
    const double head = height * 0.11;
    const double side = height * thing.scale / 0.9;
    const QPointF hand(foot.x() + head * 1.5, foot.y() - height * 0.5);
    if (isUmbrella(thing)) {
        // An open umbrella over the head, its handle beside the face, never across it.
        const double top = foot.y() - height - side * 0.5;
        drawGlyph(c, thing.glyph, QRectF(foot.x() + head * 1.7 - side * 0.5, top, side, side));
        return;
    }
    // Held out at the side, clear of the face.
    const double held = std::min(side, height * 0.5);
    drawGlyph(c, thing.glyph,
        QRectF(std::max(hand.x() - held * 0.3, foot.x() + head * 1.0), hand.y() - held * 0.7, held, held));
}

// The stage's things: figures, then each thing that stands on the ground (outdoors also what
// would stand on a table or hang on a wall, and what a hand holds when nobody is there).
QList<Item> stageItems(const Canvas &c, const Scene &scene, bool indoor)
{
    QList<Item> items;
    bool figuresPlaced = false;
    const bool holder = scene.figures();
    for (const Scene::Thing &thing : scene.things) {
        if (thing.subject & (Scene::Person | Scene::People)) {
            if (figuresPlaced)
                continue;
            figuresPlaced = true;
            const Scene::Thing *held = heldThing(scene);
            const bool umbrella = held && isUmbrella(*held);
            for (int i = 0; i < scene.figureCount(); ++i) {
                const double h = c.figure * (1.0 - (i % 2) * 0.08 - (i % 3 == 2 ? 0.14 : 0.0));
                const double room = i == 0 && held ? h * held->scale / 0.9 * (umbrella ? 0.2 : 0.6) : 0;
                items << Item{nullptr, 1, h, h * 0.38 + room, 0, room};
            }
            continue;
        }
        if (thing.glyph.isEmpty())
            continue;
        bool onStage = thing.where == Scene::Where::Ground;
        if (!indoor)
            onStage = onStage || thing.where == Scene::Where::Table || thing.where == Scene::Where::Wall;
        if (thing.where == Scene::Where::Hand && !holder)
            onStage = true;
        if (indoor && scene.marked(Scene::OnSill) && thing.where == Scene::Where::Ground && thing.scale < 0.5)
            onStage = false; // sits on the windowsill
        if (thing.glyph == QLatin1String("1f525") && indoor)
            onStage = false; // burns in the fireplace
        if (!onStage)
            continue;
        const int copies = drawnCopies(thing);
        const double side = c.figure * seen(thing) / 0.9;
        const int perRow = copies > 5 ? (copies + 1) / 2 : copies;
        items << Item{&thing, copies, side, side * (0.3 + 0.78 * perRow)};
    }
    return items;
}

void drawItems(Canvas &c, const Scene &scene, const QList<Item> &items, bool fine)
{
    int figure = 0;
    const Scene::Thing *held = heldThing(scene);
    for (const Item &item : items) {
        if (!item.thing) {
            const QPointF foot(item.x + (item.width - item.held) / 2, c.stage - figure % 2 * c.unit * 0.01);
            drawFigure(c, foot, item.height, kCoats[(figure + int(c.seed % 5)) % 5], fine);
            if (figure == 0 && held)
                drawHeld(c, *held, foot, item.height);
            ++figure;
            continue;
        }
        // A group of small things stands in two rows; one of each faces the other way now
        // and then, so a herd is not a stamp.
        const int rows = item.copies > 5 ? 2 : 1;
        const int perRow = (item.copies + rows - 1) / rows;
        const double side = item.height;
        for (int k = 0; k < item.copies; ++k) {
            // The back row first, a little higher and smaller, half a place along.
            const bool back = rows == 2 && k / perRow == 0;
            const double s = side * (back ? 0.85 : 1.0);
            const double left = item.x + side * 0.15 + (k % perRow) * side * 0.78 + (back ? side * 0.39 : 0);
            const double bottom = c.stage - (back ? side * 0.3 : 0);
            drawGlyph(c, item.thing->glyph, QRectF(left, bottom - s, s, s), (k + int(c.seed)) % 3 == 1);
        }
    }
}

// Calls fn(thing, index) for each pictograph of the scene that stands `where`, in the text's order.
template <typename Fn> void eachThingAt(const Scene &scene, Scene::Where where, Fn fn)
{
    int index = 0;
    for (const Scene::Thing &thing : scene.things) {
        if (!thing.glyph.isEmpty() && thing.where == where)
            fn(thing, index++);
    }
}

// Things in the air: spread over the sky on the main subject's side, clear of the sun and moon.
void drawSkyThings(Canvas &c, const Scene &scene, const QRectF &sky)
{
    eachThingAt(scene, Scene::Where::Sky, [&](const Scene::Thing &thing, int index) {
        const int copies = drawnCopies(thing);
        const double side = std::min(c.figure * thing.scale / 0.9 * 1.4, sky.height() * 0.4);
        for (int k = 0; k < copies; ++k) {
            const double fx = c.mirrored ? 0.55 - index * 0.14 - k * 0.08 : 0.1 + index * 0.14 + k * 0.08;
            const QRectF box(sky.left() + sky.width() * std::clamp(fx, 0.02, 0.8),
                sky.top() + sky.height() * (0.18 + (k % 2) * 0.14 + index * 0.08), side, side);
            drawGlyph(c, thing.glyph, box, k % 2 == 1);
        }
    });
}

// Buildings and the like, at the horizon behind the stage, away from the main subject.
// The widest stretch of the picture's width that the stage's things leave free: [left, right].
std::pair<double, double> freeStretch(const Canvas &c, const QList<Item> &items)
{
    QList<std::pair<double, double>> taken;
    for (const Item &item : items)
        taken.append({item.x, item.x + item.width});
    std::sort(taken.begin(), taken.end());
    std::pair<double, double> best{0, 0};
    double from = c.r.left();
    for (const auto &[left, right] : taken) {
        if (left - from > best.second - best.first)
            best = {from, left};
        from = std::max(from, right);
    }
    if (c.r.right() - from > best.second - best.first)
        best = {from, c.r.right()};
    return best;
}

// Buildings and the like, at the horizon behind the stage, in the widest stretch its things
// leave free (they may overlap the stage's edges when it is full).
void drawBackThings(Canvas &c, const Scene &scene, const QList<Item> &items)
{
    const auto [from, to] = freeStretch(c, items);
    double width = 0;
    eachThingAt(scene, Scene::Where::Back, [&](const Scene::Thing &thing, int) {
        width += std::min(c.figure * thing.scale * 0.55, c.r.width() * 0.3) * std::min(drawnCopies(thing), 3);
    });
    double x = std::max(c.r.left(), (from + to) / 2 - width / 2);
    eachThingAt(scene, Scene::Where::Back, [&](const Scene::Thing &thing, int) {
        const double side = std::min(c.figure * thing.scale * 0.55, c.r.width() * 0.3);
        for (int k = 0; k < std::min(drawnCopies(thing), 3); ++k) {
            drawGlyph(c, thing.glyph, QRectF(x, c.horizon + c.y(0.04) - side, side, side));
            x += side + c.x(0.01);
        }
    });
}

// Things in the water band: swimming, floating or sailing.
void drawWaterThings(Canvas &c, const Scene &scene, const QRectF &water)
{
    eachThingAt(scene, Scene::Where::Water, [&](const Scene::Thing &thing, int index) {
        const int copies = drawnCopies(thing);
        const double side = std::min(c.figure * thing.scale / 0.9 * 0.6, water.height() * 0.9);
        for (int k = 0; k < copies; ++k) {
            const double fx = (c.mirrored ? 0.12 : 0.5) + index * 0.12 + k * 0.07;
            const QRectF box(c.x(std::min(fx, 0.9)),
                water.top() + water.height() * 0.55 - side * 0.6 + (k % 2) * side * 0.2, side, side);
            drawGlyph(c, thing.glyph, box, k % 2 == 1);
        }
    });
}

bool hasWhere(const Scene &scene, Scene::Where where)
{
    return std::any_of(scene.things.cbegin(), scene.things.cend(),
        [&](const Scene::Thing &thing) { return !thing.glyph.isEmpty() && thing.where == where; });
}

void drawFireplace(Canvas &c, const QRectF &place, bool fire)
{
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.light.lit(QColor(150, 84, 64)));
    c.p.drawRect(place);
    c.p.setBrush(c.light.lit(QColor(120, 100, 90)));
    c.p.drawRect(QRectF(place.left() - place.width() * 0.06, place.top() - place.height() * 0.1,
        place.width() * 1.12, place.height() * 0.12));
    const QRectF hearth
        = place.adjusted(place.width() * 0.18, place.height() * 0.3, -place.width() * 0.18, 0);
    c.p.setBrush(QColor(30, 20, 18));
    QPainterPath arch;
    arch.addRoundedRect(hearth, hearth.width() * 0.3, hearth.width() * 0.3);
    c.p.drawPath(arch);
    if (fire) {
        QRadialGradient glow(hearth.center(), place.width() * 0.9);
        glow.setColorAt(0, QColor(255, 170, 80, 120));
        glow.setColorAt(1, QColor(255, 170, 80, 0));
        c.p.setBrush(glow);
        c.p.drawEllipse(hearth.center(), place.width() * 0.9, place.width() * 0.9);
        const double side = hearth.height() * 0.85;
        drawGlyph(c, QStringLiteral("1f525"),
            QRectF(hearth.center().x() - side / 2, hearth.bottom() - side, side, side));
    }
}

// The window shows the sky of the hour and its weather; an animal may sit on its sill.
void drawWindow(Canvas &c, const Scene &scene, const QRectF &window, const QColor &frame)
{
    c.p.setBrush(frame);
    c.p.drawRect(window.adjusted(-c.unit * 0.015, -c.unit * 0.015, c.unit * 0.015, c.unit * 0.015));
    c.p.save();
    c.p.setClipRect(window);
    drawSky(c, window, scene);
    drawLights(c, window, scene, window.bottom());
    drawClouds(c, window, scene);
    if (scene.has(Scene::Bird))
        drawBirds(c, window, 3, false);
    drawSkyThings(c, scene, window);
    if (scene.weather == Scene::Weather::Rain || scene.weather == Scene::Weather::Snow) {
        const bool rain = scene.weather == Scene::Weather::Rain;
        c.p.setPen(QPen(QColor(210, 225, 255, 150), std::max(1.0, c.unit / 500)));
        c.p.setBrush(QColor(255, 255, 255, 220));
        for (int i = 0; i < 40; ++i) {
            const QPointF top(window.left() + window.width() * c.rng.bounded(1.0),
                window.top() + window.height() * c.rng.bounded(1.0));
            if (rain)
                c.p.drawLine(top, top + QPointF(-c.unit * 0.008, c.unit * 0.03));
            else
                c.p.drawEllipse(top, c.unit * 0.005, c.unit * 0.005);
        }
        c.p.setPen(Qt::NoPen);
    } else if (scene.weather == Scene::Weather::Fog) {
        c.p.fillRect(window, QColor(230, 232, 236, 150));
    }
    c.p.restore();
    c.p.setBrush(frame);
    c.p.drawRect(QRectF(window.center().x() - c.unit * 0.006, window.top(), c.unit * 0.012, window.height()));
    c.p.drawRect(QRectF(window.left(), window.center().y() - c.unit * 0.006, window.width(), c.unit * 0.012));
    // The sill, and an animal sitting on it.
    c.p.drawRect(QRectF(window.left() - c.unit * 0.03, window.bottom() + c.unit * 0.01,
        window.width() + c.unit * 0.06, c.unit * 0.025));
    if (scene.marked(Scene::OnSill)) {
        for (const Scene::Thing &thing : scene.things) {
            if (thing.where == Scene::Where::Ground && thing.scale < 0.5 && !thing.glyph.isEmpty()) {
                const double s = c.figure * seen(thing) / 0.9;
                drawGlyph(c, thing.glyph,
                    QRectF(window.center().x() - s / 2, window.bottom() + c.unit * 0.012 - s, s, s));
                break;
            }
        }
    }
}

// --- indoors ---------------------------------------------------------------------------------

void drawRoom(Canvas &c, const Scene &scene, bool fine)
{
    const QColor wall = mix(QColor(226, 212, 186), c.light.tint(0), 0.25);
    const QColor floor = QColor(150, 108, 72);
    const bool dark = scene.time == Scene::Time::Night || scene.time == Scene::Time::Dusk;
    // A lamp lights the room at night; the window lights it by day.
    auto room = [&](const QColor &col) { return dark ? mix(col, QColor(40, 34, 48), 0.45) : col; };
    c.p.fillRect(QRectF(c.r.left(), c.r.top(), c.r.width(), c.horizon), room(wall));
    QLinearGradient boards(QPointF(0, c.horizon), QPointF(0, c.r.bottom()));
    boards.setColorAt(0, room(floor.darker(115)));
    boards.setColorAt(1, room(floor));
    c.p.fillRect(QRectF(c.r.left(), c.horizon, c.r.width(), c.r.bottom() - c.horizon), boards);
    c.p.setPen(QPen(room(floor.darker(140)), std::max(1.0, c.unit * 0.003)));
    for (int i = 1; i < 6; ++i) {
        const double y = c.horizon + (c.r.bottom() - c.horizon) * i / 6.0;
        c.p.drawLine(QPointF(c.r.left(), y), QPointF(c.r.right(), y));
    }
    c.p.setPen(Qt::NoPen);
    // A fire burns in a fireplace: between the table and the window, or in a narrow picture in
    // the window's place.
    const bool fire = scene.has(Scene::Fireplace)
        || std::any_of(scene.things.cbegin(), scene.things.cend(),
            [](const Scene::Thing &t) { return t.glyph == QLatin1String("1f525"); });
    const bool fireInstead = fire && c.r.width() < c.r.height();
    // The window (on the side away from the table) shows the sky of the hour and its weather.
    const double side = c.mirrored ? 0.08 : 0.6;
    const QRectF window(c.x(side), c.y(0.12), c.x(0.32), c.horizon - c.y(0.26));
    if (!fireInstead)
        drawWindow(c, scene, window, room(QColor(120, 90, 60)));
    // A table against the wall with a lamp; whatever the text puts on a table stands on it.
    // In a narrow picture a narrower table, so people still find room on the floor.
    const double tableWidth = fireInstead ? 0.27 : 0.33;
    const double tableLeft = c.mirrored ? 0.95 - tableWidth : 0.05;
    const QRectF table(c.x(tableLeft), c.horizon + c.y(0.03), c.x(tableWidth), c.y(0.035));
    const bool lampOn = dark || scene.has(Scene::Lamp);
    const QPointF lamp(table.left() + table.width() * 0.12, table.top());
    const QPointF bulb = lamp - QPointF(0, c.unit * 0.125);
    if (lampOn) {
        // A small soft glow on the wall behind the shade: light in the room, not a second sun.
        QRadialGradient glow(bulb, c.unit * 0.14);
        glow.setColorAt(0, QColor(255, 214, 150, 80));
        glow.setColorAt(0.5, QColor(255, 214, 150, 28));
        glow.setColorAt(1, QColor(255, 214, 150, 0));
        c.p.setBrush(glow);
        c.p.drawEllipse(bulb, c.unit * 0.14, c.unit * 0.14);
    }
    c.p.setBrush(room(QColor(120, 80, 50)));
    c.p.drawRect(table);
    c.p.drawRect(QRectF(table.left() + table.width() * 0.05, table.bottom(), table.width() * 0.05, c.y(0.2)));
    c.p.drawRect(QRectF(table.right() - table.width() * 0.1, table.bottom(), table.width() * 0.05, c.y(0.2)));
    c.p.setBrush(QColor(90, 80, 70));
    c.p.drawRect(QRectF(lamp.x() - c.unit * 0.006, lamp.y() - c.unit * 0.1, c.unit * 0.012, c.unit * 0.1));
    QPolygonF shade;
    shade << lamp + QPointF(-c.unit * 0.05, -c.unit * 0.09) << lamp + QPointF(c.unit * 0.05, -c.unit * 0.09)
          << lamp + QPointF(c.unit * 0.03, -c.unit * 0.16) << lamp + QPointF(-c.unit * 0.03, -c.unit * 0.16);
    c.p.setBrush(lampOn ? QColor(255, 226, 170) : QColor(230, 214, 180));
    c.p.drawPolygon(shade);
    double onTable = table.left() + table.width() * 0.26;
    if (scene.has(Scene::Flower)) {
        const QPointF vase(onTable + c.unit * 0.03, table.top());
        c.p.setBrush(QColor(70, 110, 150));
        c.p.drawRoundedRect(
            QRectF(vase.x() - c.unit * 0.025, vase.y() - c.unit * 0.08, c.unit * 0.05, c.unit * 0.08),
            c.unit * 0.01, c.unit * 0.01);
        for (int k = 0; k < 4; ++k) {
            c.p.setBrush(mix(QColor(255, 120, 160), c.light.tint(3), 0.3).lighter(100 + k * 12));
            c.p.drawEllipse(vase + QPointF((k - 1.5) * c.unit * 0.025, -c.unit * (0.11 + (k % 2) * 0.02)),
                c.unit * 0.022, c.unit * 0.022);
        }
        onTable += c.unit * 0.08;
    }
    // Things on the table, at their own size; candles stand on a cake.
    QRectF cake;
    const double tableRight = table.right() - table.width() * 0.02;
    for (const Scene::Thing &thing : scene.things) {
        if (thing.glyph.isEmpty() || thing.where != Scene::Where::Table
            || thing.glyph == QLatin1String("1f56f"))
            continue;
        const double s = c.figure * seen(thing) / 0.9;
        for (int k = 0; k < std::min(drawnCopies(thing), 4); ++k) {
            if (onTable + s > tableRight)
                break;
            const QRectF box(onTable, table.top() + s * 0.06 - s, s, s);
            drawGlyph(c, thing.glyph, box);
            if (thing.glyph == QLatin1String("1f382") || thing.glyph == QLatin1String("1f370"))
                cake = box;
            onTable += s * 0.95;
        }
    }
    for (const Scene::Thing &thing : scene.things) {
        if (thing.glyph != QLatin1String("1f56f"))
            continue;
        const int copies = drawnCopies(thing);
        if (cake.isValid()) {
            // Small candles in a row along the cake's top.
            const double s = cake.width() * std::min(0.35, 1.3 / copies);
            for (int k = 0; k < copies; ++k)
                drawGlyph(c, thing.glyph,
                    QRectF(cake.left() + cake.width() * 0.08
                            + k * (cake.width() * 0.84 - s) / std::max(1, copies - 1),
                        cake.top() + cake.height() * 0.22 - s, s, s));
        } else {
            const double s = c.figure * seen(thing) / 0.9;
            for (int k = 0; k < std::min(copies, 5) && onTable + s <= tableRight; ++k, onTable += s * 0.7)
                drawGlyph(c, thing.glyph, QRectF(onTable, table.top() - s * 0.94, s, s));
        }
    }
    // Things hung on the wall, over the table.
    double onWall = table.left() + table.width() * 0.3;
    eachThingAt(scene, Scene::Where::Wall, [&](const Scene::Thing &thing, int) {
        const double s = std::min(c.figure * thing.scale / 0.9, c.y(0.3));
        drawGlyph(c, thing.glyph, QRectF(onWall, c.y(0.18), s, s));
        onWall += s * 1.1;
    });
    // The figures stand clear of the fireplace, and of the table when something is on it.
    const bool laid = scene.has(Scene::Flower) || hasWhere(scene, Scene::Where::Table);
    double free0 = c.x(0.03);
    double free1 = c.r.right() - c.x(0.03);
    if (laid) {
        if (c.mirrored)
            free1 = table.left() - c.x(0.02);
        else
            free0 = table.right() + c.x(0.02);
    }
    if (fire) {
        // In a narrow picture in the far corner from the table, else between it and the window.
        const QRectF place = fireInstead
            ? QRectF(c.x(c.mirrored ? 0.03 : 0.75), c.horizon - c.y(0.15), c.x(0.22), c.y(0.15))
            : QRectF(c.x(c.mirrored ? 0.44 : 0.4), c.horizon - c.y(0.2), c.x(0.16), c.y(0.2));
        drawFireplace(c, place, true);
        // Stand on the wider side of it.
        if (place.left() - free0 > free1 - place.right())
            free1 = std::min(free1, place.left() - c.x(0.01));
        else
            free0 = std::max(free0, place.right() + c.x(0.01));
    }
    // The stage on the floor, in front of neither the table nor the fireplace.
    QList<Item> items = stageItems(c, scene, true);
    layOut(items, free0, free1, c.mirrored ? free0 + (free1 - free0) * 0.4 : free0 + (free1 - free0) * 0.6);
    drawItems(c, scene, items, fine);
}

// --- outdoors --------------------------------------------------------------------------------

// As many birds as the text counts, else a small flock; a V needs seven.
int flockSize(const Scene &scene)
{
    for (const Scene::Thing &thing : scene.things) {
        if (thing.subject == Scene::Bird && thing.counted)
            return std::clamp(thing.count, 1, 7);
    }
    return scene.marked(Scene::BirdsInV) ? 7 : 5;
}

void drawFog(Canvas &c)
{
    for (int i = 0; i < 4; ++i) {
        const double y = c.horizon - c.y(0.12) + i * c.y(0.09);
        QLinearGradient band(QPointF(0, y - c.y(0.1)), QPointF(0, y + c.y(0.1)));
        band.setColorAt(0, QColor(236, 238, 242, 0));
        band.setColorAt(0.5, QColor(236, 238, 242, 170));
        band.setColorAt(1, QColor(236, 238, 242, 0));
        c.p.fillRect(QRectF(c.r.left(), y - c.y(0.1), c.r.width(), c.y(0.2)), band);
    }
}

void drawOutdoors(Canvas &c, const Scene &scene, bool fine)
{
    const QRectF sky(c.r.left(), c.r.top(), c.r.width(), c.horizon + 1);
    drawSky(c, sky, scene);
    drawLights(c, sky, scene, c.horizon);
    if (scene.has(Scene::Rainbow) && scene.weather == Scene::Weather::Clear
        && scene.time != Scene::Time::Night)
        drawRainbow(c, c.horizon);
    drawClouds(c, sky, scene);
    if (scene.at(Scene::Mountain))
        drawMountains(c, !scene.at(Scene::Sea) && !scene.at(Scene::City));
    if (scene.at(Scene::City))
        drawSkyline(c);
    const bool sea = scene.at(Scene::Sea);
    if (sea)
        drawWater(c, true);
    else
        drawGround(c, scene);
    QRectF water;
    const bool needsWater = scene.has(Scene::Boat) || hasWhere(scene, Scene::Where::Water);
    if (sea) {
        water = QRectF(c.r.left(), c.horizon, c.r.width(), c.stage - c.y(0.08) - c.horizon);
        // A shore in the front to stand on.
        QPainterPath shore(QPointF(c.r.left(), c.stage - c.y(0.06)));
        shore.quadTo(QPointF(c.x(0.4), c.stage - c.y(0.09)), QPointF(c.x(0.62), c.stage - c.y(0.04)));
        shore.quadTo(QPointF(c.x(0.8), c.stage), QPointF(c.r.right(), c.stage - c.y(0.02)));
        shore.lineTo(c.r.bottomRight());
        shore.lineTo(c.r.bottomLeft());
        shore.closeSubpath();
        const bool snowy = scene.weather == Scene::Weather::Snow || scene.marked(Scene::SnowGround);
        c.p.setBrush(c.light.lit(snowy ? QColor(236, 240, 246) : QColor(214, 194, 150)));
        c.p.setPen(Qt::NoPen);
        c.p.drawPath(shore);
    } else if (scene.at(Scene::Lake) || needsWater) {
        water = drawWater(c, false);
    }
    // Fog lies over the land and the water; whatever the text names stands clear of it.
    if (scene.weather == Scene::Weather::Fog)
        drawFog(c);
    if (scene.at(Scene::Forest))
        drawForest(c);
    // The stage is laid out first, so what stands behind it can keep clear of it.
    QList<Item> items = stageItems(c, scene, false);
    const double margin = c.x(0.04);
    layOut(items, margin, c.r.right() - margin, c.x(c.mirrored ? 2.0 / 3 : 1.0 / 3));
    drawBackThings(c, scene, items);
    if (scene.at(Scene::Village) || scene.has(Scene::House)) {
        if (sea) {
            const double width = c.unit * 0.14;
            drawHouse(c, QPointF(c.x(c.mirrored ? 0.75 : 0.1), c.horizon + c.y(0.05)), width);
            drawHouse(c, QPointF(c.x(c.mirrored ? 0.9 : 0.25), c.horizon + c.y(0.04)), width * 0.85);
        } else {
            drawVillage(c, scene.at(Scene::Village) ? 3 : 1);
        }
    }
    if (scene.has(Scene::Road))
        drawRoad(c);
    if (scene.has(Scene::Tree)) {
        drawTree(c, QPointF(c.x(c.mirrored ? 0.9 : 0.08), c.horizon + c.y(0.1)), c.y(0.36));
        drawTree(c, QPointF(c.x(c.mirrored ? 0.1 : 0.9), c.horizon + c.y(0.07)), c.y(0.3));
    }
    if (scene.has(Scene::Boat)) {
        // Where the stage leaves room, so the figures do not hide it.
        const double length = c.unit * 0.24;
        const auto [from, to] = freeStretch(c, items);
        drawBoat(c,
            QPointF(std::clamp((from + to) / 2, c.x(0.15), c.x(0.85)),
                water.top() + water.height() * (sea ? 0.35 : 0.5)),
            length);
    }
    if (water.isValid())
        drawWaterThings(c, scene, water);
    if (scene.has(Scene::Bird))
        drawBirds(c, QRectF(c.r.left(), c.r.top(), c.r.width(), c.horizon), flockSize(scene),
            scene.marked(Scene::BirdsInV));
    drawSkyThings(c, scene, QRectF(c.r.left(), c.r.top(), c.r.width(), c.horizon));
    if (scene.has(Scene::Lamp))
        drawStreetLamp(c, QPointF(c.x(c.mirrored ? 0.12 : 0.86), c.stage), c.y(0.42));
    if (scene.has(Scene::Flower))
        drawFlowers(c);
    drawItems(c, scene, items, fine);
}

// Rain and snow fall in front of everything.
void drawWeather(Canvas &c, const Scene &scene)
{
    switch (scene.weather) {
    case Scene::Weather::Rain: {
        c.p.setPen(QPen(QColor(210, 225, 255, 120), std::max(1.0, c.r.width() / 700)));
        const double len = c.r.height() * 0.05;
        for (int i = 0; i < 180; ++i) {
            const QPointF top(c.r.width() * c.rng.bounded(1.1), c.r.height() * c.rng.bounded(1.0));
            c.p.drawLine(top, top + QPointF(-len * 0.3, len));
        }
        c.p.setPen(Qt::NoPen);
        break;
    }
    case Scene::Weather::Snow:
        c.p.setPen(Qt::NoPen);
        c.p.setBrush(QColor(255, 255, 255, 220));
        for (int i = 0; i < 160; ++i) {
            const double s = c.unit * c.any(0.003, 0.009);
            c.p.drawEllipse(
                QPointF(c.r.width() * c.rng.bounded(1.0), c.r.height() * c.rng.bounded(1.0)), s, s);
        }
        break;
    case Scene::Weather::Fog:
    case Scene::Weather::Clear:
        break;
    }
}

template <typename Fn> void eachPixel(QImage &image, Fn fn)
{
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = fn(line[x], x, y);
    }
}

int clamp255(double v)
{
    return std::clamp(int(v), 0, 255);
}

void finishInk(QImage &image, QRandomGenerator &rng)
{
    // Ink on rice paper: colour drained to ink greys over the whole range, from near-black ink
    // to the warm paper (so a night is dark and a fog pale), the paper's fibres, a red seal.
    const QColor ink(28, 26, 30);
    const QColor paper(244, 238, 224);
    eachPixel(image, [&](QRgb c, int, int) {
        const double grey = std::clamp((qGray(c) + qRed(c) * 0.06 - 18) / 220.0, 0.0, 1.0);
        const double tone = std::pow(grey, 1.15);
        const double n = rng.bounded(12) - 6;
        return qRgb(clamp255(ink.red() + (paper.red() - ink.red()) * tone + n),
            clamp255(ink.green() + (paper.green() - ink.green()) * tone + n),
            clamp255(ink.blue() + (paper.blue() - ink.blue()) * tone + n));
    });
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(image.width(), image.height()) * 0.09;
    // Top right, clear of the edges (the video glides over the picture and shows only part of
    // its border) and of the subtitles, which sit at the foot.
    const QRectF seal(image.width() - side * 2.2, side * 1.4, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(178, 34, 34, 220));
    p.drawRect(seal);
    p.setPen(QColor(255, 240, 230));
    p.setFont(Artist::font(int(side * 0.7), 700));
    p.drawText(seal, Qt::AlignCenter, QStringLiteral("墨"));
}

void finishCel(QImage &image, QRandomGenerator &rng, bool sunlit)
{
    // Flat cel colours: the lightness in few steps, brightened, each colour keeping its hue (a
    // step per channel turns skin grey and a lamp's glow into pink and green rings), a little
    // more saturated; with light falling in from a corner.
    eachPixel(image, [](QRgb c, int, int) {
        const double light = qGray(c);
        const double stepped = std::round(light / 51.0) * 51 * 0.85 + 40;
        const double scale = stepped / std::max(light, 8.0);
        const auto channel = [&](int v) { return clamp255(stepped + (v * scale - stepped) * 1.15); };
        return qRgb(channel(qRed(c)), channel(qGreen(c)), channel(qBlue(c)));
    });
    if (!sunlit)
        return;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        QPolygonF ray;
        const double a = 0.35 + i * 0.18 + rng.bounded(0.05);
        ray << QPointF(0, 0) << QPointF(image.width() * 1.4 * std::cos(a), image.width() * 1.4 * std::sin(a))
            << QPointF(image.width() * 1.4 * std::cos(a + 0.06), image.width() * 1.4 * std::sin(a + 0.06));
        p.setBrush(QColor(255, 255, 255, 45));
        p.drawPolygon(ray);
    }
}

// Film's bars in the picture itself; the video draws its own over them (Painter::letterbox).
constexpr double kPictureBar = 0.09;

void finishFilm(QImage &image, QRandomGenerator &rng)
{
    // Teal shadows, warm highlights, grain, a vignette and letterbox bars.
    const QPointF centre(image.width() / 2.0, image.height() / 2.0);
    const double reach = std::hypot(centre.x(), centre.y());
    eachPixel(image, [&](QRgb c, int x, int y) {
        const double l = qGray(c) / 255.0;
        const double v = 1.0 - 0.45 * std::pow(std::hypot(x - centre.x(), y - centre.y()) / reach, 2);
        const double n = rng.bounded(16) - 8;
        return qRgb(clamp255((qRed(c) * 0.85 + 40 * l) * v + n), clamp255((qGreen(c) * 0.9 + 10) * v + n),
            clamp255((qBlue(c) * 0.8 + 40 * (1 - l)) * v + n));
    });
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double bar = image.height() * kPictureBar;
    p.fillRect(QRectF(0, 0, image.width(), bar), Qt::black);
    p.fillRect(QRectF(0, image.height() - bar, image.width(), bar), Qt::black);
}

void finishBook(QImage &image, QRandomGenerator &rng)
{
    // A picture-book page: soft colours on dotted paper inside a cream frame.
    eachPixel(image, [&](QRgb c, int, int) {
        const int n = rng.bounded(10) == 0 ? -12 : 0;
        return qRgb(clamp255(qRed(c) * 0.85 + 38 + n), clamp255(qGreen(c) * 0.85 + 34 + n),
            clamp255(qBlue(c) * 0.85 + 24 + n));
    });
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double border = std::min(image.width(), image.height()) * 0.045;
    QPainterPath frame;
    frame.addRect(QRectF(image.rect()));
    QPainterPath inner;
    inner.addRoundedRect(
        QRectF(image.rect()).adjusted(border, border, -border, -border), border * 1.5, border * 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 246, 222));
    p.drawPath(frame.subtracted(inner));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(120, 84, 50), std::max(2.0, border * 0.2)));
    p.drawPath(inner);
}

void finishNeon(QImage &image)
{
    // Scanlines on a darkened picture, lit from the sides by magenta and cyan signs out of view.
    eachPixel(image, [](QRgb c, int, int y) {
        const double k = y % 3 == 0 ? 0.55 : 0.85;
        return qRgb(clamp255(qRed(c) * k + 10), clamp255(qGreen(c) * k * 0.8), clamp255(qBlue(c) * k + 25));
    });
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    const QRectF r(image.rect());
    QLinearGradient left(r.topLeft(), QPointF(r.width() * 0.3, 0));
    left.setColorAt(0, QColor(70, 0, 48));
    left.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(r, left);
    QLinearGradient right(r.topRight(), QPointF(r.width() * 0.7, 0));
    right.setColorAt(0, QColor(0, 44, 64));
    right.setColorAt(1, QColor(0, 0, 0));
    p.fillRect(r, right);
}

// Short, thick brush strokes of the picture's own colours, warmed, following a swirl, over
// `area` less the faces.
void brush(QPainter &p, const QImage &source, const QRectF &area, const QPainterPath &clip, double cell,
    QRandomGenerator &rng)
{
    p.setClipPath(clip);
    const QSize size = source.size();
    for (double y = area.top(); y < area.bottom(); y += cell) {
        for (double x = area.left(); x < area.right(); x += cell) {
            const QPointF at(x + rng.bounded(cell), y + rng.bounded(cell));
            const QRgb c = source.pixel(
                std::clamp(int(at.x()), 0, size.width() - 1), std::clamp(int(at.y()), 0, size.height() - 1));
            const QColor paint(
                clamp255(qRed(c) * 1.05 + 8), clamp255(qGreen(c) * 0.98), clamp255(qBlue(c) * 0.85));
            const double angle = std::sin(x / size.width() * 5) + std::cos(y / size.height() * 4);
            const QPointF d(std::cos(angle) * cell * 0.9, std::sin(angle) * cell * 0.9);
            p.setPen(QPen(paint, cell * 0.75, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(at - d, at + d);
        }
    }
}

void finishOil(QImage &image, QRandomGenerator &rng, const QList<QRectF> &faces, const QList<QRectF> &things)
{
    // Thick strokes over the picture, finer ones over the things the text names so they stay
    // legible, and none over the faces: they are painted around, so a face stays whole (a
    // stroke is as wide as an eye).
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double cell = std::max(4.0, std::min(image.width(), image.height()) / 70.0);
    QPainterPath canvas;
    canvas.addRect(QRectF(image.rect()));
    for (const QRectF &face : faces) {
        QPainterPath clear;
        clear.addEllipse(face.adjusted(-cell * 0.2, -cell * 0.2, cell * 0.2, cell * 0.2));
        canvas = canvas.subtracted(clear);
    }
    QPainterPath fine;
    for (const QRectF &box : things)
        fine.addRect(box);
    const QImage source = image.copy();
    brush(p, source, QRectF(image.rect()), canvas.subtracted(fine), cell, rng);
    for (const QRectF &box : things)
        brush(p, source, box, canvas.intersected(fine), std::max(2.0, cell * 0.4), rng);
    // The faces get the same warm varnish, in fine strokes that keep their features.
    p.setClipping(false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 120, 26));
    for (const QRectF &face : faces)
        p.drawEllipse(face);
}

void finishWash(QImage &image, QRandomGenerator &rng)
{
    // Watercolour: lighter, pigment pooling in soft blots, white paper showing at the edges.
    eachPixel(image, [](QRgb c, int, int) {
        return qRgb(
            clamp255(qRed(c) * 0.8 + 50), clamp255(qGreen(c) * 0.8 + 50), clamp255(qBlue(c) * 0.8 + 52));
    });
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 18; ++i) {
        const QPointF at(image.width() * rng.bounded(1.0), image.height() * rng.bounded(1.0));
        const double radius = std::min(image.width(), image.height()) * (0.06 + rng.bounded(0.12));
        QRadialGradient blot(at, radius);
        // Soft pooled pigment, no hard rim: a hard rim reads as a bubble.
        blot.setColorAt(0, QColor(255, 255, 255, 0));
        blot.setColorAt(0.7, QColor(255, 255, 255, 22));
        blot.setColorAt(0.92, QColor(90, 130, 160, 14));
        blot.setColorAt(1, QColor(90, 130, 160, 0));
        p.setBrush(blot);
        p.drawEllipse(at, radius, radius);
    }
    const QRectF r(image.rect());
    QRadialGradient paper(r.center(), std::hypot(r.width(), r.height()) / 2);
    paper.setColorAt(0.7, QColor(255, 255, 255, 0));
    paper.setColorAt(1, QColor(255, 255, 255, 230));
    p.setBrush(paper);
    p.drawRect(r);
}

} // namespace

double Painter::letterbox(const QJsonObject &style)
{
    // The video shows 1/1.08 of the picture and glides by up to 8 % of it, so the picture's
    // bars show at most kPictureBar * 1.08 of the frame's height.
    return style.value(QStringLiteral("texture")).toString() == QLatin1String("film")
        ? kPictureBar * 1.08 + 0.005
        : 0.0;
}

QImage Painter::paint(
    const QJsonObject &style, QSize size, const QString &text, quint32 seed, bool faceRepaired)
{
    return paint(style, size, Scene::read(text), seed, faceRepaired);
}

QImage Painter::paint(
    const QJsonObject &style, QSize size, const Scene &scene, quint32 seed, bool faceRepaired)
{
    if (size.isEmpty())
        return QImage();
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The scene's own numbers join the seed, so two texts never share their chance placements.
    QRandomGenerator rng(seed ^ (scene.subjects * 2654435761u) ^ (scene.places * 40503u)
        ^ (quint32(scene.things.size()) * 97u));
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const Light light{scene, style.value(QStringLiteral("colors")).toArray()};
    // The framing of this shot: how near the figures are, where the horizon lies, which third
    // the main subject stands on. The stage stays above the subtitles' band.
    const double zoom[] = {1.0, 0.88, 1.12};
    const quint32 framing = (seed * 2654435761u) >> 8;
    const double figure = std::min(r.height() * 0.5, r.width() * 0.6) * zoom[framing % 3];
    const double horizon = scene.indoor() ? 0.66 : 0.58 + (int(framing / 3 % 3) - 1) * 0.03;
    QList<QRectF> faces;
    QList<QRectF> things;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Canvas c{p, r, r.height() * horizon, std::min(r.width(), r.height()), rng, light, figure,
            r.height() * 0.79, bool(framing / 9 % 2), seed, {}, {}};
        if (scene.indoor()) {
            drawRoom(c, scene, faceRepaired);
        } else {
            drawOutdoors(c, scene, faceRepaired);
            drawWeather(c, scene);
        }
        faces = c.faces;
        things = c.things;
    }
    const QString texture = style.value(QStringLiteral("texture")).toString();
    const bool sunlit = !scene.indoor() && scene.weather == Scene::Weather::Clear
        && (scene.time == Scene::Time::Day || scene.time == Scene::Time::Dawn);
    if (texture == QLatin1String("ink"))
        finishInk(image, rng);
    else if (texture == QLatin1String("cel"))
        finishCel(image, rng, sunlit);
    else if (texture == QLatin1String("film"))
        finishFilm(image, rng);
    else if (texture == QLatin1String("book"))
        finishBook(image, rng);
    else if (texture == QLatin1String("neon"))
        finishNeon(image);
    else if (texture == QLatin1String("oil"))
        finishOil(image, rng, faces, things);
    else if (texture == QLatin1String("wash"))
        finishWash(image, rng);
    return image;
}
