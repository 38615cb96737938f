/*
 * Builds the paths where downloads are saved and creates their folders. Every public path goes
 * through joined, which passes each component through safeName and returns "" if the result is not
 * strictly inside the folder. savedNameOf derives a file name from a URL and dayOf a per-day
 * folder name from a timestamp. makeFolder creates the folders, giving those at or below the root
 * to the owner alone.
 */
#include "DownloadPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace DownloadPaths {

namespace {

// Returns "" for an empty folder. Trailing slashes are stripped except a lone "/": "/d/X/" with
// {"picture", "a.png"} gives "/d/X/picture/a.png".
QString joined(const QString &folder, const QStringList &names)
{
    if (folder.isEmpty())
        return {};
    QString path = QDir::fromNativeSeparators(folder);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString &name : names)
        path += QLatin1Char('/') + safeName(name);
    // Compared with the folder as given, so a path that cleans to somewhere outside it yields "".
    return isInside(folder, path) ? path : QString();
}

bool isReservedOnWindows(const QString &name)
{
    // Device names, alone or followed by any extension, in any case: "NUL.txt" matches, "nullx"
    // does not.
    static const QRegularExpression reserved(
        QStringLiteral("^(con|prn|aux|nul|com[0-9¹²³]|lpt[0-9¹²³]|conin\\$|conout\\$)(\\..*)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return reserved.match(name).hasMatch();
}

} // namespace

QString downloadFolder()
{
#if defined(Q_OS_WIN)
    const QString temp = QDir::tempPath();
    return temp.isEmpty() || !QDir(temp).exists() ? QString() : QDir::fromNativeSeparators(temp);
#else
    // The temporary folder is shared by every user and emptied at start-up: a folder made
    // there by one user would shut out the next, and what is saved would not last.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return downloads.isEmpty() ? QString() : QDir::fromNativeSeparators(downloads) + QStringLiteral("/Qirvo");
#endif
}

bool makeFolder(const QString &folder, const QString &root)
{
    if (folder.isEmpty())
        return false;
    const QString cleanFolder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString cleanRoot = QDir::cleanPath(QDir::fromNativeSeparators(root));
    // A folder outside the root is made with mkpath's default permissions.
    if (cleanFolder != cleanRoot && !isInside(cleanRoot, cleanFolder))
        return QDir().mkpath(cleanFolder);
    // The root's parents (the download folder itself) as the system makes them, then the
    // root and each folder below it for the user alone.
    if (!QDir().mkpath(QFileInfo(cleanRoot).path()))
        return false;
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QString path = cleanRoot;
    const QStringList below = cleanFolder.mid(cleanRoot.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Index -1 stands for the root itself. Root "/d/X" and folder "/d/X/video/d1" give below
    // {"video", "d1"}, so it creates /d/X, then /d/X/video, then /d/X/video/d1.
    for (qsizetype i = -1; i < below.size(); ++i) {
        if (i >= 0)
            path += QLatin1Char('/') + below.at(i);
        // The second isDir accepts a folder that appeared between the check and the failed mkdir.
        if (!QFileInfo(path).isDir() && !QDir().mkdir(path, ownerOnly) && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

QString fileNameOf(const QString &url)
{
    const qsizetype slash = url.lastIndexOf(QLatin1Char('/'));
    // A slash inside the query counts too: "a/b?x=/c" gives "c".
    return slash < 0 ? url : url.mid(slash + 1);
}

QString savedNameOf(const QString &url)
{
    const QString name = fileNameOf(url);
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    if (cut < 0)
        return name;
    const QString path = name.left(cut);
    const QString rest = name.mid(cut + 1);
    static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{1,10}$"));
    const QRegularExpressionMatch match = extension.match(path);
    // Without an extension, or with a dot only at the start, the query goes to the end: "file?x"
    // gives "file_x", ".mp4?x" gives ".mp4_x".
    if (!match.hasMatch() || match.capturedStart() == 0)
        return rest.isEmpty() ? path : path + QLatin1Char('_') + rest;
    const QString stem = path.left(match.capturedStart());
    // An empty query keeps the path: "7.mp4?" gives "7.mp4". A fragment stays in the moved part:
    // "a.png?x#y" gives "a_x#y.png".
    return rest.isEmpty() ? path : stem + QLatin1Char('_') + rest + match.captured();
}

QString dayOf(const QString &createdAt)
{
    const qsizetype space = createdAt.indexOf(QLatin1Char(' '));
    return space < 0 ? createdAt : createdAt.left(space);
}

QString safeName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    // Each control character, DEL and each character Windows refuses becomes one "_": "a:b" gives
    // "a_b".
    for (const QChar c : name) {
        const bool forbidden
            = c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral("<>:\"/\\|?*").contains(c);
        safe += forbidden ? QLatin1Char('_') : c;
    }
    // The loop repeats until no ".." remains: "a..b" gives "a._b".
    while (safe.contains(QLatin1String("..")))
        safe.replace(QLatin1String(".."), QLatin1String("._"));
    // Windows drops trailing dots and spaces, which would make two names one.
    while (!safe.isEmpty() && (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' '))))
        safe.chop(1);
    while (safe.startsWith(QLatin1Char(' ')))
        safe.remove(0, 1);
    // A leading dot would hide the file or folder from the user.
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    // From here on the name is never empty.
    if (safe.isEmpty() || safe == QLatin1String("."))
        safe = QStringLiteral("_");
    // "CON" gives "_CON", which Windows accepts.
    if (isReservedOnWindows(safe))
        safe.prepend(QLatin1Char('_'));
    // The digest is taken from the original name, so two long names that cut to the same stem
    // still differ. A 200-character name ending ".mp4" gives a 105-character stem, "-", 10 hex
    // digits and ".mp4", exactly 120 characters.
    if (safe.size() > maxNameLength) {
        // Cut the stem, keep the extension, and keep names of different texts apart.
        const QString digest = QString::fromLatin1(
            QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
        const qsizetype dot = safe.lastIndexOf(QLatin1Char('.'));
        // Only a dot past the first character with at most 9 characters after it counts as an
        // extension.
        const QString extension = dot > 0 && safe.size() - dot <= 10 ? safe.mid(dot) : QString();
        QString stem = safe.left(maxNameLength - extension.size() - digest.size() - 1);
        // Stops the cut from leaving half of a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
        safe = stem + QLatin1Char('-') + digest + extension;
    }
    return safe;
}

bool isInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    QString root = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    const QString cleaned = QDir::cleanPath(QDir::fromNativeSeparators(path));
    // The trailing slash keeps "/d/Xy" from counting as inside "/d/X".
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
#if defined(Q_OS_WIN)
    const Qt::CaseSensitivity sensitivity = Qt::CaseInsensitive;
#else
    const Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
#endif
    // Strictly longer, so the folder itself is not inside itself.
    return cleaned.size() > root.size() && cleaned.startsWith(root, sensitivity);
}

QString dayFolder(const QVariantMap &work, const QString &folder)
{
    // A missing created_at gives an empty day, which safeName turns into "_".
    return joined(
        folder, {QStringLiteral("video"), dayOf(work.value(QStringLiteral("created_at")).toString())});
}

QString videoFilePath(const QVariantMap &work, const QString &folder)
{
    const QString url = work.value(QStringLiteral("video_url")).toString();
    // Without a video URL there is no file path, though dayFolder still gives one.
    if (url.isEmpty())
        return {};
    return joined(folder,
        {QStringLiteral("video"), dayOf(work.value(QStringLiteral("created_at")).toString()),
            savedNameOf(url)});
}

QString pictureFolder(const QString &folder)
{
    return joined(folder, {QStringLiteral("picture")});
}

QString pictureFilePath(const QString &pictureUrl, const QString &folder)
{
    // An empty picture URL gives "", as the path would have no file name.
    if (pictureUrl.isEmpty())
        return {};
    return joined(folder, {QStringLiteral("picture"), savedNameOf(pictureUrl)});
}

} // namespace DownloadPaths
