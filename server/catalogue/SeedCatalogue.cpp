/*
 * Serves catalogue data from four JSON resources built into the program, loaded once in the
 * constructor and only read afterwards. List methods copy each seed entry's public keys and cap
 * the count. They add picture, sound or video addresses made from the caller's base URL and the
 * entry's id. Lookup methods return the whole seed entry found by its id, drawing parameters
 * included. Layouts are nested in categories, so their lookup walks every category.
 */
#include "SeedCatalogue.h"

#include <QFile>
#include <QJsonDocument>

namespace {

QJsonObject readSeed(const QString &name, bool *ok)
{
    // A missing resource, or one whose content is not a JSON object, yields an empty object and
    // clears *ok. Nothing sets *ok back to true, so failures accumulate across calls.
    QFile file(QStringLiteral(":/seed/") + name);
    if (!file.open(QIODevice::ReadOnly)) {
        *ok = false;
        return QJsonObject();
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject())
        *ok = false;
    return doc.object();
}

QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

qint64 num(const QJsonObject &o, const char *key)
{
    // toInteger gives 0 for a missing key, a non-number or a number with a fraction.
    return o.value(QLatin1String(key)).toInteger();
}

QJsonArray array(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toArray();
}

// Copies only the keys the client is meant to see; drawing parameters stay inside.
QJsonObject pick(const QJsonObject &o, std::initializer_list<const char *> keys)
{
    QJsonObject out;
    for (const char *key : keys)
        out.insert(QLatin1String(key), o.value(QLatin1String(key)));
    return out;
}

// A limit of zero or less means every entry; otherwise the smaller of limit and size is used, so
// limit 3 over 5 entries gives 3 and limit 10 gives 5.
int clampLimit(int limit, qsizetype size)
{
    return limit <= 0 ? int(size) : std::min<int>(limit, int(size));
}

} // namespace

SeedCatalogue::SeedCatalogue()
{
    bool ok = true;
    m_catalogue = readSeed(QStringLiteral("catalogue.json"), &ok);
    m_home = readSeed(QStringLiteral("home.json"), &ok);
    m_layouts = readSeed(QStringLiteral("layouts.json"), &ok);
    m_pages = readSeed(QStringLiteral("pages.json"), &ok);
    // The files that did load keep their data even when the catalogue is invalid; lists drawn from
    // a failed file come out empty and lookups in it find nothing.
    m_valid = ok;
}

std::optional<QJsonObject> SeedCatalogue::findById(const QJsonArray &list, const QString &key, qint64 id)
{
    for (const QJsonValue &value : list) {
        const QJsonObject entry = value.toObject();
        // Entries lacking the key read as -1, so they never match a non-negative id; the first
        // match in list order wins.
        if (entry.value(key).toInteger(-1) == id)
            return entry;
    }
    return std::nullopt;
}

QJsonArray SeedCatalogue::styles(const QString &base, int limit) const
{
    const QJsonArray all = array(m_catalogue, "styles");
    QJsonArray out;
    for (int i = 0; i < clampLimit(limit, all.size()); ++i) {
        const QJsonObject s = all.at(i).toObject();
        QJsonObject entry = pick(s, {"style_id", "style_name", "is_default"});
        // The icon address is built from the id rather than read from the seed: base B and id 7
        // give B/media/style/7.png.
        entry.insert(QStringLiteral("style_icon"),
            QStringLiteral("%1/media/style/%2.png").arg(base).arg(num(s, "style_id")));
        out << entry;
    }
    return out;
}

QJsonArray SeedCatalogue::sizes(int limit) const
{
    const QJsonArray all = array(m_catalogue, "sizes");
    QJsonArray out;
    for (int i = 0; i < clampLimit(limit, all.size()); ++i)
        out << pick(all.at(i).toObject(), {"size_id", "size", "width", "height", "is_default"});
    return out;
}

QJsonArray SeedCatalogue::commentators(const QString &base, int limit) const
{
    const QJsonArray all = array(m_catalogue, "commentators");
    QJsonArray out;
    for (int i = 0; i < clampLimit(limit, all.size()); ++i) {
        const QJsonObject c = all.at(i).toObject();
        QJsonObject entry = pick(c, {"commentator_id", "commentator_name", "is_default"});
        entry.insert(QStringLiteral("commentator_avatar"),
            QStringLiteral("%1/media/avatar/c%2.png").arg(base).arg(num(c, "commentator_id")));
        // Every voice is offered with the fixed speed text "1.0", whatever its seed entry holds.
        entry.insert(QStringLiteral("voice_speed"), QStringLiteral("1.0"));
        out << entry;
    }
    return out;
}

QJsonArray SeedCatalogue::tracks(const QString &base, int limit) const
{
    const QJsonArray all = array(m_catalogue, "bgm");
    QJsonArray out;
    for (int i = 0; i < clampLimit(limit, all.size()); ++i) {
        const QJsonObject t = all.at(i).toObject();
        const qint64 id = num(t, "bgm_id");
        QJsonObject entry = pick(t, {"bgm_id", "bgm_name"});
        entry.insert(QStringLiteral("bgm_icon"), QStringLiteral("%1/media/bgmicon/%2.png").arg(base).arg(id));
        entry.insert(QStringLiteral("bgm_url"), QStringLiteral("%1/media/bgm/%2.mp3").arg(base).arg(id));
        // The seed's duration key is sent as bgm_duration; a missing or fractional one gives 0.
        entry.insert(QStringLiteral("bgm_duration"), num(t, "duration"));
        out << entry;
    }
    return out;
}

std::optional<QJsonObject> SeedCatalogue::style(qint64 id) const
{
    return findById(array(m_catalogue, "styles"), QStringLiteral("style_id"), id);
}

std::optional<QJsonObject> SeedCatalogue::size(qint64 id) const
{
    return findById(array(m_catalogue, "sizes"), QStringLiteral("size_id"), id);
}

std::optional<QJsonObject> SeedCatalogue::commentator(qint64 id) const
{
    return findById(array(m_catalogue, "commentators"), QStringLiteral("commentator_id"), id);
}

std::optional<QJsonObject> SeedCatalogue::track(qint64 id) const
{
    return findById(array(m_catalogue, "bgm"), QStringLiteral("bgm_id"), id);
}

QJsonArray SeedCatalogue::tutorials(const QString &base, int limit) const
{
    const QJsonArray all = array(m_home, "tutorials");
    QJsonArray out;
    for (int i = 0; i < clampLimit(limit, all.size()); ++i) {
        const QJsonObject t = all.at(i).toObject();
        const qint64 id = num(t, "id");
        QJsonObject entry = pick(t, {"id", "title", "description"});
        entry.insert(
            QStringLiteral("video_cover_url"), QStringLiteral("%1/media/cover/%2.png").arg(base).arg(id));
        // Cover and video share the tutorial's id, so id 4 gives /media/cover/4.png and
        // /media/course/4.mp4 below the base.
        entry.insert(QStringLiteral("video_url"), QStringLiteral("%1/media/course/%2.mp4").arg(base).arg(id));
        entry.insert(QStringLiteral("video_duration"), num(t, "duration"));
        out << entry;
    }
    return out;
}

std::optional<QJsonObject> SeedCatalogue::tutorial(qint64 id) const
{
    return findById(array(m_home, "tutorials"), QStringLiteral("id"), id);
}

QJsonObject SeedCatalogue::liveSection(const QString &base, const QSet<qint64> &booked) const
{
    const QJsonObject live = m_home.value(QStringLiteral("live")).toObject();
    QJsonArray content;
    for (const QJsonValue &value : array(live, "content")) {
        const QJsonObject item = value.toObject();
        const qint64 id = num(item, "id");
        QJsonObject entry = pick(item, {"id", "title", "is_show", "type", "start_time"});
        // A booked stream's picture says so, so the card changes with the booking reply.
        entry.insert(QStringLiteral("thumb"),
            QStringLiteral("%1/media/live/%2%3.png")
                .arg(base)
                .arg(id)
                .arg(booked.contains(id) ? "-booked" : ""));
        // Both room addresses point at the same /live/<id> page below the base.
        entry.insert(QStringLiteral("pc_live_room_url"), QStringLiteral("%1/live/%2").arg(base).arg(id));
        entry.insert(QStringLiteral("pc_douyin_url"), QStringLiteral("%1/live/%2").arg(base).arg(id));
        // is_book is 1 exactly when the picture above carries the -booked suffix, so the flag and
        // the card always agree.
        entry.insert(QStringLiteral("is_book"), booked.contains(id) ? 1 : 0);
        content << entry;
    }
    return QJsonObject{{QStringLiteral("title"), str(live, "title")}, {QStringLiteral("content"), content}};
}

std::optional<QJsonObject> SeedCatalogue::liveItem(qint64 id) const
{
    return findById(
        array(m_home.value(QStringLiteral("live")).toObject(), "content"), QStringLiteral("id"), id);
}

QJsonObject SeedCatalogue::tip(const QString &base) const
{
    return QJsonObject{
        {QStringLiteral("is_show"), tipSeed().value(QStringLiteral("is_show")).toInt()},
        {QStringLiteral("thumb"), base + QStringLiteral("/media/tip/thumb.png")},
        {QStringLiteral("url_thumb"), base + QStringLiteral("/media/tip/long.png")},
        {QStringLiteral("qr_code"), base + QStringLiteral("/media/tip/qrcode.png")},
    };
}

QJsonArray SeedCatalogue::layoutCategories(const QString &base) const
{
    QJsonArray out;
    for (const QJsonValue &value : array(m_layouts, "categories")) {
        const QJsonObject category = value.toObject();
        QJsonArray templates;
        for (const QJsonValue &t : array(category, "layout")) {
            const QJsonObject layout = t.toObject();
            QJsonObject entry = pick(layout, {"layout_id", "layout_title", "layout_description"});
            entry.insert(QStringLiteral("layout_icon"),
                QStringLiteral("%1/media/layout/%2.png").arg(base).arg(num(layout, "layout_id")));
            templates << entry;
        }
        out << QJsonObject{{QStringLiteral("category_name"), str(category, "category_name")},
            {QStringLiteral("layout"), templates}};
    }
    return out;
}

std::optional<QJsonObject> SeedCatalogue::layout(qint64 id) const
{
    for (const QJsonValue &value : array(m_layouts, "categories")) {
        // Categories are searched in order, and the first category holding the id wins.
        if (auto found = findById(array(value.toObject(), "layout"), QStringLiteral("layout_id"), id))
            return found;
    }
    return std::nullopt;
}

QJsonObject SeedCatalogue::layoutDetail(const QJsonObject &layout) const
{
    QJsonArray form;
    for (const QJsonValue &value : array(layout, "layout_form")) {
        // Unlike pick, each form field is copied whole, so keys such as form_max_len and
        // form_default_value reach the client too.
        QJsonObject field = value.toObject();
        if (field.contains(QStringLiteral("form_options"))) {
            // The client expects the choices as JSON text, not as a nested array.
            const QJsonArray options = field.value(QStringLiteral("form_options")).toArray();
            field.insert(QStringLiteral("form_options"),
                QString::fromUtf8(QJsonDocument(options).toJson(QJsonDocument::Compact)));
        }
        form << field;
    }
    QJsonObject detail = pick(layout, {"layout_id", "layout_title", "layout_description"});
    detail.insert(QStringLiteral("layout_form"), form);
    return detail;
}

std::optional<QJsonObject> SeedCatalogue::page(const QString &name) const
{
    // The contains check separates an unknown page, which gives no value, from one stored as a
    // non-object, which comes back as an empty object.
    if (!m_pages.contains(name))
        return std::nullopt;
    return m_pages.value(name).toObject();
}
