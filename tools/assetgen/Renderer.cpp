#include "Renderer.h"

#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// The SVG's own width/height must be the logical size the client shows it at, so a
// source drawn for another size cannot slip in unnoticed.
bool openSource(const AssetEntry &entry, const QString &svgFile, QSvgRenderer &svg, QString &error)
{
    if (!QFileInfo::exists(svgFile)) {
        error = QStringLiteral("source %1 does not exist").arg(svgFile);
        return false;
    }
    if (!svg.load(svgFile) || !svg.isValid()) {
        error = QStringLiteral("cannot parse %1").arg(svgFile);
        return false;
    }
    if (svg.defaultSize() != entry.logicalSize) {
        error = QStringLiteral("%1 declares %2x%3, the manifest says %4x%5")
                    .arg(entry.source)
                    .arg(svg.defaultSize().width())
                    .arg(svg.defaultSize().height())
                    .arg(entry.logicalSize.width())
                    .arg(entry.logicalSize.height());
        return false;
    }
    return true;
}

QImage blankCanvas(const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

QImage Renderer::renderStill(const AssetEntry &entry, const QString &svgFile, QString &error) const
{
    QSvgRenderer svg;
    if (!openSource(entry, svgFile, svg, error))
        return {};
    QImage image = blankCanvas(entry.logicalSize * m_scale);
    QPainter painter(&image);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    svg.render(&painter, QRectF(QPointF(0, 0), image.size()));
    painter.end();
    return image;
}

QList<QImage> Renderer::renderFrames(const AssetEntry &entry, const QString &svgFile, QString &error) const
{
    QSvgRenderer svg;
    if (!openSource(entry, svgFile, svg, error))
        return {};
    const QRectF canvas = svg.viewBoxF();
    QList<QImage> frames;
    for (int n = 0; n < entry.frameCount; ++n) {
        const QString id = QStringLiteral("frame-%1").arg(n);
        if (!svg.elementExists(id)) {
            error = QStringLiteral("%1 has no group \"%2\"").arg(entry.source, id);
            return {};
        }
        // Frames live in <defs>: a group hidden with display="none" is not drawn even by id.
        // Rendering by id maps the element's bounds onto the target, so every frame carries
        // a rectangle spanning the whole canvas; anything else would shift or stretch it.
        const QRectF bounds = svg.boundsOnElement(id);
        if (qAbs(bounds.left() - canvas.left()) > 0.01 || qAbs(bounds.top() - canvas.top()) > 0.01
            || qAbs(bounds.width() - canvas.width()) > 0.01
            || qAbs(bounds.height() - canvas.height()) > 0.01) {
            error = QStringLiteral("%1: group \"%2\" does not span the canvas (needs a full-size rect)")
                        .arg(entry.source, id);
            return {};
        }
        QImage image = blankCanvas(entry.logicalSize * m_scale);
        image.fill(entry.matte);
        QPainter painter(&image);
        painter.setRenderHints(
            QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
        svg.render(&painter, id, QRectF(QPointF(0, 0), image.size()));
        painter.end();
        frames.append(image.convertToFormat(QImage::Format_RGB32));
    }
    return frames;
}
