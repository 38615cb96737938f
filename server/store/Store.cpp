#include "Store.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <atomic>
#include <thread>

Q_LOGGING_CATEGORY(lcStore, "qirvo.server.store")

namespace {

const char *const kSchema[] = {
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

bool prepareAndRun(QSqlQuery &query, const QString &sql, const QVariantList &binds)
{
    if (!query.prepare(sql)) {
        qCWarning(lcStore) << "prepare failed:" << query.lastError().text() << sql;
        return false;
    }
    for (const QVariant &value : binds)
        query.addBindValue(value);
    if (!query.exec()) {
        qCWarning(lcStore) << "statement failed:" << query.lastError().text() << sql;
        return false;
    }
    return true;
}

} // namespace

Store::Store(QString filePath)
    : m_filePath(std::move(filePath))
    , m_connectionPrefix(QUuid::createUuid().toString(QUuid::Id128))
{ }

Store::~Store()
{
    std::lock_guard names(m_namesMutex);
    // The pool threads that opened these connections have ended by now.
    for (const QString &name : std::as_const(m_connectionNames))
        QSqlDatabase::removeDatabase(name);
}

QString Store::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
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
    return QSqlDatabase::database(name, false);
}

bool Store::open(QString *error)
{
    std::lock_guard guard(m_mutex);
    QSqlDatabase db = connection();
    if (!db.isOpen()) {
        *error = QStringLiteral("cannot open %1: %2").arg(m_filePath, db.lastError().text());
        return false;
    }
    QSqlQuery wal(db);
    wal.exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    return createSchema(error);
}

bool Store::createSchema(QString *error)
{
    QSqlDatabase db = connection();
    for (const char *statement : kSchema) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(statement))) {
            *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

QList<QVariantMap> Store::select(const QString &sql, const QVariantList &binds)
{
    std::lock_guard guard(m_mutex);
    QSqlQuery query(connection());
    QList<QVariantMap> rows;
    if (!prepareAndRun(query, sql, binds)) {
        m_failed = true;
        return rows;
    }
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows << row;
    }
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
    if (!prepareAndRun(query, sql, binds)) {
        m_failed = true;
        return -1;
    }
    return query.lastInsertId().toLongLong();
}

int Store::change(const QString &sql, const QVariantList &binds)
{
    std::lock_guard guard(m_mutex);
    QSqlQuery query(connection());
    if (!prepareAndRun(query, sql, binds)) {
        m_failed = true;
        return -1;
    }
    return query.numRowsAffected();
}

bool Store::transaction(const std::function<bool()> &fn)
{
    std::lock_guard guard(m_mutex);
    QSqlDatabase db = connection();
    if (!db.transaction())
        return false;
    m_failed = false;
    const bool ok = fn() && !m_failed;
    if (ok && db.commit())
        return true;
    db.rollback();
    return false;
}
