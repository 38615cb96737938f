#include "Painter.h"

#include "Artist.h"

#include <QJsonArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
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
};

struct Canvas
{
    QPainter &p;
    QRectF r;
    double horizon; // y of the horizon (outdoors) or of the wall's foot (indoors)
    double unit; // a size that scales with the picture's shorter side
    QRandomGenerator &rng;
    const Light &light;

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
    const QPointF at = low
        ? QPointF(area.left() + area.width() * (scene.time == Scene::Time::Dawn ? 0.24 : 0.72),
            horizon - side * 0.06)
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

void drawBirds(Canvas &c, const QRectF &area, int count)
{
    const QColor ink = c.light.scene.time == Scene::Time::Night ? QColor(200, 205, 225) : QColor(40, 40, 48);
    c.p.setBrush(Qt::NoBrush);
    const double base = std::min(area.width(), area.height());
    // A small flock heading one way across the sky, the nearest largest.
    const double dx = c.any(0.15, 0.5);
    for (int i = 0; i < count; ++i) {
        const double span = base * (0.05 - i * 0.006);
        const QPointF at(area.left() + area.width() * (dx + i * 0.09 + c.rng.bounded(0.04)),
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
    for (int layer = 0; layer < 2; ++layer) {
        c.p.setBrush(layer == 0 ? far : close);
        const double amplitude = c.r.height() * (near ? 0.34 - layer * 0.08 : 0.2 - layer * 0.06);
        c.p.drawPath(Artist::ridge(c.r, c.horizon + c.y(0.02) * layer, amplitude, 3 + layer, c.rng));
    }
    // Snow caps catch the light on the far range.
    if (c.light.scene.weather == Scene::Weather::Snow) {
        c.p.setBrush(QColor(245, 248, 252, 170));
        c.p.drawRect(QRectF(c.r.left(), c.horizon - c.y(0.01), c.r.width(), c.y(0.01)));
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
    if (scene.weather == Scene::Weather::Snow)
        grass = QColor(236, 240, 246);
    const QRectF land(c.r.left(), c.horizon, c.r.width(), c.r.bottom() - c.horizon);
    QLinearGradient g(land.topLeft(), land.bottomLeft());
    g.setColorAt(0, c.light.lit(grass.lighter(110)));
    g.setColorAt(1, c.light.lit(grass.darker(125)));
    c.p.fillRect(land, g);
    if (scene.at(Scene::Field) && scene.weather != Scene::Weather::Snow) {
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
        const QPointF at(c.r.width() * c.rng.bounded(1.0), c.y(c.any(0.84, 0.99)));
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

void drawFish(Canvas &c, const QRectF &water)
{
    c.p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const QPointF at(
            water.left() + water.width() * c.any(0.15, 0.85), water.top() + water.height() * c.any(0.3, 0.8));
        const double s = c.unit * 0.03;
        c.p.setBrush(c.light.lit(QColor(236, 140, 60)));
        c.p.drawEllipse(at, s, s * 0.45);
        QPolygonF tail;
        tail << at + QPointF(s * 0.9, 0) << at + QPointF(s * 1.5, -s * 0.4) << at + QPointF(s * 1.5, s * 0.4);
        c.p.drawPolygon(tail);
    }
}

void drawAnimal(Canvas &c, QPointF foot, double size)
{
    // A small four-legged animal side on: body, head with ears, tail.
    const QColor fur = c.light.lit(QColor(160, 112, 70));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(fur);
    const QRectF body(foot.x() - size * 0.5, foot.y() - size * 0.62, size, size * 0.36);
    c.p.drawRoundedRect(body, size * 0.16, size * 0.16);
    for (double lx : {0.08, 0.22, 0.68, 0.82})
        c.p.drawRect(QRectF(body.left() + size * lx, body.bottom() - size * 0.04, size * 0.08, size * 0.3));
    const QPointF head(body.right() + size * 0.06, body.top() - size * 0.04);
    c.p.drawEllipse(head, size * 0.17, size * 0.15);
    QPolygonF ear;
    ear << head + QPointF(-size * 0.1, -size * 0.08) << head + QPointF(-size * 0.04, -size * 0.26)
        << head + QPointF(size * 0.02, -size * 0.1);
    c.p.drawPolygon(ear);
    c.p.setPen(QPen(fur, size * 0.06, Qt::SolidLine, Qt::RoundCap));
    c.p.drawLine(QPointF(body.left(), body.top() + size * 0.08),
        QPointF(body.left() - size * 0.18, body.top() - size * 0.12));
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(QColor(20, 20, 24));
    c.p.drawEllipse(head + QPointF(size * 0.07, -size * 0.02), size * 0.025, size * 0.025);
}

void drawVehicle(Canvas &c, QPointF foot, double length)
{
    c.p.setPen(Qt::NoPen);
    c.p.setBrush(c.light.lit(mix(QColor(200, 60, 50), c.light.tint(3), 0.3)));
    c.p.drawRoundedRect(QRectF(foot.x() - length / 2, foot.y() - length * 0.32, length, length * 0.2),
        length * 0.05, length * 0.05);
    c.p.drawRoundedRect(
        QRectF(foot.x() - length * 0.3, foot.y() - length * 0.48, length * 0.55, length * 0.2), length * 0.06,
        length * 0.06);
    c.p.setBrush(c.light.lit(QColor(170, 210, 235)));
    c.p.drawRect(QRectF(foot.x() - length * 0.25, foot.y() - length * 0.44, length * 0.2, length * 0.12));
    c.p.drawRect(QRectF(foot.x() + length * 0.0, foot.y() - length * 0.44, length * 0.2, length * 0.12));
    c.p.setBrush(QColor(30, 30, 34));
    c.p.drawEllipse(QPointF(foot.x() - length * 0.3, foot.y() - length * 0.1), length * 0.1, length * 0.1);
    c.p.drawEllipse(QPointF(foot.x() + length * 0.3, foot.y() - length * 0.1), length * 0.1, length * 0.1);
    if (c.light.scene.time == Scene::Time::Night || c.light.scene.time == Scene::Time::Dusk) {
        QRadialGradient beam(QPointF(foot.x() + length * 0.5, foot.y() - length * 0.24), length * 0.5);
        beam.setColorAt(0, QColor(255, 240, 180, 180));
        beam.setColorAt(1, QColor(255, 240, 180, 0));
        c.p.setBrush(beam);
        c.p.drawEllipse(
            QPointF(foot.x() + length * 0.5, foot.y() - length * 0.24), length * 0.5, length * 0.25);
    }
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
        QRadialGradient glow(bulb, height * 0.35);
        glow.setColorAt(0, QColor(255, 220, 140, 200));
        glow.setColorAt(1, QColor(255, 220, 140, 0));
        c.p.setBrush(glow);
        c.p.drawEllipse(bulb, height * 0.35, height * 0.35);
    }
    c.p.setBrush(dark ? QColor(255, 236, 170) : c.light.lit(QColor(220, 220, 210)));
    c.p.drawEllipse(bulb, height * 0.05, height * 0.05);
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
    const QColor skin = c.light.lit(QColor(246, 212, 184));
    c.p.setBrush(skin.darker(110));
    c.p.drawRect(QRectF(foot.x() - head * 0.3, face.y() + head * 0.7, head * 0.6, head * 0.6));
    drawFace(c.p, face, head, skin, fine);
}

void drawFigures(Canvas &c, const Scene &scene, bool fine, bool indoor)
{
    const QColor coats[] = {mix(c.light.tint(3), QColor(70, 60, 110), 0.35), QColor(176, 70, 60),
        QColor(60, 110, 150), QColor(200, 160, 70)};
    const bool group = scene.has(Scene::People);
    const int count = group ? 3 : 1;
    // A lone figure stands near the front, off-centre; a group stands together.
    const double height = c.r.height() * (group ? 0.44 : (indoor ? 0.6 : 0.52));
    // Indoors the lone figure stands between the table and the window; outdoors clear of the
    // houses on the left.
    const double start = group ? c.any(0.3, 0.4) : (indoor ? c.any(0.36, 0.44) : c.any(0.4, 0.5));
    for (int i = 0; i < count; ++i) {
        const double scale = 1.0 - (i % 2) * 0.12 - (i == 2 ? 0.2 : 0.0);
        const QPointF foot(c.x(start + i * 0.13), c.y(0.97 - i * 0.01));
        drawFigure(c, foot, height * scale, coats[(i + int(c.rng.bounded(4))) % 4], fine);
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
    // The window shows the sky of the hour and its weather.
    const QRectF window(c.x(0.56), c.y(0.14), c.x(0.3), c.horizon - c.y(0.26));
    c.p.setBrush(room(QColor(120, 90, 60)));
    c.p.drawRect(window.adjusted(-c.unit * 0.015, -c.unit * 0.015, c.unit * 0.015, c.unit * 0.015));
    c.p.save();
    c.p.setClipRect(window);
    drawSky(c, window, scene);
    drawLights(c, window, scene, window.bottom());
    drawClouds(c, window, scene);
    if (scene.has(Scene::Bird))
        drawBirds(c, window, 3);
    if (scene.weather == Scene::Weather::Rain) {
        c.p.setPen(QPen(QColor(210, 225, 255, 150), std::max(1.0, c.unit / 500)));
        for (int i = 0; i < 40; ++i) {
            const QPointF top(window.left() + window.width() * c.rng.bounded(1.0),
                window.top() + window.height() * c.rng.bounded(1.0));
            c.p.drawLine(top, top + QPointF(-c.unit * 0.008, c.unit * 0.03));
        }
        c.p.setPen(Qt::NoPen);
    }
    c.p.restore();
    c.p.setBrush(room(QColor(120, 90, 60)));
    c.p.drawRect(QRectF(window.center().x() - c.unit * 0.006, window.top(), c.unit * 0.012, window.height()));
    c.p.drawRect(QRectF(window.left(), window.center().y() - c.unit * 0.006, window.width(), c.unit * 0.012));
    // A table with a lamp, lit at night.
    const QRectF table(c.x(0.06), c.horizon + c.y(0.04), c.x(0.3), c.y(0.04));
    c.p.setBrush(room(QColor(120, 80, 50)));
    c.p.drawRect(table);
    c.p.drawRect(QRectF(table.left() + table.width() * 0.05, table.bottom(), table.width() * 0.05, c.y(0.2)));
    c.p.drawRect(QRectF(table.right() - table.width() * 0.1, table.bottom(), table.width() * 0.05, c.y(0.2)));
    const QPointF lamp(table.left() + table.width() * 0.25, table.top());
    if (dark || scene.has(Scene::Lamp)) {
        QRadialGradient glow(lamp - QPointF(0, c.unit * 0.1), c.unit * 0.5);
        glow.setColorAt(0, QColor(255, 214, 140, 170));
        glow.setColorAt(1, QColor(255, 214, 140, 0));
        c.p.setBrush(glow);
        c.p.drawEllipse(lamp - QPointF(0, c.unit * 0.1), c.unit * 0.5, c.unit * 0.5);
    }
    c.p.setBrush(QColor(90, 80, 70));
    c.p.drawRect(QRectF(lamp.x() - c.unit * 0.006, lamp.y() - c.unit * 0.1, c.unit * 0.012, c.unit * 0.1));
    QPolygonF shade;
    shade << lamp + QPointF(-c.unit * 0.05, -c.unit * 0.09) << lamp + QPointF(c.unit * 0.05, -c.unit * 0.09)
          << lamp + QPointF(c.unit * 0.03, -c.unit * 0.16) << lamp + QPointF(-c.unit * 0.03, -c.unit * 0.16);
    c.p.setBrush(dark || scene.has(Scene::Lamp) ? QColor(255, 226, 160) : QColor(230, 214, 180));
    c.p.drawPolygon(shade);
    if (scene.has(Scene::Flower)) {
        const QPointF vase(table.left() + table.width() * 0.7, table.top());
        c.p.setBrush(QColor(70, 110, 150));
        c.p.drawRoundedRect(
            QRectF(vase.x() - c.unit * 0.025, vase.y() - c.unit * 0.08, c.unit * 0.05, c.unit * 0.08),
            c.unit * 0.01, c.unit * 0.01);
        for (int k = 0; k < 4; ++k) {
            c.p.setBrush(mix(QColor(255, 120, 160), c.light.tint(3), 0.3).lighter(100 + k * 12));
            c.p.drawEllipse(vase + QPointF((k - 1.5) * c.unit * 0.025, -c.unit * (0.11 + (k % 2) * 0.02)),
                c.unit * 0.022, c.unit * 0.022);
        }
    }
    if (scene.has(Scene::Animal))
        drawAnimal(c, QPointF(c.x(0.78), c.y(0.95)), c.unit * 0.22);
    if (scene.figures())
        drawFigures(c, scene, fine, true);
}

// --- outdoors --------------------------------------------------------------------------------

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
    if (sea
        && (scene.at(Scene::Village) || scene.has(Scene::House) || scene.figures()
            || scene.has(Scene::Animal))) {
        // A shore in the foreground to stand on.
        QPainterPath shore(QPointF(c.r.left(), c.y(0.8)));
        shore.quadTo(QPointF(c.x(0.4), c.y(0.76)), QPointF(c.x(0.62), c.y(0.86)));
        shore.quadTo(QPointF(c.x(0.8), c.y(0.93)), QPointF(c.r.right(), c.y(0.92)));
        shore.lineTo(c.r.bottomRight());
        shore.lineTo(c.r.bottomLeft());
        shore.closeSubpath();
        c.p.setBrush(c.light.lit(
            scene.weather == Scene::Weather::Snow ? QColor(236, 240, 246) : QColor(214, 194, 150)));
        c.p.setPen(Qt::NoPen);
        c.p.drawPath(shore);
    }
    QRectF water;
    const bool needsWater = scene.has(Scene::Boat) || scene.has(Scene::Fish);
    if (sea)
        water = QRectF(c.r.left(), c.horizon, c.r.width(), c.y(0.2));
    else if (scene.at(Scene::Lake) || needsWater)
        water = drawWater(c, false);
    if (scene.at(Scene::Forest))
        drawForest(c);
    if (scene.at(Scene::Village) || scene.has(Scene::House)) {
        if (sea) {
            const double width = c.unit * 0.14;
            drawHouse(c, QPointF(c.x(0.1), c.y(0.82)), width);
            drawHouse(c, QPointF(c.x(0.25), c.y(0.8)), width * 0.85);
        } else {
            drawVillage(c, scene.at(Scene::Village) ? 3 : 1);
        }
    }
    if (scene.has(Scene::Road) || scene.has(Scene::Vehicle))
        drawRoad(c);
    if (scene.has(Scene::Tree)) {
        drawTree(c, QPointF(c.x(0.1), c.y(0.95)), c.y(0.55));
        drawTree(c, QPointF(c.x(0.88), c.y(0.9)), c.y(0.45));
    }
    if (scene.has(Scene::Boat)) {
        const double length = c.unit * 0.24;
        drawBoat(c, QPointF(c.x(0.62), water.top() + water.height() * (sea ? 0.35 : 0.5)), length);
    }
    if (scene.has(Scene::Fish) && water.isValid())
        drawFish(c, water);
    if (scene.has(Scene::Bird))
        drawBirds(c, QRectF(c.r.left(), c.r.top(), c.r.width(), c.horizon), 5);
    if (scene.has(Scene::Lamp))
        drawStreetLamp(c, QPointF(c.x(0.8), c.y(0.9)), c.y(0.45));
    if (scene.has(Scene::Vehicle))
        drawVehicle(c, QPointF(c.x(0.52), c.y(0.9)), c.unit * 0.3);
    if (scene.has(Scene::Animal))
        drawAnimal(c, QPointF(c.x(0.74), c.y(0.96)), c.unit * 0.2);
    if (scene.has(Scene::Flower))
        drawFlowers(c);
    if (scene.figures())
        drawFigures(c, scene, fine, false);
}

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
        for (int i = 0; i < 4; ++i) {
            const double y = c.horizon - c.y(0.12) + i * c.y(0.1);
            QLinearGradient band(QPointF(0, y - c.y(0.1)), QPointF(0, y + c.y(0.1)));
            band.setColorAt(0, QColor(236, 238, 242, 0));
            band.setColorAt(0.5, QColor(236, 238, 242, 150));
            band.setColorAt(1, QColor(236, 238, 242, 0));
            c.p.fillRect(QRectF(c.r.left(), y - c.y(0.1), c.r.width(), c.y(0.2)), band);
        }
        break;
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
    // Ink on rice paper: colour drained to warm greys, the paper's fibres, a red seal.
    eachPixel(image, [&](QRgb c, int, int) {
        const double grey = qGray(c);
        const double n = rng.bounded(14) - 7;
        return qRgb(clamp255(grey * 0.8 + 243 * 0.2 + qRed(c) * 0.08 + n),
            clamp255(grey * 0.8 + 236 * 0.2 + n), clamp255(grey * 0.78 + 222 * 0.2 + n));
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
    const double bar = image.height() * 0.09;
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

void finishOil(QImage &image, QRandomGenerator &rng)
{
    // Short, thick brush strokes in the picture's own colours, warmed, following a swirl.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QImage source = image.copy();
    const double cell = std::max(4.0, std::min(image.width(), image.height()) / 70.0);
    for (double y = 0; y < image.height(); y += cell) {
        for (double x = 0; x < image.width(); x += cell) {
            const QPointF at(x + rng.bounded(cell), y + rng.bounded(cell));
            const QRgb c = source.pixel(
                std::min(int(at.x()), image.width() - 1), std::min(int(at.y()), image.height() - 1));
            const QColor paint(
                clamp255(qRed(c) * 1.05 + 8), clamp255(qGreen(c) * 0.98), clamp255(qBlue(c) * 0.85));
            const double angle = std::sin(x / image.width() * 5) + std::cos(y / image.height() * 4);
            const QPointF d(std::cos(angle) * cell * 0.9, std::sin(angle) * cell * 0.9);
            p.setPen(QPen(paint, cell * 0.75, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(at - d, at + d);
        }
    }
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
        blot.setColorAt(0, QColor(255, 255, 255, 0));
        blot.setColorAt(0.85, QColor(255, 255, 255, 40));
        blot.setColorAt(1, QColor(90, 130, 160, 22));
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
    QRandomGenerator rng(seed ^ (scene.subjects * 2654435761u) ^ (scene.places * 40503u));
    const QRectF r(QPointF(0, 0), QSizeF(size));
    const Light light{scene, style.value(QStringLiteral("colors")).toArray()};
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        Canvas c{
            p, r, r.height() * (scene.indoor() ? 0.66 : 0.58), std::min(r.width(), r.height()), rng, light};
        if (scene.indoor())
            drawRoom(c, scene, faceRepaired);
        else
            drawOutdoors(c, scene, faceRepaired);
        if (!scene.indoor())
            drawWeather(c, scene);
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
        finishOil(image, rng);
    else if (texture == QLatin1String("wash"))
        finishWash(image, rng);
    return image;
}
