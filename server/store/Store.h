#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>

class QSqlDatabase;

// The service's SQLite file. Qt connections belong to the thread that opened them, and the
// HTTP handlers run on a pool of threads, so each thread gets its own connection; one lock
// serialises all statements so SQLite never reports the file as busy.
class Store
{
public:
    explicit Store(QString filePath);
    ~Store();

    bool open(QString *error);
    QString filePath() const { return m_filePath; }

    QList<QVariantMap> select(const QString &sql, const QVariantList &binds = {});
    QVariantMap selectOne(const QString &sql, const QVariantList &binds = {});
    // Returns the new row id, or -1 on failure.
    qint64 insert(const QString &sql, const QVariantList &binds = {});
    // Returns the number of rows changed, or -1 on failure.
    int change(const QString &sql, const QVariantList &binds = {});
    // Runs fn inside one transaction; fn returning false (or any statement failing) rolls back.
    bool transaction(const std::function<bool()> &fn);

    static QString now();

private:
    QSqlDatabase connection();
    bool createSchema(QString *error);

    QString m_filePath;
    QString m_connectionPrefix;
    std::recursive_mutex m_mutex;
    bool m_failed = false;
    std::mutex m_namesMutex;
    QStringList m_connectionNames;
};
