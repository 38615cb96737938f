#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

class QSqlDatabase;
class QSqlQuery;

// A statement the database refused. It is never turned into "nothing found": the request
// handlers answer it as a server fault, and the production line fails the job it was on.
class StoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The service's SQLite file, in WAL mode. Qt connections belong to the thread that opened them,
// and the HTTP handlers run on a pool of threads, so each thread gets its own connection, closed
// when the thread ends.
// Reads take no lock: each sees the last committed state and never waits for a writer. Writes
// (a statement outside a transaction, or a whole transaction) are taken one at a time by a
// lock of this process, so SQLite never reports the file as busy to a writer.
//
// Every statement either succeeds or throws StoreError; an empty result always means absence.
// A text that is not valid Unicode (a lone UTF-16 surrogate) is refused, never stored.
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
    // Runs fn inside one write transaction; fn returning false rolls back and gives false, a
    // StoreError thrown inside rolls back and passes on. A transaction inside another one on
    // the same thread joins it.
    bool transaction(const std::function<bool()> &fn);
    // Runs fn on one consistent snapshot, for reads that must agree with each other; writers
    // go on meanwhile. Writing inside it is an error.
    void snapshot(const std::function<void()> &fn);

    static QString now();
    // Whether the text is well-formed UTF-16, so that it has a UTF-8 form.
    static bool isValidText(QStringView text);

private:
    struct Connections;
    struct ThreadState;
    ThreadState &threadState();
    QSqlDatabase connection();
    bool migrate(QString *error);
    void exec(const char *statement);
    // One statement that writes, under the write lock unless this thread's transaction holds it.
    template <typename Result>
    Result write(const QString &sql, const QVariantList &binds, Result (*result)(QSqlQuery &));

    QString m_filePath;
    QString m_connectionPrefix;
    std::mutex m_writeMutex;
    std::shared_ptr<Connections> m_connections;
};
