/*
 * Encodes pictures as PNG and writes files so that only a complete write counts: write checks
 * every stage, and replace writes under a random partial name and renames only a good result into
 * place. isUsable and removePartials let the rest of the server skip or clear what an interrupted
 * write left.
 */
#include "MediaFile.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

namespace MediaFile {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    // A null image gives empty bytes, as does a failed encoding; replace refuses empty bytes as
    // nothing to write.
    if (image.isNull())
        return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        bytes.clear();
    return bytes;
}

bool write(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return false;
    }
    const qint64 written = file.write(bytes);
    const bool flushed = file.flush();
    file.close();
    // The size on disk is checked after close too, since a full disk may show only when buffered
    // data is written out.
    if (written != bytes.size() || !flushed || file.error() != QFileDevice::NoError
        || QFileInfo(path).size() != bytes.size()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool replace(const QString &target, const QByteArray &bytes, QString *error)
{
    if (bytes.isEmpty()) {
        *error = QStringLiteral("nothing to write to %1").arg(target);
        return false;
    }
    // The random suffix keeps two writers of one target from sharing a partial file.
    const QString partial
        = QStringLiteral("%1.part%2").arg(target).arg(QRandomGenerator::global()->generate());
    if (!write(partial, bytes, error)) {
        QFile::remove(partial);
        return false;
    }
    if (!QFile::rename(partial, target)) {
        *error = QStringLiteral("cannot move %1 into place").arg(target);
        QFile::remove(partial);
        return false;
    }
    return true;
}

bool isUsable(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

bool isPartial(const QString &fileName)
{
    // A name with ".part" anywhere counts, which matches both this file's partial names and
    // MediaLibrary's "<kind>-<name>.part<n>".
    return fileName.contains(QLatin1String(".part"));
}

int removePartials(const QString &root)
{
    int removed = 0;
    // Hidden files and every subfolder are searched, so partials left anywhere below the root are
    // found.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (isPartial(it.fileName()) && QFile::remove(path))
            ++removed;
    }
    return removed;
}

} // namespace MediaFile
