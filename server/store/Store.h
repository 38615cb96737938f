#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <mutex>
#include <stdexcept>

class QSqlDatabase;

// A statement the database refused. It is never turned into "nothing found": the request
// handlers answer it as a server fault, and the production line fails the job it was on.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service's SQLite file. Qt connections belong to the thread that opened them, and the
// HTTP handlers run on a pool of threads, so each thread gets its own connection; one lock
// serialises all statements so SQLite never reports the file as busy.
//
// Every statement either succeeds or throws StoreError; an empty result always means absence.
class Store
{
public:
    explicit Store(QString filePath);
    ~Store();

    // Opens the file and brings its schema up to date through the numbered migrations.
    bool open(QString *error);
    QString filePath() const { return m_filePath; }
    // The schema version this build writes (PRAGMA user_version after open()).
    static int schemaVersion();

    QList<QVariantMap> select(const QString &sql, const QVariantList &binds = {});
    // The first row, or an empty map when there is none.
    QVariantMap selectOne(const QString &sql, const QVariantList &binds = {});
    // Returns the new row id.
    qint64 insert(const QString &sql, const QVariantList &binds = {});
    // Returns the number of rows changed.
    int change(const QString &sql, const QVariantList &binds = {});
    // Runs fn inside one transaction; fn returning false rolls back and gives false, a
    // StoreError thrown inside rolls back and passes on.
    bool transaction(const std::function<bool()> &fn);

    static QString now();

private:
    QSqlDatabase connection();
    bool migrate(QString *error);

    QString m_filePath;
    QString m_connectionPrefix;
    std::recursive_mutex m_mutex;
    int m_transactionDepth = 0;
    std::mutex m_namesMutex;
    QStringList m_connectionNames;
};
