/*
 * Keeps the bookkeeping of cut-off saves on disk: the part file and a small JSON file beside it
 * holding the first reply's validator and whole length. resumeOf reads both back and removes any
 * leftover that cannot be continued. storeInfo writes the information through QSaveFile, so a
 * reader never sees it half written. removeStale sweeps old parts and orphaned information below a
 * folder. Every path is the target's own plus a fixed suffix, so the other functions find a save's
 * files from its target alone.
 */
#include "FileDownloadPart.h"

#include "WorksLogging.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace FileDownloadPart {

namespace {
const QString partSuffix = QStringLiteral(".part");
const QString infoSuffix = QStringLiteral(".part.json");
// A larger information file is not parsed; its validator stays empty, so resumeOf drops the part.
constexpr qint64 maxInfoBytes = 4096;
} // namespace

QString partPath(const QString &target)
{
    return target + partSuffix;
}

QString infoPath(const QString &target)
{
    return target + infoSuffix;
}

std::optional<Resume> resumeOf(const QString &target)
{
    const QFileInfo part(partPath(target));
    QFile info(infoPath(target));
    if (!part.isFile()) {
        // Without a part, any information left behind is stray and goes too.
        info.remove();
        return std::nullopt;
    }
    Resume resume;
    if (info.size() <= maxInfoBytes && info.open(QIODevice::ReadOnly)) {
        const QJsonObject fields = QJsonDocument::fromJson(info.readAll()).object();
        resume.validator = fields.value(QLatin1String("validator")).toString().toUtf8();
        // A missing or non-numeric length reads as -1, which the check below rejects.
        resume.length = qint64(fields.value(QLatin1String("length")).toDouble(-1));
        info.close();
    }
    resume.offset = part.size();
    // A part as long as the whole is not continued: there would be nothing to ask for, and a
    // server answers such a range with 416. It is fetched again instead.
    if (resume.validator.isEmpty() || resume.length <= 0 || resume.offset <= 0
        || resume.offset >= resume.length) {
        remove(target);
        return std::nullopt;
    }
    return resume;
}

bool storeInfo(const QString &target, const QByteArray &validator, qint64 length)
{
    QSaveFile info(infoPath(target));
    if (!info.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject fields{{QStringLiteral("validator"), QString::fromLatin1(validator)},
        {QStringLiteral("length"), double(length)}};
    info.write(QJsonDocument(fields).toJson(QJsonDocument::Compact));
    return info.commit();
}

void removeInfo(const QString &target)
{
    QFile::remove(infoPath(target));
}

void remove(const QString &target)
{
    QFile::remove(partPath(target));
    removeInfo(target);
}

int removeStale(const QString &folder, const QDateTime &now)
{
    if (folder.isEmpty())
        return 0;
    // Example: with maxAgeDays 7, a part last written eight days before now is earlier than the
    // limit and removed.
    const QDateTime limit = now.addDays(-maxAgeDays);
    int removed = 0;
    QDirIterator it(folder, {QLatin1Char('*') + partSuffix, QLatin1Char('*') + infoSuffix},
        QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo file(it.nextFileInfo());
        if (file.lastModified().toUTC() >= limit)
            continue;
        if (file.fileName().endsWith(partSuffix)) {
            const QString target = file.filePath().chopped(partSuffix.size());
            // The information goes with its part, whatever its own age.
            if (QFile::remove(file.filePath()))
                ++removed;
            removeInfo(target);
        } else if (!QFileInfo::exists(file.filePath().chopped(infoSuffix.size()) + partSuffix)) {
            QFile::remove(file.filePath());
        }
    }
    if (removed > 0)
        qCDebug(lcWorks) << "removed" << removed << "partial saves older than" << maxAgeDays << "days";
    return removed;
}

} // namespace FileDownloadPart
