#include "Store.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <atomic>
#include <span>

Q_LOGGING_CATEGORY(lcStore, "qirvo.server.store")

namespace {

// Schema 1: the tables as the first builds of the service made them (before the schema was
// numbered, so every statement tolerates a file that already has them).
const char *const kSchema1[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " nickname TEXT NOT NULL,"
    " avatar TEXT NOT NULL DEFAULT '',"
    " phone TEXT NOT NULL DEFAULT '',"
    " tourist_id TEXT UNIQUE,"
    " wechat_openid TEXT UNIQUE,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions ("
    " token_hash TEXT PRIMARY KEY,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS works ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " status INTEGER NOT NULL DEFAULT 0,"
    " texts TEXT NOT NULL,"
    " first_text TEXT NOT NULL,"
    " style_id INTEGER NOT NULL,"
    " commentator_id INTEGER NOT NULL,"
    " voice_speed TEXT NOT NULL,"
    " bgm_id INTEGER NOT NULL,"
    " size_id INTEGER NOT NULL,"
    " is_description INTEGER NOT NULL,"
    " is_subtitles INTEGER NOT NULL,"
    " description TEXT NOT NULL DEFAULT '',"
    " video_cover_url TEXT NOT NULL DEFAULT '',"
    " video_url TEXT NOT NULL DEFAULT '',"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS queue ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " work_id INTEGER NOT NULL UNIQUE REFERENCES works(id) ON DELETE CASCADE,"
    " frames INTEGER NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'waiting',"
    " enqueued_at TEXT NOT NULL)",
    // A work's storyboard: one row per shot, in `position` order. `original_id` is the shot's
    // first picture, `chosen_id` the candidate the user picked instead (NULL: the original).
    "CREATE TABLE IF NOT EXISTS frames ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " work_id INTEGER NOT NULL REFERENCES works(id) ON DELETE CASCADE,"
    " position INTEGER NOT NULL,"
    " text TEXT NOT NULL,"
    " original_id INTEGER,"
    " chosen_id INTEGER,"
    " is_delete INTEGER NOT NULL DEFAULT 0,"
    " is_repair INTEGER NOT NULL DEFAULT 0,"
    " repair_str TEXT NOT NULL DEFAULT '',"
    " created_at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS frames_by_work ON frames(work_id, position)",
    // Candidate pictures of a shot; `file` names the picture below media/frame.
    "CREATE TABLE IF NOT EXISTS candidates ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " frame_id INTEGER NOT NULL REFERENCES frames(id) ON DELETE CASCADE,"
    " kind INTEGER NOT NULL,"
    " seed INTEGER NOT NULL,"
    " file TEXT NOT NULL,"
    " prompt TEXT NOT NULL DEFAULT '',"
    " painting_status INTEGER NOT NULL DEFAULT 0,"
    " is_new INTEGER NOT NULL DEFAULT 0,"
    " created_at TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS candidates_by_frame ON candidates(frame_id)",
    "CREATE UNIQUE INDEX IF NOT EXISTS candidates_by_file ON candidates(file)",
    "CREATE TABLE IF NOT EXISTS bookings ("
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " course_id INTEGER NOT NULL,"
    " device TEXT NOT NULL,"
    " created_at TEXT NOT NULL,"
    " PRIMARY KEY (user_id, course_id))",
    "CREATE TABLE IF NOT EXISTS feedback ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " device TEXT NOT NULL,"
    " content TEXT NOT NULL,"
    " contact TEXT NOT NULL,"
    " created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS device_reports ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " kind TEXT NOT NULL,"
    " payload TEXT NOT NULL,"
    " created_at TEXT NOT NULL)",
};

// Schema 2: the production line. A queue row remembers when its work was taken up, and each
// finished production leaves its measured time, from which waiting times are estimated.
const char *const kSchema2[] = {
    "ALTER TABLE queue ADD COLUMN started_at TEXT",
    "CREATE TABLE production_runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " work_id INTEGER,"
    " frames INTEGER NOT NULL,"
    " seconds REAL NOT NULL,"
    " video_seconds REAL NOT NULL,"
    " finished_at TEXT NOT NULL)",
    "ALTER TABLE works ADD COLUMN video_seconds REAL NOT NULL DEFAULT 0",
};

// The numbered migrations, oldest first: migration i brings user_version from i to i + 1.
const std::span<const char *const> kMigrations[] = {kSchema1, kSchema2};

[[noreturn]] void fail(const QSqlQuery &query, const char *what, const QString &sql)
{
    const QString message = QStringLiteral("%1 failed: %2 [%3]")
                                .arg(QLatin1String(what), query.lastError().text(), sql.simplified());
    qCWarning(lcStore).noquote() << message;
    throw StoreError(message.toStdString());
}

void prepareAndRun(QSqlQuery &query, const QString &sql, const QVariantList &binds)
{
    if (!query.prepare(sql))
        fail(query, "prepare", sql);
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec())
        fail(query, "statement", sql);
}

} // namespace

Store::Store(QString filePath)
    : m_filePath(std::move(filePath))
    , m_connectionPrefix(QUuid::createUuid().toString(QUuid::Id128))
{ }

Store::~Store()
{
    std::lock_guard names(m_namesMutex);
    // The threads that opened these connections have ended by now.
    for (const QString &name : std::as_const(m_connectionNames))
        QSqlDatabase::removeDatabase(name);
}

QString Store::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int Store::schemaVersion()
{
    return int(std::size(kMigrations));
}

QSqlDatabase Store::connection()
{
    static std::atomic<int> counter{0};
    thread_local QHash<QString, QString> names;
    QString &name = names[m_connectionPrefix];
    if (name.isEmpty()) {
        name = m_connectionPrefix + QLatin1Char('-') + QString::number(counter++);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_filePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        } else {
            qCWarning(lcStore) << "cannot open" << m_filePath << db.lastError().text();
        }
        std::lock_guard guard(m_namesMutex);
        m_connectionNames << name;
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen())
        throw StoreError(
            QStringLiteral("cannot open %1: %2").arg(m_filePath, db.lastError().text()).toStdString());
    return db;
}

bool Store::open(QString *error)
{
    std::lock_guard guard(m_mutex);
    try {
        {
            QSqlQuery wal(connection());
            wal.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        }
        return migrate(error);
    } catch (const StoreError &e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
}

bool Store::migrate(QString *error)
{
    QSqlDatabase db = connection();
    QSqlQuery version(db);
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        *error = QStringLiteral("cannot read the schema version of %1: %2")
                     .arg(m_filePath, version.lastError().text());
        return false;
    }
    const int found = version.value(0).toInt();
    version.finish();
    if (found > schemaVersion()) {
        *error
            = QStringLiteral("%1 has schema %2, newer than this build knows (%3); use a newer qirvo-server")
                  .arg(m_filePath)
                  .arg(found)
                  .arg(schemaVersion());
        return false;
    }
    for (int step = found; step < schemaVersion(); ++step) {
        if (!db.transaction()) {
            *error = db.lastError().text();
            return false;
        }
        for (const char *statement : kMigrations[step]) {
            QSqlQuery query(db);
            if (!query.exec(QString::fromLatin1(statement))) {
                *error = QStringLiteral("migration to schema %1 failed: %2")
                             .arg(step + 1)
                             .arg(query.lastError().text());
                db.rollback();
                return false;
            }
        }
        // PRAGMA takes no bound values; the number is ours.
        QSqlQuery bump(db);
        const bool bumped = bump.exec(QStringLiteral("PRAGMA user_version = %1").arg(step + 1));
        bump.finish();
        if (!bumped || !db.commit()) {
            *error = QStringLiteral("migration to schema %1 failed: %2")
                         .arg(step + 1)
                         .arg(db.lastError().text());
            db.rollback();
            return false;
        }
        qCInfo(lcStore) << "schema of" << m_filePath << "now at version" << step + 1;
    }
    return true;
}

QList<QVariantMap> Store::select(const QString &sql, const QVariantList &binds)
{
    std::lock_guard guard(m_mutex);
    QSqlQuery query(connection());
    prepareAndRun(query, sql, binds);
    QList<QVariantMap> rows;
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows << row;
    }
    if (query.lastError().isValid())
        fail(query, "reading rows", sql);
    return rows;
}

QVariantMap Store::selectOne(const QString &sql, const QVariantList &binds)
{
    const QList<QVariantMap> rows = select(sql, binds);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

qint64 Store::insert(const QString &sql, const QVariantList &binds)
{
    std::lock_guard guard(m_mutex);
    QSqlQuery query(connection());
    prepareAndRun(query, sql, binds);
    return query.lastInsertId().toLongLong();
}

int Store::change(const QString &sql, const QVariantList &binds)
{
    std::lock_guard guard(m_mutex);
    QSqlQuery query(connection());
    prepareAndRun(query, sql, binds);
    return query.numRowsAffected();
}

bool Store::transaction(const std::function<bool()> &fn)
{
    std::lock_guard guard(m_mutex);
    // A transaction inside another one joins it: the outer one commits or rolls back both.
    if (m_transactionDepth > 0) {
        ++m_transactionDepth;
        struct Leave
        {
            int &depth;
            ~Leave() { --depth; }
        } leave{m_transactionDepth};
        return fn();
    }
    QSqlDatabase db = connection();
    if (!db.transaction())
        throw StoreError(
            QStringLiteral("cannot begin a transaction: %1").arg(db.lastError().text()).toStdString());
    ++m_transactionDepth;
    bool ok = false;
    try {
        ok = fn();
    } catch (...) {
        --m_transactionDepth;
        db.rollback();
        throw;
    }
    --m_transactionDepth;
    if (!ok) {
        db.rollback();
        return false;
    }
    if (!db.commit()) {
        const QString why = db.lastError().text();
        db.rollback();
        throw StoreError(QStringLiteral("cannot commit: %1").arg(why).toStdString());
    }
    return true;
}
