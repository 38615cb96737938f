/*
 * Masks secrets before anything is logged. A list of secret strings, shared by all threads under
 * one mutex, is replaced wherever it appears in text. JSON bodies also have the values under
 * secret keys masked, walking nested objects and arrays. A body that does not parse is only
 * string-redacted. Both paths end in cut(), which keeps the first maxLoggedChars and notes the
 * byte count.
 */
#include "LogRedaction.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QStringList>

namespace {

QMutex g_mutex;
QStringList g_secrets;

// Returns a copy with each value under a secret key replaced by the mask, recursing into objects
// and arrays; other values come back unchanged. For example, {"a":{"Token":"x"}} becomes
// {"a":{"Token":"<redacted>"}}.
QJsonValue maskSecrets(const QJsonValue &value)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            // The envelope's numeric `code` is an outcome, not a secret; a text `code` is.
            const bool secret = LogRedaction::isSecretKey(it.key())
                && !(it.key() == QLatin1String("code") && it.value().isDouble());
            *it = secret ? QJsonValue(QLatin1String(LogRedaction::mask)) : maskSecrets(it.value());
        }
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = maskSecrets(*it);
        return array;
    }
    return value;
}

} // namespace

namespace LogRedaction {

// A duplicate is ignored, so the list holds each secret once; nothing here ever removes one.
void addSecret(const QString &secret)
{
    // Very short values would mask ordinary text without protecting anything.
    if (secret.size() < 4)
        return;
    QMutexLocker lock(&g_mutex);
    if (!g_secrets.contains(secret))
        g_secrets.append(secret);
}

QString redact(QString text)
{
    // The lock is held for the whole loop, so an addSecret on another thread cannot change the
    // list while it is being walked.
    QMutexLocker lock(&g_mutex);
    for (const QString &secret : std::as_const(g_secrets))
        text.replace(secret, QLatin1String(mask));
    return text;
}

bool isSecretKey(const QString &key)
{
    static const QStringList keys
        = {QStringLiteral("authorization"), QStringLiteral("token"), QStringLiteral("access_token"),
            QStringLiteral("code"), QStringLiteral("qcode"), QStringLiteral("phone")};
    // Matches are case-insensitive and exact: "TOKEN" matches, "tokens" does not.
    return keys.contains(key.toLower());
}

QString cut(const QString &text, qsizetype fullBytes)
{
    // Size counts UTF-16 units, not bytes: a 5000-unit text keeps 4096 units plus the note, while
    // a text of exactly 4096 units stays whole.
    if (text.size() <= maxLoggedChars)
        return text;
    return text.left(maxLoggedChars) + QStringLiteral("… [cut, %1 bytes in all]").arg(fullBytes);
}

QString redactBody(const QByteArray &body)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Non-JSON text, such as a form body or a truncated one, gets only the registered secrets
    // masked.
    if (error.error != QJsonParseError::NoError)
        return cut(redact(QString::fromUtf8(body)), body.size());
    const QJsonValue masked
        = maskSecrets(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
    // maskSecrets returns an object for an object and an array for an array, so the document is
    // rebuilt as the same kind.
    const QJsonDocument out
        = masked.isObject() ? QJsonDocument(masked.toObject()) : QJsonDocument(masked.toArray());
    // Masked before it is cut, so that a cut never splits a secret out of its key.
    return cut(redact(QString::fromUtf8(out.toJson(QJsonDocument::Compact))), body.size());
}

} // namespace LogRedaction
