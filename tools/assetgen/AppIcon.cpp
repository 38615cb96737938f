/*
 * Renders a square SVG into PNG files at each configured size and packs a chosen subset into a
 * Windows .ico. write() renders the sizes in ascending order through render(), saves each one
 * atomically via writeFile(), and reads the file back to check its dimensions. Sizes listed in
 * icoSizes are collected and passed to icoBytes(), and the result is verified by counting the
 * pictures QImageReader finds in it. Any failure stops at once, sets the error text and returns an
 * empty list.
 */
#include "AppIcon.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QtEndian>

namespace {

QImage render(QSvgRenderer &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A transparent start keeps areas the SVG leaves unpainted at alpha 0.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The SVG fills the whole square; a source that is not square was rejected earlier.
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image;
}

QByteArray pngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

template <typename T> void append(QByteArray &out, T value)
{
    // ICO fields are little-endian whatever the host order.
    const T little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// An .ico holding PNG-compressed entries (read by Windows since Vista): a directory of 16-byte
// records, then the PNG files themselves.
QByteArray icoBytes(const QList<QImage> &images)
{
    QByteArray header;
    // Reserved word, type, count; then the first PNG starts after the 6-byte header and 16 bytes
    // per entry, e.g. 54 for three pictures.
    append<quint16>(header, 0);
    append<quint16>(header, 1); // icon, not cursor
    append<quint16>(header, quint16(images.size()));
    QByteArray body;
    const quint32 firstOffset = quint32(6 + 16 * images.size());
    for (const QImage &image : images) {
        const QByteArray png = pngBytes(image);
        // Widths of 256 and above are written as 0, which the format reads as 256; a 48-pixel
        // picture is written as 48.
        const auto side = quint8(image.width() >= 256 ? 0 : image.width());
        append<quint8>(header, side);
        append<quint8>(header, side);
        append<quint8>(header, 0); // no palette
        append<quint8>(header, 0);
        append<quint16>(header, 1); // planes
        append<quint16>(header, 32); // bits per pixel
        append<quint32>(header, quint32(png.size()));
        // Each entry points at its own PNG, measured from the start of the file.
        append<quint32>(header, firstOffset + quint32(body.size()));
        body.append(png);
    }
    // The directory is written before the data, which is what the offsets assume.
    return header + body;
}

bool writeFile(const QString &fileName, const QByteArray &bytes, QString &error)
{
    QSaveFile file(fileName);
    // QSaveFile replaces the target only on commit, so a failed write leaves any earlier file
    // intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = QStringLiteral("cannot write %1: %2").arg(fileName, file.errorString());
        return false;
    }
    return true;
}

} // namespace

QList<QImage> AppIconWriter::write(const QString &svgFile, const QString &outDir, QString &error) const
{
    QSvgRenderer svg;
    if (!svg.load(svgFile) || !svg.isValid()) {
        error = QStringLiteral("cannot parse %1").arg(svgFile);
        return {};
    }
    // Non-square sources are rejected, since each size is rendered into a square.
    if (svg.defaultSize().width() != svg.defaultSize().height()) {
        error = QStringLiteral("%1 is not square").arg(svgFile);
        return {};
    }
    if (!QDir().mkpath(outDir)) {
        error = QStringLiteral("cannot create %1").arg(outDir);
        return {};
    }
    QList<int> sizes = m_icon.sizes;
    // Ascending order makes the largest picture come last in the result.
    std::sort(sizes.begin(), sizes.end());
    QList<QImage> written;
    QList<QImage> bundled;
    for (int size : sizes) {
        const QImage image = render(svg, size);
        const QString file = QDir(outDir).filePath(QStringLiteral("%1-%2.png").arg(m_icon.name).arg(size));
        if (!writeFile(file, pngBytes(image), error))
            return {};
        // Read back as a desktop would, so a wrong size cannot ship.
        const QImage back(file);
        if (back.size() != QSize(size, size)) {
            error = QStringLiteral("%1 reads back as %2x%3").arg(file).arg(back.width()).arg(back.height());
            return {};
        }
        // The decoded file is returned, not the rendered image, so callers check what was actually
        // written.
        written.append(back);
        // The .ico takes the rendered image, which is then encoded to PNG again by icoBytes().
        if (m_icon.icoSizes.contains(size))
            bundled.append(image);
    }
    if (!bundled.isEmpty()) {
        const QString ico = QDir(outDir).filePath(m_icon.name + QStringLiteral(".ico"));
        if (!writeFile(ico, icoBytes(bundled), error))
            return {};
        QImageReader reader(ico);
        // A count that differs means the directory could not be read as written.
        if (reader.imageCount() != bundled.size()) {
            error = QStringLiteral("%1 holds %2 pictures, expected %3")
                        .arg(ico)
                        .arg(reader.imageCount())
                        .arg(bundled.size());
            return {};
        }
    }
    return written;
}
