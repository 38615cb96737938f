#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class Store;

// Users and their sessions. Session tokens are handed out once and kept only as SHA-256
// hashes, so the database file alone does not let anyone act as a user.
class Accounts
{
public:
    explicit Accounts(Store &store);

    // A new session for the user; the returned token is the only clear copy.
    QString openSession(qint64 userId);
    std::optional<qint64> userForToken(const QString &token);

    qint64 userForTourist(const QString &touristId);
    qint64 userForWechat(const QString &openId, const QString &nickname);

    // The record the client keeps: `user_id`, `nickname`, `avatar`, `phone` ("" until bound).
    QJsonObject userRecord(qint64 userId, const QString &baseUrl);

    enum class BindOutcome { Bound, TakenByOther, Failed };
    BindOutcome bindPhone(qint64 userId, const QString &phone);

    // Removes the user and, through the foreign keys, everything that belongs to the user, in
    // one transaction. Returns the media paths of the removed works' videos and covers, whose
    // files the caller deletes; nothing when the user could not be removed.
    std::optional<QStringList> deleteUser(qint64 userId);

    bool recordReport(qint64 userId, const QString &kind, const QJsonObject &payload);
    bool recordFeedback(qint64 userId, const QString &device, const QString &content, const QString &contact);
    // The newest complaints first: id, user_id, device, content, contact, created_at.
    QList<QVariantMap> recentFeedback(int limit);

    static QString hashToken(const QString &token);

private:
    // Finds or creates the user with that identity; the column name is one of ours, never input.
    qint64 userFor(const char *identityColumn, const QString &identity, const QString &nickname);
    qint64 createUser(const QString &nickname, const char *identityColumn, const QString &identity);

    Store &m_store;
};
