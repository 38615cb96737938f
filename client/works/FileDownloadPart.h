#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The body of a save that was cut off, kept beside its target as "<name>.part", and what the
// reply that began it said of the whole body ("<name>.part.json": its validator and length), so
// that the next save of the same target asks for the rest only. A part never takes the target's
// name before it is complete.
namespace FileDownloadPart {

inline constexpr int maxAgeDays = 7;

struct Resume
{
    qint64 offset = 0; // bytes already in the part
    QByteArray validator; // the ETag, or else the Last-Modified date, of the first reply
    qint64 length = -1; // of the whole body
};

QString partPath(const QString &target);
QString infoPath(const QString &target);

// Where a save of `target` can go on from: nothing when there is no part, or its information
// is missing, unreadable or does not fit it (such leftovers are removed).
std::optional<Resume> resumeOf(const QString &target);
bool storeInfo(const QString &target, const QByteArray &validator, qint64 length);
void removeInfo(const QString &target);
// The part and its information.
void remove(const QString &target);

// Removes the parts below `folder`, with their information, last written more than
// maxAgeDays before `now`; returns how many parts went.
int removeStale(const QString &folder, const QDateTime &now = QDateTime::currentDateTimeUtc());

} // namespace FileDownloadPart
