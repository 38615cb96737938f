#pragma once

#include <QByteArray>
#include <QString>

class QImage;

// Writing media files so that a failed write never leaves a file that looks finished: a full
// disk or a size limit shows in the write, the flush or the close, and then nothing is renamed
// into place.
namespace MediaFile {

// The picture as PNG; empty when it cannot be encoded.
QByteArray png(const QImage &image);

// Writes `bytes` to `path` (created or emptied first) and checks that all of them reached it.
bool write(const QString &path, const QByteArray &bytes, QString *error);

// Writes `bytes` beside `target` under a partial name and renames the result into place; on
// any failure the partial file is removed and `target` is left as it was.
bool replace(const QString &target, const QByteArray &bytes, QString *error);

// Whether a finished file is there: an empty one is what an unchecked write on a full disk
// leaves, never something to serve.
bool isUsable(const QString &path);

// Whether a name is one of the partial files above (or the ones MediaLibrary makes), which
// only a stop in the middle of a write leaves behind.
bool isPartial(const QString &fileName);

// Removes every partial file below `root`; returns how many.
int removePartials(const QString &root);

} // namespace MediaFile
