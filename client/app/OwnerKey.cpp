/*
 * Holds one origin and key pair in a function-local static behind a mutex, so use() and forget()
 * can replace it while valueFor() is called from any thread. valueFor() hands out the key only for
 * a URL whose normalised scheme, host and port equal the stored origin. load() first tries to
 * create the key file with a fresh random key, then reads it back. On systems other than Windows
 * it refuses a file that another user owns or that group or others may read or write.
 */
#include "OwnerKey.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <mutex>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace {

struct Held
{
    std::mutex mutex;
    QUrl origin;
    QByteArray key;
};

Held &held()
{
    static Held instance;
    return instance;
}

QUrl originOf(const QUrl &url)
{
    QUrl origin;
    origin.setScheme(url.scheme().toLower());
    origin.setHost(url.host().toLower());
    origin.setPort(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    return origin;
}

// 32 random bytes encode to 43 base64url characters without padding, which clears the length check
// in load().
constexpr int kKeyBytes = 32;

// `error` must point somewhere: it is written unconditionally.
QByteArray failed(QString *error, const QString &reason)
{
    *error = reason;
    return {};
}

} // namespace

namespace OwnerKey {

void use(const QUrl &origin, const QByteArray &key)
{
    std::lock_guard lock(held().mutex);
    held().origin = originOf(origin);
    held().key = key;
}

void forget()
{
    // With an empty key stored, valueFor() returns nothing for every URL, even one whose origin is
    // also empty.
    use(QUrl(), QByteArray());
}

QByteArray valueFor(const QUrl &url)
{
    std::lock_guard lock(held().mutex);
    if (held().key.isEmpty() || originOf(url) != held().origin)
        return {};
    return held().key;
}

QByteArray load(const QString &path, QString *error)
{
    QFile file(path);
    // NewOnly: of two clients that start together, one makes it and the other reads it.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner)) {
        QByteArray random(kKeyBytes, Qt::Uninitialized);
        // fillRange writes kKeyBytes / 4 = 8 words of 32 bits, so kKeyBytes must stay a multiple
        // of 4.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), kKeyBytes / 4);
        const QByteArray text
            = random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        // flush() is checked before close() so a failed write is seen; the partial file is removed
        // so the next start creates it again.
        const bool written = file.write(text) == text.size() && file.flush();
        file.close();
        if (!written) {
            file.remove();
            return failed(error, QStringLiteral("cannot write %1").arg(path));
        }
    }
#if !defined(Q_OS_WIN)
    const QFileInfo info(path);
    // The check also covers a file made by another client; a missing file skips it, and the open
    // below then fails.
    if (info.exists()
        && (info.ownerId() != uint(geteuid())
            || (info.permissions()
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))))
        return failed(
            error, QStringLiteral("%1 must belong to you and be readable by nobody else").arg(path));
#endif
    if (!file.open(QIODevice::ReadOnly))
        return failed(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    // At most 1024 bytes are read and surrounding whitespace is trimmed, so a trailing newline is
    // accepted; under 32 characters is rejected.
    const QByteArray key = file.read(1024).trimmed();
    if (key.size() < kKeyBytes)
        return failed(error, QStringLiteral("%1 holds no usable key").arg(path));
    return key;
}

} // namespace OwnerKey
