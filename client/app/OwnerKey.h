#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

// The key that proves to the service on this computer that a request comes from the user who
// owns it. Every request to that service's origin carries it, whoever sends it (API calls,
// streams, pictures, saves, the player); a request anywhere else never does. Set once at
// start-up; read from any thread.
namespace OwnerKey {

inline constexpr char headerName[] = "X-Qirvo-Owner";

void use(const QUrl &origin, const QByteArray &key);
void forget();
// The key when `url` is on the service's origin, else nothing.
QByteArray valueFor(const QUrl &url);

// The key in the file at `path`, which is made (readable by this user alone) when missing;
// empty with a reason when it cannot be made or read, or when others could read it.
QByteArray load(const QString &path, QString *error);

} // namespace OwnerKey
