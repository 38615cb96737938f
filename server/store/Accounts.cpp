/*
 * Maps the service's users and sessions onto Store rows. Sessions use a random 256-bit token whose
 * SHA-256 hex is the only thing stored. Identity lookups, phone binding and deletion run inside
 * Store transactions, so a check and the write that depends on it see the same data. Reports and
 * feedback are plain inserts.
 */
#include "Accounts.h"

#include "Store.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRandomGenerator>

Accounts::Accounts(Store &store)
    : m_store(store)
{ }

QString Accounts::hashToken(const QString &token)
{
    // SHA-256 of the UTF-8 bytes, as 64 lowercase hex characters.
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString Accounts::openSession(qint64 userId)
{
    quint32 words[8];
    // 8 words of 32 bits give 32 bytes, and so a 64-character hex token.
    QRandomGenerator::system()->fillRange(words);
    const QString token
        = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
    // Store::insert may also throw StoreError. A negative id yields an empty token, which callers
    // must treat as failure.
    if (m_store.insert(
            QStringLiteral("INSERT INTO sessions (token_hash, user_id, created_at) VALUES (?, ?, ?)"),
            {hashToken(token), userId, Store::now()})
        < 0)
        return QString();
    return token;
}

std::optional<qint64> Accounts::userForToken(const QString &token)
{
    // Empty or overlong tokens are refused before any hashing or query.
    if (token.isEmpty() || token.size() > 256)
        return std::nullopt;
    const QVariantMap row = m_store.selectOne(
        QStringLiteral("SELECT user_id FROM sessions WHERE token_hash = ?"), {hashToken(token)});
    if (row.isEmpty())
        return std::nullopt;
    return row.value(QStringLiteral("user_id")).toLongLong();
}

qint64 Accounts::createUser(const QString &nickname, const char *identityColumn, const QString &identity)
{
    // The column name is spliced into the SQL text, so only fixed names such as "tourist_id" and
    // "wechat_openid" may be passed.
    const QString sql = QStringLiteral("INSERT INTO users (nickname, %1, created_at) VALUES (?, ?, ?)")
                            .arg(QLatin1String(identityColumn));
    return m_store.insert(sql, {nickname, identity, Store::now()});
}

qint64 Accounts::userFor(const char *identityColumn, const QString &identity, const QString &nickname)
{
    qint64 id = -1;
    // Only a committed user is handed on.
    const bool committed = m_store.transaction([&] {
        const QVariantMap row = m_store.selectOne(
            QStringLiteral("SELECT id FROM users WHERE %1 = ?").arg(QLatin1String(identityColumn)),
            {identity});
        if (!row.isEmpty()) {
            id = row.value(QStringLiteral("id")).toLongLong();
            return true;
        }
        id = createUser(nickname, identityColumn, identity);
        return id > 0;
    });
    return committed ? id : -1;
}

qint64 Accounts::userForTourist(const QString &touristId)
{
    // The random nickname, a number from 1000 to 9999 after the prefix, is used only when the user
    // is created.
    return userFor("tourist_id", touristId,
        QStringLiteral("游客%1").arg(QRandomGenerator::system()->bounded(1000, 10000)));
}

qint64 Accounts::userForWechat(const QString &openId, const QString &nickname)
{
    return userFor("wechat_openid", openId, nickname);
}

QJsonObject Accounts::userRecord(qint64 userId, const QString &baseUrl)
{
    const QVariantMap row = m_store.selectOne(
        QStringLiteral("SELECT id, nickname, phone, created_at FROM users WHERE id = ?"), {userId});
    if (row.isEmpty())
        return QJsonObject();
    return QJsonObject{
        {QStringLiteral("user_id"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("nickname"), row.value(QStringLiteral("nickname")).toString()},
        {QStringLiteral("avatar"), QStringLiteral("%1/media/avatar/user%2.png").arg(baseUrl).arg(userId % 6)},
        {QStringLiteral("phone"), row.value(QStringLiteral("phone")).toString()},
        {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
    };
}

Accounts::BindOutcome Accounts::bindPhone(qint64 userId, const QString &phone)
{
    BindOutcome outcome = BindOutcome::Failed;
    // outcome stays Failed unless a branch sets it. TakenByOther rolls back, and the update must
    // change exactly one row.
    m_store.transaction([&] {
        const QVariantMap other = m_store.selectOne(
            QStringLiteral("SELECT id FROM users WHERE phone = ? AND id <> ?"), {phone, userId});
        if (!other.isEmpty()) {
            outcome = BindOutcome::TakenByOther;
            return false;
        }
        if (m_store.change(QStringLiteral("UPDATE users SET phone = ? WHERE id = ?"), {phone, userId}) != 1)
            return false;
        outcome = BindOutcome::Bound;
        return true;
    });
    return outcome;
}

std::optional<QStringList> Accounts::deleteUser(qint64 userId)
{
    QStringList media;
    // Read and delete together, so that a video the production line publishes meanwhile is
    // either in the list or never written into a row that is gone.
    const bool deleted = m_store.transaction([&] {
        // Adds the video and cover paths of each work in row order. The columns default to '', so
        // entries may be empty.
        for (const QVariantMap &row : m_store.select(
                 QStringLiteral("SELECT video_url, video_cover_url FROM works WHERE user_id = ?"), {userId}))
            media << row.value(QStringLiteral("video_url")).toString()
                  << row.value(QStringLiteral("video_cover_url")).toString();
        // Store turns on foreign_keys on each connection, so this delete cascades to the user's
        // sessions, works and other rows.
        return m_store.change(QStringLiteral("DELETE FROM users WHERE id = ?"), {userId}) == 1;
    });
    if (!deleted)
        return std::nullopt;
    return media;
}

bool Accounts::recordReport(qint64 userId, const QString &kind, const QJsonObject &payload)
{
    // The payload is stored as compact JSON text.
    return m_store.insert(
               QStringLiteral(
                   "INSERT INTO device_reports (user_id, kind, payload, created_at) VALUES (?, ?, ?, ?)"),
               {userId, kind, QString::fromUtf8(QJsonDocument(payload).toJson(QJsonDocument::Compact)),
                   Store::now()})
        > 0;
}

bool Accounts::recordFeedback(
    qint64 userId, const QString &device, const QString &content, const QString &contact)
{
    return m_store.insert(
               QStringLiteral("INSERT INTO feedback (user_id, device, content, contact, created_at) "
                              "VALUES (?, ?, ?, ?, ?)"),
               {userId, device, content, contact, Store::now()})
        > 0;
}

QList<QVariantMap> Accounts::recentFeedback(int limit)
{
    return m_store.select(
        QStringLiteral("SELECT id, user_id, device, content, contact, created_at FROM feedback "
                       "ORDER BY id DESC LIMIT ?"),
        {limit});
}
