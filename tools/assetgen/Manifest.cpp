/*
 * Reads the JSON manifest into a Manifest and rejects anything the generator cannot produce
 * safely: paths that could leave their folder, non-positive sizes, bad colours, wrong extensions
 * and duplicates. Asset entries are checked one at a time, and the first problem stops loading
 * with a message that names its index. The optional appIcon object is validated afterwards by its
 * own helper. On failure, out may already hold the entries read so far.
 */
#include "Manifest.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Accepts only slash-separated paths with no empty, "." or ".." component. For example,
// "home/a.png" passes, while "/a.png", "a//b.png", "../a.png" and "a\\b.png" are all rejected.
bool isSafeRelativePath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\'))
        return false;
    const auto parts = path.split(u'/');
    for (const QString &part : parts) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

QColor colourOf(const QJsonObject &object, const QString &key, const QColor &fallback)
{
    if (!object.contains(key))
        return fallback;
    // A present key whose value is not a colour string yields an invalid QColor, which the callers
    // reject, instead of the fallback.
    return QColor::fromString(object.value(key).toString());
}

QList<int> sizesOf(const QJsonObject &object, const QString &key)
{
    QList<int> sizes;
    const QJsonArray array = object.value(key).toArray();
    for (const QJsonValue &value : array)
        sizes.append(value.toInt(0));
    return sizes;
}

bool loadAppIcon(const QJsonObject &object, AppIconSet &icon, QString &error)
{
    icon.source = object.value(u"source").toString();
    icon.name = object.value(u"name").toString();
    icon.sizes = sizesOf(object, QStringLiteral("sizes"));
    icon.icoSizes = sizesOf(object, QStringLiteral("icoSizes"));
    // name must also be a single component, because it is used as a file stem in the icon folder.
    if (!isSafeRelativePath(icon.source) || !isSafeRelativePath(icon.name) || icon.name.contains(u'/')) {
        error = QStringLiteral("appIcon: source must be a plain relative path and name a plain file stem");
        return false;
    }
    const auto invalid = [](int size, int largest) { return size < 16 || size > largest; };
    if (icon.sizes.isEmpty() || std::any_of(icon.sizes.cbegin(), icon.sizes.cend(), [&](int size) {
            return invalid(size, 1024);
        })) {
        error = QStringLiteral("appIcon: sizes must list pixel sizes from 16 to 1024");
        return false;
    }
    // An .ico entry stores its size in one byte (0 meaning 256), and each is one of the PNGs.
    for (int size : icon.icoSizes) {
        // For example, 256 passes only if sizes also lists 256, while 512 fails even when listed,
        // because it cannot be stored in a one-byte size field.
        if (invalid(size, 256) || !icon.sizes.contains(size)) {
            error = QStringLiteral("appIcon: icoSizes must be sizes from 16 to 256 that sizes lists");
            return false;
        }
    }
    return true;
}

} // namespace

bool Manifest::load(const QString &fileName, Manifest &out, QString &error)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        error = QStringLiteral("%1 is not a JSON object: %2").arg(fileName, parseError.errorString());
        return false;
    }
    const QJsonObject root = document.object();
    // A missing or non-integer scale falls back to 2.
    out.scale = root.value(u"scale").toInt(2);
    if (out.scale < 1) {
        error = QStringLiteral("scale must be a positive integer");
        return false;
    }

    QSet<QString> seen;
    const QJsonArray assets = root.value(u"assets").toArray();
    for (qsizetype i = 0; i < assets.size(); ++i) {
        const QJsonObject object = assets.at(i).toObject();
        AssetEntry entry;
        entry.path = object.value(u"path").toString();
        // A missing or non-numeric width or height becomes 0 and is rejected by the positivity
        // check below.
        entry.logicalSize = QSize(object.value(u"width").toInt(), object.value(u"height").toInt());
        entry.source = object.value(u"source").toString();
        entry.backdrop = colourOf(object, QStringLiteral("backdrop"), QColor(0x25, 0x25, 0x25));
        entry.frameCount = object.value(u"frames").toInt(0);
        entry.frameMs = object.value(u"frameMs").toInt(0);
        // matte defaults to the already-parsed backdrop, so the backdrop must be read first.
        entry.matte = colourOf(object, QStringLiteral("matte"), entry.backdrop);

        const QString where = QStringLiteral("assets[%1]").arg(i);
        if (!isSafeRelativePath(entry.path) || !isSafeRelativePath(entry.source)) {
            error = where + QStringLiteral(": path and source must be plain relative paths");
            return false;
        }
        if (entry.logicalSize.width() <= 0 || entry.logicalSize.height() <= 0) {
            error = where + QStringLiteral(" (%1): width and height must be positive").arg(entry.path);
            return false;
        }
        if (!entry.backdrop.isValid() || !entry.matte.isValid()) {
            error = where + QStringLiteral(" (%1): backdrop/matte is not a colour").arg(entry.path);
            return false;
        }
        const bool gif = entry.path.endsWith(u".gif");
        if (!gif && !entry.path.endsWith(u".png")) {
            error = where + QStringLiteral(" (%1): only .png and .gif are produced").arg(entry.path);
            return false;
        }
        // The extension and the frame count must agree. For example, "x.gif" with no frames fails,
        // and so does "x.png" with frames set to 3. "x.gif" with frames 4 and frameMs 40 passes.
        if (gif != entry.isAnimated() || (gif && (entry.frameCount < 2 || entry.frameMs < 20))) {
            error = where
                + QStringLiteral(" (%1): a .gif needs frames >= 2 and frameMs >= 20, a .png neither")
                      .arg(entry.path);
            return false;
        }
        // Paths are compared exactly, so two spellings of the same file would not be caught here,
        // although isSafeRelativePath already rules out "." and empty components.
        if (seen.contains(entry.path)) {
            error = where + QStringLiteral(": %1 is listed twice").arg(entry.path);
            return false;
        }
        seen.insert(entry.path);
        out.entries.append(entry);
    }
    // The app icon is checked only when the key exists. Without it, appIcon stays empty and main
    // skips the icon.
    if (root.contains(u"appIcon") && !loadAppIcon(root.value(u"appIcon").toObject(), out.appIcon, error))
        return false;
    // This check comes after the app icon, so a manifest with a bad appIcon and no assets reports
    // the appIcon error.
    if (out.entries.isEmpty()) {
        error = QStringLiteral("%1 lists no assets").arg(fileName);
        return false;
    }
    return true;
}
