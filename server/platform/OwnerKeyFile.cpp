/*
 * Loads the owner key from a file, first creating it with 32 random bytes written as unpadded
 * base64url when there is none. Outside Windows the file must belong to the effective user and be
 * closed to group and others. Every failure leaves an empty key and a reason.
 */
#include "OwnerKeyFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#if !defined(Q_OS_WIN)
#include <unistd.h>
#endif

namespace {

constexpr qsizetype kKeyBytes = 32;
constexpr qsizetype kLongestFile = 1024;

bool fail(QString *error, const QString &reason)
{
    *error = reason;
    return false;
}

bool make(const QString &path, QString *error)
{
    QFile file(path);
    // NewOnly: of two that start together, one makes it and the other reads what that one wrote.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner))
        return file.exists()
            || fail(error, QStringLiteral("cannot make %1: %2").arg(path, file.errorString()));
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // fillRange takes 32-bit words, so the 32 bytes are filled as 8 words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(key.data()), kKeyBytes / 4);
    // 32 bytes become 43 characters without padding, which passes the 32-character minimum that
    // load checks.
    const QByteArray text = key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (file.write(text) != text.size() || !file.flush()) {
        // The partial file is removed so that the next load makes a new key instead of reading a
        // broken one.
        file.remove();
        return fail(error, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return true;
}

} // namespace

namespace OwnerKeyFile {

QByteArray load(const QString &path, QString *error)
{
    if (!QFileInfo::exists(path) && !make(path, error))
        return {};
    const QFileInfo info(path);
#if !defined(Q_OS_WIN)
    // The key is the only thing between other users of this computer and the owner's account.
    if (info.ownerId() != uint(geteuid())
        || (info.permissions()
            & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther))) {
        fail(error, QStringLiteral("%1 must belong to this user and be readable by nobody else").arg(path));
        return {};
    }
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    // At most kLongestFile bytes are read, and surrounding whitespace such as a trailing newline
    // is dropped before the length check.
    const QByteArray key = file.read(kLongestFile).trimmed();
    // The minimum counts encoded characters, not key bytes.
    if (key.size() < 32) {
        fail(error, QStringLiteral("%1 holds no usable key").arg(path));
        return {};
    }
    return key;
}

} // namespace OwnerKeyFile
