/*
 * Lays out and paints one image showing every asset picture with its path and size notes.
 * measure() turns an item into a Cell: its frames set in a grid of up to four columns, shrunk only
 * when the grid would exceed 720x440, plus the text lines and the cell's total size. paint() first
 * flows all cells in rows across a fixed 2400-pixel width, starting a new row and heading for each
 * folder, which fixes the sheet height. Only then does it create the image and paint the header,
 * the headings and the cells at their stored origins.
 */
#include "ContactSheet.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <utility>

namespace {

// All layout measures are in sheet pixels.
constexpr int sheetWidth = 2400;
constexpr int margin = 40;
constexpr int gap = 24;
constexpr int cellPadding = 16;
constexpr int previewPadding = 16;
constexpr int frameGap = 8;
constexpr int maxFrameColumns = 4;
constexpr int maxPreviewWidth = 720;
constexpr int maxPreviewHeight = 440;

const QColor sheetColour(0x1A, 0x1A, 0x1A);
const QColor cellColour(0x2C, 0x2C, 0x2C);
const QColor pathColour(0xE8, 0xE8, 0xE8);
const QColor noteColour(0xA0, 0xA0, 0xA0);
const QColor sectionColour(0x64, 0xB5, 0xF6);

QFont pathFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(20);
    return font;
}

QFont noteFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(16);
    return font;
}

struct Cell
{
    // Points into m_items, so it is only valid while paint() runs.
    const ContactSheet::Item *item = nullptr;
    QSize frameSize; // as painted, after any reduction to fit the sheet
    int columns = 1;
    int rows = 1;
    QSize previewSize;
    QString pathLine;
    QString noteLine;
    QSize size;
    QPoint origin;
};

Cell measure(const ContactSheet::Item &item, int scale)
{
    Cell cell;
    cell.item = &item;
    // The first frame's size stands for every frame, so frames must hold at least one picture.
    const QSize pixels = item.frames.first().size();
    // Six frames give 4 columns and 2 rows; three give 3 columns and 1 row.
    cell.columns = std::min<int>(maxFrameColumns, item.frames.size());
    cell.rows = (int(item.frames.size()) + cell.columns - 1) / cell.columns;
    const int gridWidth = cell.columns * pixels.width() + (cell.columns - 1) * frameGap;
    const int gridHeight = cell.rows * pixels.height() + (cell.rows - 1) * frameGap;
    // Large banners are shown reduced; everything else at its true device pixels.
    const double reduce
        = std::min({1.0, double(maxPreviewWidth) / gridWidth, double(maxPreviewHeight) / gridHeight});
    // A lone 1440x200 banner gives reduce = min(1, 720/1440, 440/200) = 0.5, so its frame is
    // painted at 720x100; the 8-pixel gaps between frames are not reduced.
    cell.frameSize = (QSizeF(pixels) * reduce).toSize();
    cell.previewSize = QSize(cell.columns * cell.frameSize.width() + (cell.columns - 1) * frameGap,
                           cell.rows * cell.frameSize.height() + (cell.rows - 1) * frameGap)
        + QSize(2 * previewPadding, 2 * previewPadding);

    const AssetEntry &entry = item.entry;
    cell.pathLine = entry.path;
    // Logical points times the scale give device pixels: 24x24 pt at scale 2 reads "24x24 pt
    // 48x48 px".
    cell.noteLine = QStringLiteral("%1x%2 pt  %3x%4 px")
                        .arg(entry.logicalSize.width())
                        .arg(entry.logicalSize.height())
                        .arg(entry.logicalSize.width() * scale)
                        .arg(entry.logicalSize.height() * scale);
    if (entry.isAnimated())
        cell.noteLine += QStringLiteral("  %1 frames x %2 ms").arg(entry.frameCount).arg(entry.frameMs);
    // The percentage is rounded: reduce 0.5 shows "(shown at 50%)".
    if (reduce < 1.0)
        cell.noteLine += QStringLiteral("  (shown at %1%)").arg(qRound(reduce * 100));

    const int textWidth = std::max(QFontMetrics(pathFont()).horizontalAdvance(cell.pathLine),
        QFontMetrics(noteFont()).horizontalAdvance(cell.noteLine));
    // Two text lines plus 10 pixels between the preview and the first line.
    const int textHeight = QFontMetrics(pathFont()).height() + QFontMetrics(noteFont()).height() + 10;
    // The cell is as wide as the preview or the widest text line, whichever is larger.
    cell.size = QSize(std::max(cell.previewSize.width(), textWidth) + 2 * cellPadding,
        cell.previewSize.height() + textHeight + 2 * cellPadding);
    return cell;
}

} // namespace

QImage ContactSheet::paint() const
{
    QFont titleFont(QStringLiteral("Noto Sans CJK SC"));
    titleFont.setPixelSize(34);
    titleFont.setBold(true);
    QFont subtitleFont(QStringLiteral("Noto Sans CJK SC"));
    subtitleFont.setPixelSize(18);
    // Two header lines with 24 pixels spare; the subtitle is drawn 8 below the title.
    const int headerHeight = QFontMetrics(titleFont).height() + QFontMetrics(subtitleFont).height() + 24;

    // Cells flow left to right; each asset folder starts a new row under its own heading.
    QFont sectionFont(QStringLiteral("DejaVu Sans Mono"));
    sectionFont.setPixelSize(24);
    sectionFont.setBold(true);
    const int sectionHeight = QFontMetrics(sectionFont).height() + 8;
    QList<Cell> cells;
    QList<std::pair<QString, int>> sections; // folder and the y of its heading
    cells.reserve(m_items.size());
    int x = margin;
    // Starts one gap above the first row: the first item always opens a section, which adds
    // rowHeight 0 plus gap, putting its heading at margin + headerHeight.
    int y = margin + headerHeight - gap;
    int rowHeight = 0;
    for (const Item &item : m_items) {
        Cell cell = measure(item, m_scale);
        // The folder is the path up to its last '/': "client/assets/icons/play.png" gives
        // "client/assets/icons/".
        const QString folder = item.entry.path.section(u'/', 0, -2) + u'/';
        // Only the previous heading is compared, so items are expected grouped by folder; a folder
        // met again later gets a second heading.
        const bool newSection = sections.isEmpty() || sections.last().first != folder;
        // Wraps only when the row already holds a cell, so a cell wider than the sheet still gets
        // a row of its own.
        if (newSection || (x > margin && x + cell.size.width() > sheetWidth - margin)) {
            x = margin;
            y += rowHeight + gap;
            rowHeight = 0;
        }
        if (newSection) {
            sections.append({folder, y});
            y += sectionHeight;
        }
        cell.origin = QPoint(x, y);
        x += cell.size.width() + gap;
        rowHeight = std::max(rowHeight, cell.size.height());
        cells.append(cell);
    }
    // The sheet ends one margin below the tallest cell of the last row.
    const int sheetHeight = y + rowHeight + margin;

    QImage sheet(sheetWidth, sheetHeight, QImage::Format_RGB32);
    sheet.fill(sheetColour);
    QPainter painter(&sheet);
    painter.setRenderHints(
        QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);

    painter.setPen(pathColour);
    painter.setFont(titleFont);
    painter.drawText(QPoint(margin, margin + QFontMetrics(titleFont).ascent()),
        QStringLiteral("Qirvo client/assets — %1 pictures").arg(m_items.size()));
    painter.setPen(noteColour);
    painter.setFont(subtitleFont);
    painter.drawText(
        QPoint(margin, margin + QFontMetrics(titleFont).height() + 8 + QFontMetrics(subtitleFont).ascent()),
        QStringLiteral("Each picture as written to disk (%1x its logical size), on the surface it is "
                       "used on. Animated pictures show every frame.")
            .arg(m_scale));

    painter.setFont(sectionFont);
    painter.setPen(sectionColour);
    for (const auto &[folder, top] : sections)
        painter.drawText(QPoint(margin, top + QFontMetrics(sectionFont).ascent()), folder);

    for (const Cell &cell : cells) {
        const QRect cellRect(cell.origin, cell.size);
        QPainterPath cellShape;
        cellShape.addRoundedRect(cellRect, 12, 12);
        painter.fillPath(cellShape, cellColour);

        const QRect previewRect(cell.origin + QPoint(cellPadding, cellPadding), cell.previewSize);
        QPainterPath previewShape;
        previewShape.addRoundedRect(previewRect, 8, 8);
        // Each picture is shown on its entry's backdrop colour, the surface it is used on.
        painter.fillPath(previewShape, cell.item->entry.backdrop);

        for (qsizetype i = 0; i < cell.item->frames.size(); ++i) {
            const int column = int(i) % cell.columns;
            const int row = int(i) / cell.columns;
            const QPoint at = previewRect.topLeft() + QPoint(previewPadding, previewPadding)
                + QPoint(
                    column * (cell.frameSize.width() + frameGap), row * (cell.frameSize.height() + frameGap));
            // Drawing into frameSize scales each frame down when the cell was reduced.
            painter.drawImage(QRect(at, cell.frameSize), cell.item->frames.at(i));
        }

        // Text starts 10 pixels below the preview; bottom() is the last pixel row inside it.
        int textY = previewRect.bottom() + 10;
        painter.setFont(pathFont());
        painter.setPen(pathColour);
        textY += QFontMetrics(pathFont()).ascent();
        painter.drawText(QPoint(cellRect.left() + cellPadding, textY), cell.pathLine);
        painter.setFont(noteFont());
        painter.setPen(noteColour);
        // The note's baseline sits the path's descent, the note's ascent and 4 more pixels below
        // the path's baseline.
        textY += QFontMetrics(pathFont()).descent() + QFontMetrics(noteFont()).ascent() + 4;
        painter.drawText(QPoint(cellRect.left() + cellPadding, textY), cell.noteLine);
    }
    painter.end();
    return sheet;
}
