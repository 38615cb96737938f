/*
 * Keeps a work's shots and their candidate pictures in the store and paints those pictures into
 * the frame folder under the media root. addFrames creates shot rows whose first candidate is
 * marked as painting. paintCandidate later paints one candidate from its row, saves the file and
 * then marks the row painted, so a picture is always written before the store calls it done.
 * Request handlers read shots and candidates as JSON, choose, delete, edit or repaint them.
 * Start-up helpers settle pictures a stop interrupted and delete media files no row names. Every
 * picture is painted again from its row alone (kind, seed, prompt, earlier shots), so a lost file
 * can be rebuilt as it was.
 */
#include "Storyboard.h"

#include "MediaFile.h"
#include "Painter.h"
#include "SeedCatalogue.h"
#include "Store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>

Q_LOGGING_CATEGORY(lcStoryboard, "qirvo.server.storyboard")

namespace {

// painting_status values: 0 waiting, 1 painting, 2 painted.
constexpr int kPainting = 1;
// Candidates at or above this status count as finished; several queries below use the literal 2 in
// the same sense.
constexpr int kPainted = 2;

QString newPictureFile()
{
    // The name is random and has no link to the candidate id; callers store it in the candidate
    // row before the file is painted.
    return Storyboard::unguessableName() + QStringLiteral(".png");
}

quint32 newSeed()
{
    // The mask keeps the seed within 31 bits, so it stays non-negative when read as a signed
    // 32-bit number; paint() reads it back with toUInt().
    return QRandomGenerator::global()->generate() & 0x7fffffff;
}

} // namespace

QString Storyboard::unguessableName()
{
    // 128 random bits: media are served without a session, so the name is their only protection.
    QString name;
    // Four 32-bit values from the system generator, each padded to 8 hex digits, make the 32 hex
    // digits that removeWorkMedia's pattern expects.
    for (int i = 0; i < 4; ++i)
        name += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return name;
}

QString Storyboard::kindName(int kind)
{
    // Any kind other than the two repaints, including unknown values, gets the original picture's
    // display name.
    switch (kind) {
    case FaceRepair:
        return QStringLiteral("面部修复");
    case SceneRepaint:
        return QStringLiteral("场景精修");
    default:
        return QStringLiteral("原图");
    }
}

Storyboard::Storyboard(Store &store, const SeedCatalogue &catalogue, QString mediaRoot, double scale)
    : m_store(store)
    , m_catalogue(catalogue)
    , m_mediaRoot(std::move(mediaRoot))
    , m_pictureDir(m_mediaRoot + QStringLiteral("/frame"))
    , m_scale(scale)
{ }

QString Storyboard::pictureUrl(const QString &base, const QString &file) const
{
    // An empty file name, as from a LEFT JOIN that found no candidate, gives an empty URL rather
    // than one ending in a slash.
    return file.isEmpty() ? QString() : QStringLiteral("%1/media/frame/%2").arg(base, file);
}

QSize Storyboard::pictureSize(qint64 sizeId) const
{
    const auto size = m_catalogue.size(sizeId);
    if (!size)
        return QSize();
    // Even sides, as the video encoder needs them.
    auto side = [this](int pixels) { return std::max(2, int(std::lround(pixels * m_scale / 2)) * 2); };
    // A catalogue entry without the two keys falls back to 720 by 1280 before scaling.
    return QSize(side(size->value(QStringLiteral("video_width")).toInt(720)),
        side(size->value(QStringLiteral("video_height")).toInt(1280)));
}

Scene Storyboard::sceneOf(const QVariantMap &row) const
{
    // The story so far, from the first texts of the shots before this one (which never change),
    // so the picture follows the setting they set, and is painted the same every time.
    const auto before = m_store.select(
        QStringLiteral("SELECT c.prompt FROM frames f JOIN candidates c ON c.id = f.original_id "
                       "WHERE f.work_id = ? AND f.position < ? ORDER BY f.position DESC LIMIT 12"),
        {row.value(QStringLiteral("work_id")), row.value(QStringLiteral("position"))});
    // The query returns the nearest 12 shots first; walking it backwards reads them oldest first,
    // each one given the story built from those before it.
    std::optional<Scene> story;
    for (auto it = before.crbegin(); it != before.crend(); ++it)
        story = Scene::read(it->value(QStringLiteral("prompt")).toString(), story ? &*story : nullptr);
    return Scene::read(row.value(QStringLiteral("prompt")).toString(), story ? &*story : nullptr);
}

QImage Storyboard::paint(const QVariantMap &row) const
{
    // An unknown style or size gives a null image, which save() turns into an error.
    const auto style = m_catalogue.style(row.value(QStringLiteral("style_id")).toLongLong());
    const QSize pixels = pictureSize(row.value(QStringLiteral("size_id")).toLongLong());
    if (!style || pixels.isEmpty())
        return QImage();
    const int kind = row.value(QStringLiteral("kind")).toInt();
    const quint32 seed = row.value(QStringLiteral("seed")).toUInt();
    const Scene scene = sceneOf(row);
    if (kind == SceneRepaint) {
        // A repaint also frames the scene anew: a wider painting, cut at a place the seed
        // chooses, mirrored for odd seeds.
        const QSize wide = pixels * 1.35;
        // With pixels 720 by 1280 the wide painting is 972 by 1728, so dx is (seed >> 1) % 253 and
        // dy is (seed >> 11) % 449, keeping the cut wholly inside it.
        const QImage painted = Painter::paint(*style, wide, scene, seed, false);
        const int dx = int((seed >> 1) % quint32(wide.width() - pixels.width() + 1));
        const int dy = int((seed >> 11) % quint32(wide.height() - pixels.height() + 1));
        QImage framed = painted.copy(QRect(QPoint(dx, dy), pixels));
        // The lowest seed bit picks mirroring, while dx starts from bit 1, so the two choices use
        // different bits.
        return seed & 1 ? framed.mirrored(true, false) : framed;
    }
    // A face repair paints the same scene with the figures' faces painted more finely.
    return Painter::paint(*style, pixels, scene, seed, kind == FaceRepair);
}

bool Storyboard::save(const QImage &image, const QString &file, QString *error) const
{
    if (image.isNull()) {
        *error = QStringLiteral("picture %1 could not be painted").arg(file);
        return false;
    }
    // mkpath also succeeds when the folder already exists, so this is checked on every save.
    if (!QDir().mkpath(m_pictureDir)) {
        *error = QStringLiteral("cannot create %1").arg(m_pictureDir);
        return false;
    }
    return MediaFile::replace(m_pictureDir + QLatin1Char('/') + file, MediaFile::png(image), error);
}

std::optional<QList<qint64>> Storyboard::addFrames(qint64 workId, const QStringList &texts)
{
    // Nothing is written for an empty text list or an unknown work.
    if (texts.isEmpty()
        || m_store.selectOne(QStringLiteral("SELECT id FROM works WHERE id = ?"), {workId}).isEmpty())
        return std::nullopt;
    // Rows only, marked as painting: the line paints them next (or again after a restart), and
    // a picture file never exists without a row naming it.
    QList<qint64> ids;
    const bool stored = m_store.transaction([&] {
        // New shots continue after the highest position: with shots up to 3 and two texts, they
        // get positions 4 and 5. With no shots yet, COALESCE makes the first one 1.
        const int first
            = m_store
                  .selectOne(
                      QStringLiteral("SELECT COALESCE(MAX(position), 0) AS p FROM frames WHERE work_id = ?"),
                      {workId})
                  .value(QStringLiteral("p"))
                  .toInt();
        for (qsizetype i = 0; i < texts.size(); ++i) {
            // The frame is inserted before its candidate because the candidate needs frame_id;
            // original_id is then filled in by the update below.
            const qint64 frameId = m_store.insert(
                QStringLiteral(
                    "INSERT INTO frames (work_id, position, text, created_at) VALUES (?, ?, ?, ?)"),
                {workId, first + int(i) + 1, texts.at(i), Store::now()});
            // The candidate keeps the text it was painted from, so it can be painted again the same.
            const qint64 candidateId = m_store.insert(
                QStringLiteral("INSERT INTO candidates (frame_id, kind, seed, file, prompt, painting_status, "
                               "created_at) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                {frameId, int(Original), newSeed(), newPictureFile(), texts.at(i), kPainting, Store::now()});
            // Anything but exactly one changed row makes the whole transaction report failure, and
            // addFrames then returns nothing.
            if (m_store.change(
                    QStringLiteral("UPDATE frames SET original_id = ? WHERE id = ?"), {candidateId, frameId})
                != 1)
                return false;
            ids << frameId;
        }
        return true;
    });
    if (!stored)
        return std::nullopt;
    return ids;
}

bool Storyboard::hasFrames(qint64 workId)
{
    return !m_store.selectOne(QStringLiteral("SELECT id FROM frames WHERE work_id = ? LIMIT 1"), {workId})
                .isEmpty();
}

QList<qint64> Storyboard::unpaintedPictures(qint64 workId)
{
    QList<qint64> ids;
    // Kind 0 is Original: a positive workId selects that work's first pictures; zero or less
    // selects every pending repaint across all works.
    const QString sql = workId > 0
        ? QStringLiteral("SELECT c.id FROM candidates c JOIN frames f ON f.id = c.frame_id "
                         "WHERE f.work_id = ? AND c.kind = 0 AND c.painting_status < 2 ORDER BY c.id")
        : QStringLiteral("SELECT id FROM candidates WHERE kind <> 0 AND painting_status < 2 ORDER BY id");
    for (const QVariantMap &row : m_store.select(sql, workId > 0 ? QVariantList{workId} : QVariantList{}))
        ids << row.value(QStringLiteral("id")).toLongLong();
    return ids;
}

bool Storyboard::paintCandidate(qint64 candidateId, QString *error)
{
    const QVariantMap row = m_store.selectOne(
        QStringLiteral(
            "SELECT c.id, c.frame_id, c.kind, c.seed, c.file, c.prompt, f.work_id, f.position, w.style_id, "
            "w.size_id FROM candidates c JOIN frames f ON f.id = c.frame_id JOIN works w ON w.id = f.work_id "
            "WHERE c.id = ?"),
        {candidateId});
    // The joins also drop candidates whose frame or work is gone, and those count as done too.
    if (row.isEmpty())
        return true; // deleted meanwhile: nothing left to paint
    const QString file = row.value(QStringLiteral("file")).toString();
    const int kind = row.value(QStringLiteral("kind")).toInt();
    // paint() runs outside any transaction, so the store is not held while painting.
    if (!save(paint(row), file, error)) {
        // A repaint that cannot be made is dropped, not tried for ever; a first picture fails
        // its work instead.
        if (kind != Original)
            m_store.change(QStringLiteral("DELETE FROM candidates WHERE id = ?"), {candidateId});
        return false;
    }
    const QString note = QStringLiteral("%1已完成，请在图片列表中选用").arg(kindName(kind));
    const QString path = m_pictureDir + QLatin1Char('/') + file;
    // kept turns false when the candidate's row vanished while its picture was painted, leaving
    // the update with nothing to change.
    bool kept = true;
    try {
        m_store.transaction([&] {
            // A first picture is only marked painted; it sets no is_new flag and no repair note on
            // its shot.
            if (kind == Original) {
                kept
                    = m_store.change(QStringLiteral("UPDATE candidates SET painting_status = ? WHERE id = ?"),
                          {kPainted, candidateId})
                    == 1;
                return true;
            }
            kept = m_store.change(
                       QStringLiteral("UPDATE candidates SET painting_status = ?, is_new = 1 WHERE id = ?"),
                       {kPainted, candidateId})
                == 1;
            // The note shows on the shot until use() clears is_repair and repair_str.
            m_store.change(QStringLiteral("UPDATE frames SET is_repair = 1, repair_str = ? WHERE id = ?"),
                {note, row.value(QStringLiteral("frame_id"))});
            return true;
        });
    } catch (const StoreError &) {
        // Not marked painted: the picture goes with the candidate its caller gives up.
        QFile::remove(path);
        // The exception is passed on so the caller can fail or drop the job.
        throw;
    }
    // The work (or the shot) went while its picture was painted: no file without its row.
    if (!kept)
        QFile::remove(path);
    return true;
}

QList<Storyboard::Shot> Storyboard::shots(qint64 workId)
{
    QList<Shot> list;
    // Each shot uses its chosen candidate, or its original when none is chosen; deleted shots are
    // left out, and ties in position fall back to insertion order.
    const auto rows
        = m_store.select(QStringLiteral("SELECT f.text, c.file, c.painting_status FROM frames f "
                                        "JOIN candidates c ON c.id = COALESCE(f.chosen_id, f.original_id) "
                                        "WHERE f.work_id = ? AND f.is_delete = 0 ORDER BY f.position, f.id"),
            {workId});
    for (const QVariantMap &row : rows) {
        // painted is false for a candidate still marked as painting, for example when a work is
        // assembled again.
        list << Shot{row.value(QStringLiteral("text")).toString(),
            m_pictureDir + QLatin1Char('/') + row.value(QStringLiteral("file")).toString(),
            row.value(QStringLiteral("painting_status")).toInt() >= kPainted};
    }
    return list;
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
        QStringLiteral("SELECT f.id, f.work_id, f.position, f.is_delete, w.style_id, w.size_id FROM frames f "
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
    // Unlike shots(), deleted shots are included and both joins are LEFT, so a shot without
    // candidates still appears, with empty picture URLs.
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
        // Values come from SQL as variants, so the EXISTS results are turned into 0 or 1 here.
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
    // Returns false for an unknown frame id, since no row changes.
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
    // The lambda's result decides the transaction: when the frame update hits no row, markSeen is
    // skipped by && and false is returned.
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
    // The new candidate takes its text from the source candidate's stored prompt, so a repaint of
    // a repaint keeps the first text unless the user gave a new one.
    const QVariantMap original = m_store.selectOne(
        QStringLiteral("SELECT prompt FROM candidates WHERE id = ?"), {source.value(QStringLiteral("id"))});
    // A face repair retouches the same scene; a scene repaint composes a new one, from the
    // user's description when there is one.
    const quint32 seed = kind == FaceRepair ? source.value(QStringLiteral("seed")).toUInt() : newSeed();
    const QString text = kind == SceneRepaint && !prompt.isEmpty()
        ? prompt
        : original.value(QStringLiteral("prompt")).toString();
    // Only the row is added here, marked as painting; the picture is painted later, through
    // unpaintedPictures(0) and paintCandidate.
    const qint64 id = m_store.insert(
        QStringLiteral(
            "INSERT INTO candidates (frame_id, kind, seed, file, prompt, painting_status, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {frameId, int(kind), seed, newPictureFile(), text, kPainting, Store::now()});
    return id;
}

// Only original pictures are settled this way; works still queued are skipped because their job
// will paint them.
int Storyboard::settleInterruptedPictures()
{
    // Repaints still waiting are painted by the line as soon as it starts.
    return m_store.change(
        QStringLiteral("UPDATE candidates SET painting_status = ? WHERE kind = ? AND painting_status < ? "
                       "AND frame_id IN (SELECT id FROM frames WHERE work_id NOT IN "
                       "(SELECT work_id FROM queue WHERE work_id IS NOT NULL))"),
        {kPainted, int(Original), kPainted});
}

int Storyboard::removeUnusedPictures()
{
    const QDir dir(m_pictureDir);
    // Only .png files in the frame folder are considered; other files are left alone.
    const QStringList files = dir.entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.isEmpty())
        return 0;
    QSet<QString> named;
    // Every candidate's file name counts, painted or not, so a picture whose row is still waiting
    // to be painted is kept.
    for (const QVariantMap &row : m_store.select(QStringLiteral("SELECT file FROM candidates")))
        named.insert(row.value(QStringLiteral("file")).toString());
    int removed = 0;
    for (const QString &file : files) {
        if (!named.contains(file) && QFile::remove(dir.filePath(file)))
            ++removed;
    }
    return removed;
}

void Storyboard::removeWorkMedia(const QStringList &paths)
{
    // Only a path of exactly this shape is removed: 32 lower-case hex digits with .mp4 or .png
    // directly under /media/work/. Any other path, including one with further slashes, is skipped.
    static const QRegularExpression name(QStringLiteral("^/media/work/([0-9a-f]{32}\\.(mp4|png))$"));
    for (const QString &path : paths) {
        const auto match = name.match(path);
        if (match.hasMatch())
            QFile::remove(m_mediaRoot + QStringLiteral("/work/") + match.captured(1));
    }
}

int Storyboard::removeUnusedWorkMedia()
{
    const QDir dir(m_mediaRoot + QStringLiteral("/work"));
    QSet<QString> named;
    for (const QVariantMap &row :
        m_store.select(QStringLiteral("SELECT video_url, video_cover_url FROM works"))) {
        // fileName() strips the "/media/work/" prefix, so the stored URL matches the bare file
        // name in the folder; an empty URL adds an empty name that matches no file.
        named.insert(QFileInfo(row.value(QStringLiteral("video_url")).toString()).fileName());
        named.insert(QFileInfo(row.value(QStringLiteral("video_cover_url")).toString()).fileName());
    }
    int removed = 0;
    // Here every file in the folder is checked, whatever its extension.
    for (const QString &file : dir.entryList(QDir::Files)) {
        if (!named.contains(file) && QFile::remove(dir.filePath(file)))
            ++removed;
    }
    return removed;
}

QImage Storyboard::paintAgain(const QString &file)
{
    // Only finished candidates are repainted, so a name still waiting or unknown gives a null
    // image.
    const QVariantMap row = m_store.selectOne(
        QStringLiteral("SELECT c.kind, c.seed, c.prompt, f.work_id, f.position, w.style_id, w.size_id "
                       "FROM candidates c "
                       "JOIN frames f ON f.id = c.frame_id JOIN works w ON w.id = f.work_id "
                       "WHERE c.file = ? AND c.painting_status = ?"),
        {file, kPainted});
    if (row.isEmpty())
        return QImage();
    return paint(row);
}
