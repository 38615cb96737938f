#pragma once

#include <QByteArray>
#include <QString>

// The secret that the user's own client and the service it starts share: a file in the user's
// data folder that only that user can read. Whoever comes first makes it.
namespace OwnerKeyFile {

// The key in the file at `path`, made when there is none; empty with a reason when the file
// cannot be made or read, or when other users could read it.
QByteArray load(const QString &path, QString *error);

} // namespace OwnerKeyFile
