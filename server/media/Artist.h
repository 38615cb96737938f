#pragma once

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QString>

// Paints the service's pictures: style samples, voice avatars, music discs, covers, cards,
// slides and QR codes. Everything is drawn here; no picture files are shipped.
class Artist
{
public:
    static QImage scene(const QString &motif, const QJsonArray &colors, QSize size, quint32 seed);
    static QImage avatar(const QString &name, const QJsonArray &colors, int side);
    static QImage disc(const QJsonArray &colors, int side, quint32 seed);
    // A card with a gradient, a drawn glyph ("play", "live", "book", "moon", "bulb", "bag",
    // "qr") and up to two lines of text.
    static QImage card(const QString &title, const QString &subtitle, const QJsonArray &colors, QSize size,
        const QString &glyph);
    static QImage slide(const QString &heading, const QString &line, const QJsonArray &colors, int index,
        int count, QSize size);
    static QImage longPage(const QString &title, const QString &subtitle, const QStringList &points,
        const QJsonArray &colors, const QImage &qr, int width);
    // A black-on-white QR code of the text; a null image when it cannot be encoded.
    static QImage qrCode(const QByteArray &text, int side);

    // A range of peaks along `baseY` (alternately `amplitude` and a third of it high, varied by
    // the generator), closed along the bottom of `r`.
    static QPainterPath ridge(
        const QRectF &r, double baseY, double amplitude, int peaks, QRandomGenerator &rng);

    static QColor color(
        const QJsonArray &colors, int index, const QColor &fallback = QColor(0x44, 0x44, 0x44));
    static QFont font(int pixelSize, int weight = 500);
};
