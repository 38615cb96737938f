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

struct Keywords
{
    int element;
    const char16_t *words;
};

// Characters and words that call up each element; one hit is enough.
const Keywords kKeywords[] = {
    {Painter::Sky, u"天|云|空|阳|日|风|鸟|飞"},
    {Painter::Water, u"水|河|湖|海|溪|江|浪|船|泉|桥"},
    {Painter::Mountain, u"山|峰|岭|谷|崖"},
    {Painter::City, u"城|街|楼|市|灯|路|车|店"},
    {Painter::Night, u"夜|月|星|晚|黑|梦"},
    {Painter::Rain, u"雨|伞|湿"},
    {Painter::Flowers, u"花|春|樱|草|香"},
    {Painter::Person, u"人|他|她|我|你|少年|少女|孩|姑娘|老|母|父|妈|爸|王|生|师|客"},
};

QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
        float(a.greenF() + (b.greenF() - a.greenF()) * t), float(a.blueF() + (b.blueF() - a.blueF()) * t),
        float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

void drawNight(QPainter &p, const QRectF &r, QRandomGenerator &rng)
{
    p.fillRect(r, QColor(8, 12, 48, 150));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 240, 220));
    for (int i = 0; i < 60; ++i)
        p.drawEllipse(QPointF(r.width() * rng.bounded(1.0), r.height() * rng.bounded(0.5)), 1.2, 1.2);
    const QPointF moon(r.width() * (0.15 + rng.bounded(0.2)), r.height() * 0.14);
    const double radius = std::min(r.width(), r.height()) * 0.07;
    QRadialGradient halo(moon, radius * 3);
    halo.setColorAt(0, QColor(255, 250, 220, 120));
    halo.setColorAt(1, QColor(255, 250, 220, 0));
    p.setBrush(halo);
    p.drawEllipse(moon, radius * 3, radius * 3);
    p.setBrush(QColor(255, 248, 215));
    p.drawEllipse(moon, radius, radius);
}

void drawClouds(QPainter &p, const QRectF &r, QRandomGenerator &rng, bool night)
{
    p.setPen(Qt::NoPen);
    for (int c = 0; c < 3; ++c) {
        const QPointF at(r.width() * rng.bounded(1.0), r.height() * (0.08 + rng.bounded(0.22)));
        const double unit = r.width() * (0.05 + rng.bounded(0.04));
        p.setBrush(night ? QColor(150, 160, 200, 110) : QColor(255, 255, 255, 200));
        for (int k = 0; k < 5; ++k)
            p.drawEllipse(at + QPointF((k - 2) * unit * 0.8, (k % 2) * -unit * 0.35), unit, unit * 0.6);
    }
}

void drawMountains(QPainter &p, const QRectF &r, const QColor &ink, QRandomGenerator &rng)
{
    p.setPen(Qt::NoPen);
    for (int layer = 0; layer < 2; ++layer) {
        QPainterPath path(QPointF(r.left(), r.height() * 0.7));
        const int peaks = 3 + layer;
        for (int i = 0; i <= peaks * 2; ++i) {
            const double x = r.width() * i / (peaks * 2);
            const double top
                = i % 2 ? r.height() * (0.3 + layer * 0.1 + rng.bounded(0.1)) : r.height() * 0.55;
            path.lineTo(x, top);
        }
        path.lineTo(r.right(), r.height() * 0.7);
        path.closeSubpath();
        QColor fill = ink;
        fill.setAlphaF(0.45f + layer * 0.3f);
        p.setBrush(fill);
        p.drawPath(path);
    }
}

void drawCity(QPainter &p, const QRectF &r, const QColor &body, bool night, QRandomGenerator &rng)
{
    p.setPen(Qt::NoPen);
    double x = r.left() - 4;
    const double ground = r.height() * 0.74;
    while (x < r.right()) {
        const double w = r.width() * (0.05 + rng.bounded(0.07));
        const double h = r.height() * (0.15 + rng.bounded(0.3));
        const QRectF tower(x, ground - h, w, h);
        p.setBrush(body);
        p.drawRect(tower);
        p.setBrush(night ? QColor(255, 214, 120) : QColor(255, 255, 255, 90));
        const double cell = std::max(3.0, w / 5);
        for (double wy = tower.top() + cell; wy < tower.bottom() - cell; wy += cell * 1.6)
            for (double wx = tower.left() + cell * 0.6; wx < tower.right() - cell; wx += cell * 1.5)
                if (rng.bounded(3) != 0)
                    p.drawRect(QRectF(wx, wy, cell * 0.7, cell * 0.8));
        x += w + r.width() * 0.008;
    }
}

void drawWater(QPainter &p, const QRectF &r, const QColor &water, QRandomGenerator &rng)
{
    const QRectF band(r.left(), r.height() * 0.76, r.width(), r.height() * 0.24);
    QLinearGradient g(band.topLeft(), band.bottomLeft());
    g.setColorAt(0, water.lighter(130));
    g.setColorAt(1, water.darker(140));
    p.fillRect(band, g);
    p.setPen(QPen(QColor(255, 255, 255, 140), std::max(1.0, r.height() / 300)));
    for (int i = 0; i < 18; ++i) {
        const double y = band.top() + band.height() * rng.bounded(1.0);
        const double x = r.width() * rng.bounded(1.0);
        const double half = r.width() * (0.02 + rng.bounded(0.05));
        p.drawLine(QPointF(x - half, y), QPointF(x + half, y));
    }
}

void drawFlowers(QPainter &p, const QRectF &r, const QColor &petal, QRandomGenerator &rng)
{
    p.setPen(Qt::NoPen);
    const double unit = std::min(r.width(), r.height()) * 0.018;
    for (int i = 0; i < 26; ++i) {
        const QPointF at(r.width() * rng.bounded(1.0), r.height() * (0.82 + rng.bounded(0.16)));
        p.setBrush(i % 3 ? petal : petal.lighter(140));
        for (int k = 0; k < 5; ++k) {
            const double a = k * 2 * M_PI / 5;
            p.drawEllipse(at + QPointF(std::cos(a), std::sin(a)) * unit, unit * 0.8, unit * 0.8);
        }
        p.setBrush(QColor(255, 220, 80));
        p.drawEllipse(at, unit * 0.55, unit * 0.55);
    }
}

void drawRain(QPainter &p, const QRectF &r, QRandomGenerator &rng)
{
    p.setPen(QPen(QColor(210, 225, 255, 120), std::max(1.0, r.width() / 700)));
    const double len = r.height() * 0.05;
    for (int i = 0; i < 160; ++i) {
        const QPointF top(r.width() * rng.bounded(1.1), r.height() * rng.bounded(1.0));
        p.drawLine(top, top + QPointF(-len * 0.3, len));
    }
}

// A standing figure; its face is where face repair shows.
void drawFigure(
    QPainter &p, const QRectF &r, bool close, const QColor &coat, bool repaired, QRandomGenerator &rng)
{
    const double height = r.height() * (close ? 0.62 : 0.34);
    const double cx = r.width() * (0.32 + rng.bounded(0.36));
    const double feet = r.height() * (close ? 1.02 : 0.86);
    const double head = height * 0.11;
    const QPointF face(cx, feet - height + head);
    p.setPen(Qt::NoPen);
    // Body: a coat widening to the hem, with arms.
    QPainterPath body;
    body.moveTo(cx - head * 0.9, face.y() + head * 1.1);
    body.lineTo(cx + head * 0.9, face.y() + head * 1.1);
    body.lineTo(cx + head * 2.0, feet);
    body.lineTo(cx - head * 2.0, feet);
    body.closeSubpath();
    p.setBrush(coat);
    p.drawPath(body);
    p.setBrush(coat.darker(130));
    p.drawRoundedRect(
        QRectF(cx - head * 1.9, face.y() + head * 1.4, head * 0.6, height * 0.38), head * 0.3, head * 0.3);
    p.drawRoundedRect(
        QRectF(cx + head * 1.3, face.y() + head * 1.4, head * 0.6, height * 0.38), head * 0.3, head * 0.3);
    // Neck, head and hair.
    const QColor skin = repaired ? QColor(250, 214, 186) : QColor(214, 190, 170);
    p.setBrush(skin.darker(110));
    p.drawRect(QRectF(cx - head * 0.3, face.y() + head * 0.7, head * 0.6, head * 0.6));
    p.setBrush(skin);
    p.drawEllipse(face, head * 0.85, head);
    p.setBrush(QColor(40, 28, 22));
    p.drawChord(QRectF(face.x() - head * 0.95, face.y() - head * 1.1, head * 1.9, head * 1.5), 0, 180 * 16);

    const double eyeY = face.y() + head * 0.1;
    const double eyeDx = head * 0.34;
    if (repaired) {
        // Even eyes with catch-lights, brows, a smile and warm cheeks.
        p.setBrush(QColor(255, 150, 150, 110));
        p.drawEllipse(QPointF(face.x() - head * 0.5, eyeY + head * 0.35), head * 0.18, head * 0.11);
        p.drawEllipse(QPointF(face.x() + head * 0.5, eyeY + head * 0.35), head * 0.18, head * 0.11);
        for (int side : {-1, 1}) {
            const QPointF eye(face.x() + side * eyeDx, eyeY);
            p.setBrush(QColor(30, 24, 20));
            p.drawEllipse(eye, head * 0.11, head * 0.14);
            p.setBrush(Qt::white);
            p.drawEllipse(eye + QPointF(head * 0.04, -head * 0.05), head * 0.04, head * 0.04);
            p.setPen(QPen(QColor(40, 28, 22), head * 0.06, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(eye + QPointF(-head * 0.14, -head * 0.26), eye + QPointF(head * 0.14, -head * 0.3));
            p.setPen(Qt::NoPen);
        }
        p.setPen(QPen(QColor(170, 60, 60), head * 0.07, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawArc(
            QRectF(face.x() - head * 0.28, eyeY + head * 0.22, head * 0.56, head * 0.38), 200 * 16, 140 * 16);
    } else {
        // A first painting's face: mismatched eyes, a grey smudge, a crooked mouth.
        p.setBrush(QColor(30, 24, 20));
        p.drawEllipse(QPointF(face.x() - eyeDx, eyeY - head * 0.06), head * 0.16, head * 0.09);
        p.drawEllipse(QPointF(face.x() + eyeDx * 1.15, eyeY + head * 0.1), head * 0.07, head * 0.17);
        p.setBrush(QColor(90, 90, 96, 150));
        p.drawEllipse(QPointF(face.x() + head * 0.35, eyeY + head * 0.45), head * 0.32, head * 0.22);
        p.setPen(QPen(QColor(110, 60, 60), head * 0.08, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(QPointF(face.x() - head * 0.3, eyeY + head * 0.5),
            QPointF(face.x() + head * 0.2, eyeY + head * 0.38));
    }
    p.setPen(Qt::NoPen);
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
    // Clear of the edges: the video glides over the picture and shows only part of its border.
    const QRectF seal(image.width() - side * 2.2, image.height() - side * 2.4, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(178, 34, 34, 220));
    p.drawRect(seal);
    p.setPen(QColor(255, 240, 230));
    p.setFont(Artist::font(int(side * 0.7), 700));
    p.drawText(seal, Qt::AlignCenter, QStringLiteral("墨"));
}

void finishCel(QImage &image, QRandomGenerator &rng)
{
    // Flat cel colours in few steps, brightened, with light falling in from a corner.
    eachPixel(image, [](QRgb c, int, int) {
        auto step = [](int v) { return clamp255(std::round(v / 51.0) * 51 * 0.85 + 40); };
        return qRgb(step(qRed(c)), step(qGreen(c)), step(qBlue(c)));
    });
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

void finishNeon(QImage &image, QRandomGenerator &rng)
{
    // Scanlines and glowing tubes on a darkened picture.
    eachPixel(image, [](QRgb c, int, int y) {
        const double k = y % 3 == 0 ? 0.55 : 0.85;
        return qRgb(clamp255(qRed(c) * k + 10), clamp255(qGreen(c) * k * 0.8), clamp255(qBlue(c) * k + 25));
    });
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 3; ++i) {
        const double y = image.height() * (0.15 + rng.bounded(0.5));
        const QColor tube = i % 2 ? QColor(39, 231, 255) : QColor(255, 47, 179);
        for (int w = 5; w >= 1; --w) {
            QColor glow = tube;
            glow.setAlpha(w == 1 ? 255 : 40);
            p.setPen(QPen(glow, std::max(1.0, image.width() / 400.0) * w * 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(
                QPointF(image.width() * 0.08, y), QPointF(image.width() * (0.3 + rng.bounded(0.6)), y));
        }
    }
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

int Painter::elementsOf(const QString &text)
{
    int found = 0;
    for (const Keywords &entry : kKeywords) {
        for (const QString &word : QString::fromUtf16(entry.words).split(QLatin1Char('|'))) {
            if (text.contains(word)) {
                found |= entry.element;
                break;
            }
        }
    }
    return found;
}

QImage Painter::paint(
    const QJsonObject &style, QSize size, const QString &text, quint32 seed, bool faceRepaired)
{
    const QJsonArray colors = style.value(QStringLiteral("colors")).toArray();
    QImage image = Artist::scene(style.value(QStringLiteral("motif")).toString(), colors, size, seed);
    if (image.isNull())
        return image;
    image = image.convertToFormat(QImage::Format_RGB32);
    const int elements = elementsOf(text);
    QRandomGenerator rng(seed ^ quint32(elements * 2654435761u));
    const QRectF r(QPointF(0, 0), QSizeF(size));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const bool night = elements & Night;
        if (night)
            drawNight(p, r, rng);
        if (elements & Sky)
            drawClouds(p, r, rng, night);
        if (elements & Mountain)
            drawMountains(p, r, mix(Artist::color(colors, 2), QColor(60, 70, 90), 0.4), rng);
        if (elements & City)
            drawCity(p, r, mix(Artist::color(colors, 2), QColor(20, 24, 36), night ? 0.7 : 0.3), night, rng);
        if (elements & Water)
            drawWater(p, r, mix(Artist::color(colors, 1), QColor(40, 110, 170), 0.6), rng);
        if (elements & Flowers)
            drawFlowers(p, r, mix(Artist::color(colors, 3), QColor(255, 120, 160), 0.5), rng);
        drawFigure(p, r, elements & Person, mix(Artist::color(colors, 3), QColor(70, 60, 110), 0.35),
            faceRepaired, rng);
        if (elements & Rain)
            drawRain(p, r, rng);
    }
    const QString texture = style.value(QStringLiteral("texture")).toString();
    if (texture == QLatin1String("ink"))
        finishInk(image, rng);
    else if (texture == QLatin1String("cel"))
        finishCel(image, rng);
    else if (texture == QLatin1String("film"))
        finishFilm(image, rng);
    else if (texture == QLatin1String("book"))
        finishBook(image, rng);
    else if (texture == QLatin1String("neon"))
        finishNeon(image, rng);
    else if (texture == QLatin1String("oil"))
        finishOil(image, rng);
    else if (texture == QLatin1String("wash"))
        finishWash(image, rng);
    return image;
}
