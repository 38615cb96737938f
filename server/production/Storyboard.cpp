#include "Storyboard.h"

#include "Artist.h"
#include "SeedCatalogue.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QSet>

Q_LOGGING_CATEGORY(lcStoryboard, "qirvo.server.storyboard")

namespace {

// painting_status values: 0 waiting, 1 painting, 2 painted.
constexpr int kPainting = 1;
constexpr int kPainted = 2;

// 128 random bits: a picture's address is its only protection.
QString newPictureFile()
{
    QString name;
    for (int i = 0; i < 4; ++i)
        name += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return name + QStringLiteral(".png");
}

quint32 newSeed()
{
    return QRandomGenerator::global()->generate() & 0x7fffffff;
}

} // namespace

QString Storyboard::kindName(int kind)
{
    switch (kind) {
    case FaceRepair:
        return QStringLiteral("面部修复");
    case SceneRepaint:
        return QStringLiteral("场景精修");
    default:
        return QStringLiteral("原图");
    }
}

Storyboard::Storyboard(Store &store, const SeedCatalogue &catalogue, QString mediaRoot)
    : m_store(store)
    , m_catalogue(catalogue)
    , m_pictureDir(std::move(mediaRoot) + QStringLiteral("/frame"))
{ }

QString Storyboard::pictureUrl(const QString &base, const QString &file) const
{
    return file.isEmpty() ? QString() : QStringLiteral("%1/media/frame/%2").arg(base, file);
}

QImage Storyboard::paint(const QVariantMap &work, Kind kind, quint32 seed) const
{
    const auto style = m_catalogue.style(work.value(QStringLiteral("style_id")).toLongLong());
    const auto size = m_catalogue.size(work.value(QStringLiteral("size_id")).toLongLong());
    if (!style || !size)
        return QImage();
    const QSize pixels(size->value(QStringLiteral("video_width")).toInt(720),
        size->value(QStringLiteral("video_height")).toInt(1280));
    const QString motif = style->value(QStringLiteral("motif")).toString();
    const QJsonArray colors = style->value(QStringLiteral("colors")).toArray();
    if (kind == SceneRepaint) {
        // Some motifs look the same whatever the seed, so a repaint also frames the scene anew:
        // a wider painting, cut at a place the seed chooses, mirrored for odd seeds.
        const QSize wide = pixels * 1.35;
        const QImage scene = Artist::scene(motif, colors, wide, seed);
        const int dx = int((seed >> 1) % quint32(wide.width() - pixels.width() + 1));
        const int dy = int((seed >> 11) % quint32(wide.height() - pixels.height() + 1));
        QImage framed = scene.copy(QRect(QPoint(dx, dy), pixels));
        return seed & 1 ? framed.mirrored(true, false) : framed;
    }
    QImage image = Artist::scene(motif, colors, pixels, seed);
    if (kind == FaceRepair) {
        // The same scene, retouched: warm light on the middle of the picture, shadows lifted.
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_Screen);
        const QPointF centre(pixels.width() * 0.5, pixels.height() * 0.4);
        QRadialGradient glow(centre, std::max(pixels.width(), pixels.height()) * 0.55);
        glow.setColorAt(0, QColor(255, 226, 196, 120));
        glow.setColorAt(0.6, QColor(255, 210, 180, 40));
        glow.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(image.rect(), glow);
        p.fillRect(image.rect(), QColor(40, 36, 48, 60));
    }
    return image;
}

bool Storyboard::save(const QImage &image, const QString &file) const
{
    if (image.isNull() || !QDir().mkpath(m_pictureDir))
        return false;
    const QString target = m_pictureDir + QLatin1Char('/') + file;
    const QString partial = target + QStringLiteral(".part");
    if (!image.save(partial, "PNG") || !QFile::rename(partial, target)) {
        QFile::remove(partial);
        return false;
    }
    return true;
}

std::optional<QList<qint64>> Storyboard::addFrames(qint64 workId, const QStringList &texts)
{
    const QVariantMap work
        = m_store.selectOne(QStringLiteral("SELECT style_id, size_id FROM works WHERE id = ?"), {workId});
    if (work.isEmpty() || texts.isEmpty())
        return std::nullopt;

    // Rows first, marked as painting, so a picture file never exists without a row naming it.
    struct Shot
    {
        qint64 frameId = -1;
        qint64 candidateId = -1;
        quint32 seed = 0;
        QString file;
    };
    QList<Shot> shots;
    const bool stored = m_store.transaction([&] {
        const int first
            = m_store
                  .selectOne(
                      QStringLiteral("SELECT COALESCE(MAX(position), 0) AS p FROM frames WHERE work_id = ?"),
                      {workId})
                  .value(QStringLiteral("p"))
                  .toInt();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            Shot shot{-1, -1, newSeed(), newPictureFile()};
            shot.frameId = m_store.insert(
                QStringLiteral(
                    "INSERT INTO frames (work_id, position, text, created_at) VALUES (?, ?, ?, ?)"),
                {workId, first + int(i) + 1, texts.at(i), Store::now()});
            if (shot.frameId < 0)
                return false;
            shot.candidateId = m_store.insert(
                QStringLiteral(
                    "INSERT INTO candidates (frame_id, kind, seed, file, painting_status, created_at) "
                    "VALUES (?, ?, ?, ?, ?, ?)"),
                {shot.frameId, int(Original), shot.seed, shot.file, kPainting, Store::now()});
            if (shot.candidateId < 0
                || m_store.change(QStringLiteral("UPDATE frames SET original_id = ? WHERE id = ?"),
                       {shot.candidateId, shot.frameId})
                    != 1)
                return false;
            shots << shot;
        }
        return true;
    });
    if (!stored)
        return std::nullopt;

    QList<qint64> ids;
    for (const Shot &shot : std::as_const(shots)) {
        if (!save(paint(work, Original, shot.seed), shot.file)) {
            qCWarning(lcStoryboard) << "cannot paint the shots of work" << workId;
            for (const Shot &undo : std::as_const(shots)) {
                m_store.change(QStringLiteral("DELETE FROM frames WHERE id = ?"), {undo.frameId});
                QFile::remove(m_pictureDir + QLatin1Char('/') + undo.file);
            }
            return std::nullopt;
        }
        m_store.change(QStringLiteral("UPDATE candidates SET painting_status = ? WHERE id = ?"),
            {kPainted, shot.candidateId});
        ids << shot.frameId;
    }
    return ids;
}

std::optional<QVariantMap> Storyboard::ownWork(qint64 userId, qint64 workId)
{
    const QVariantMap row
        = m_store.selectOne(QStringLiteral("SELECT id, status, is_description, is_subtitles, bgm_id FROM "
                                           "works WHERE id = ? AND user_id = ?"),
            {workId, userId});
    return row.isEmpty() ? std::nullopt : std::optional<QVariantMap>(row);
}

std::optional<QVariantMap> Storyboard::ownFrame(qint64 userId, qint64 frameId)
{
    const QVariantMap row = m_store.selectOne(
        QStringLiteral("SELECT f.id, f.work_id, f.is_delete, w.style_id, w.size_id FROM frames f "
                       "JOIN works w ON w.id = f.work_id WHERE f.id = ? AND w.user_id = ?"),
        {frameId, userId});
    return row.isEmpty() ? std::nullopt : std::optional<QVariantMap>(row);
}

std::optional<QVariantMap> Storyboard::candidate(qint64 frameId, qint64 candidateId)
{
    const QVariantMap row = m_store.selectOne(
        QStringLiteral(
            "SELECT id, kind, seed, painting_status, is_new FROM candidates WHERE id = ? AND frame_id = ?"),
        {candidateId, frameId});
    return row.isEmpty() ? std::nullopt : std::optional<QVariantMap>(row);
}

QJsonArray Storyboard::frames(qint64 workId, const QString &base)
{
    const auto rows = m_store.select(
        QStringLiteral(
            "SELECT f.id, f.text, f.chosen_id, f.is_delete, f.is_repair, f.repair_str,"
            " o.file AS original_file, c.id AS current_id, c.file AS current_file, c.kind AS current_kind,"
            " EXISTS (SELECT 1 FROM candidates n WHERE n.frame_id = f.id AND n.is_new = 1) AS has_new,"
            " EXISTS (SELECT 1 FROM candidates q WHERE q.frame_id = f.id AND q.painting_status < 2) AS "
            "painting "
            "FROM frames f "
            "LEFT JOIN candidates o ON o.id = f.original_id "
            "LEFT JOIN candidates c ON c.id = COALESCE(f.chosen_id, f.original_id) "
            "WHERE f.work_id = ? ORDER BY f.position, f.id"),
        {workId});
    QJsonArray list;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantMap &row = rows.at(i);
        const QString originalUrl = pictureUrl(base, row.value(QStringLiteral("original_file")).toString());
        const QString currentUrl = pictureUrl(base, row.value(QStringLiteral("current_file")).toString());
        list << QJsonObject{
            {QStringLiteral("detail_id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("work_id"), workId},
            {QStringLiteral("repaint_id"), row.value(QStringLiteral("current_id")).toLongLong()},
            {QStringLiteral("text"), row.value(QStringLiteral("text")).toString()},
            {QStringLiteral("painting_url"), originalUrl},
            {QStringLiteral("select_painting_url"), currentUrl.isEmpty() ? originalUrl : currentUrl},
            {QStringLiteral("is_select"), row.value(QStringLiteral("chosen_id")).isNull() ? 0 : 1},
            {QStringLiteral("is_new"), row.value(QStringLiteral("has_new")).toInt() ? 1 : 0},
            {QStringLiteral("is_queue"), row.value(QStringLiteral("painting")).toInt() ? 1 : 0},
            {QStringLiteral("is_delete"), row.value(QStringLiteral("is_delete")).toInt()},
            {QStringLiteral("is_repair"), row.value(QStringLiteral("is_repair")).toInt()},
            {QStringLiteral("repair_str"), row.value(QStringLiteral("repair_str")).toString()},
            {QStringLiteral("text_index_str"), QStringLiteral("镜头%1").arg(i + 1)},
            {QStringLiteral("repaint_type_str"), kindName(row.value(QStringLiteral("current_kind")).toInt())},
        };
    }
    return list;
}

QJsonArray Storyboard::candidates(qint64 frameId, const QString &base)
{
    const auto rows = m_store.select(
        QStringLiteral(
            "SELECT c.id, c.kind, c.file, c.painting_status, c.is_new,"
            " c.id = COALESCE(f.chosen_id, f.original_id) AS is_select "
            "FROM candidates c JOIN frames f ON f.id = c.frame_id WHERE c.frame_id = ? ORDER BY c.id"),
        {frameId});
    QJsonArray list;
    for (const QVariantMap &row : rows) {
        list << QJsonObject{
            {QStringLiteral("detail_id"), frameId},
            {QStringLiteral("repaint_id"), row.value(QStringLiteral("id")).toLongLong()},
            {QStringLiteral("painting_url"), pictureUrl(base, row.value(QStringLiteral("file")).toString())},
            {QStringLiteral("painting_status"), row.value(QStringLiteral("painting_status")).toInt()},
            {QStringLiteral("is_new"), row.value(QStringLiteral("is_new")).toInt()},
            {QStringLiteral("is_select"), row.value(QStringLiteral("is_select")).toInt() ? 1 : 0},
            {QStringLiteral("repaint_type_str"), kindName(row.value(QStringLiteral("kind")).toInt())},
        };
    }
    return list;
}

int Storyboard::activeFrameCount(qint64 workId)
{
    return m_store
        .selectOne(
            QStringLiteral("SELECT COUNT(*) AS n FROM frames WHERE work_id = ? AND is_delete = 0"), {workId})
        .value(QStringLiteral("n"))
        .toInt();
}

bool Storyboard::setDeleted(qint64 frameId, bool deleted)
{
    return m_store.change(
               QStringLiteral("UPDATE frames SET is_delete = ? WHERE id = ?"), {deleted ? 1 : 0, frameId})
        == 1;
}

bool Storyboard::markSeen(qint64 candidateId)
{
    return m_store.change(QStringLiteral("UPDATE candidates SET is_new = 0 WHERE id = ?"), {candidateId})
        == 1;
}

bool Storyboard::use(qint64 frameId, qint64 candidateId)
{
    return m_store.transaction([&] {
        // Choosing the first picture again is the same as having chosen nothing.
        return m_store.change(
                   QStringLiteral("UPDATE frames SET chosen_id = NULLIF(?, original_id), is_repair = 0, "
                                  "repair_str = '' WHERE id = ?"),
                   {candidateId, frameId})
            == 1
            && markSeen(candidateId);
    });
}

bool Storyboard::setText(qint64 frameId, const QString &text)
{
    return m_store.change(QStringLiteral("UPDATE frames SET text = ? WHERE id = ?"), {text, frameId}) == 1;
}

std::optional<qint64> Storyboard::repaint(
    qint64 frameId, const QVariantMap &source, Kind kind, const QString &prompt)
{
    const auto frame = m_store.selectOne(
        QStringLiteral(
            "SELECT w.style_id, w.size_id FROM frames f JOIN works w ON w.id = f.work_id WHERE f.id = ?"),
        {frameId});
    if (frame.isEmpty())
        return std::nullopt;
    // A face repair retouches the same scene; a scene repaint composes a new one.
    const quint32 seed = kind == FaceRepair ? source.value(QStringLiteral("seed")).toUInt() : newSeed();
    const QString file = newPictureFile();
    const qint64 id = m_store.insert(
        QStringLiteral(
            "INSERT INTO candidates (frame_id, kind, seed, file, prompt, painting_status, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {frameId, int(kind), seed, file, prompt, kPainting, Store::now()});
    if (id < 0)
        return std::nullopt;
    if (!save(paint(frame, kind, seed), file)) {
        qCWarning(lcStoryboard) << "cannot paint a new picture for shot" << frameId;
        m_store.change(QStringLiteral("DELETE FROM candidates WHERE id = ?"), {id});
        return std::nullopt;
    }
    const QString note = QStringLiteral("%1已完成，请在图片列表中选用").arg(kindName(kind));
    const bool recorded = m_store.transaction([&] {
        return m_store.change(
                   QStringLiteral("UPDATE candidates SET painting_status = ?, is_new = 1 WHERE id = ?"),
                   {kPainted, id})
            == 1
            && m_store.change(QStringLiteral("UPDATE frames SET is_repair = 1, repair_str = ? WHERE id = ?"),
                   {note, frameId})
            == 1;
    });
    if (!recorded)
        return std::nullopt;
    return id;
}

int Storyboard::removeUnusedPictures()
{
    const QDir dir(m_pictureDir);
    const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.isEmpty())
        return 0;
    QSet<QString> named;
    for (const QVariantMap &row : m_store.select(QStringLiteral("SELECT file FROM candidates")))
        named.insert(row.value(QStringLiteral("file")).toString());
    int removed = 0;
    for (const QString &file : files) {
        if (!named.contains(file) && QFile::remove(dir.filePath(file)))
            ++removed;
    }
    return removed;
}

QImage Storyboard::paintAgain(const QString &file)
{
    const QVariantMap row = m_store.selectOne(
        QStringLiteral("SELECT c.kind, c.seed, w.style_id, w.size_id FROM candidates c JOIN frames f ON f.id "
                       "= c.frame_id "
                       "JOIN works w ON w.id = f.work_id WHERE c.file = ? AND c.painting_status = ?"),
        {file, kPainted});
    if (row.isEmpty())
        return QImage();
    return paint(
        row, Kind(row.value(QStringLiteral("kind")).toInt()), row.value(QStringLiteral("seed")).toUInt());
}
