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

// Schema 3: one fair queue for works and repaints, and an index for every lookup a request
// makes. A job belongs to a user and has a turn: a user's jobs take consecutive turns, and jobs
// are taken by turn, then by arrival, so one user's many jobs wait behind the others' first.
// The jobs of the old queue, and the repaints not yet painted, keep their order per user.
const char *const kSchema3[] = {
    "CREATE TABLE jobs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " user_id INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " turn INTEGER NOT NULL,"
    " work_id INTEGER UNIQUE REFERENCES works(id) ON DELETE CASCADE,"
    " candidate_id INTEGER UNIQUE REFERENCES candidates(id) ON DELETE CASCADE,"
    " frames INTEGER NOT NULL,"
    " state TEXT NOT NULL DEFAULT 'waiting',"
    " enqueued_at TEXT NOT NULL,"
    " started_at TEXT,"
    " CHECK ((work_id IS NULL) <> (candidate_id IS NULL)))",
    "INSERT INTO jobs (id, user_id, turn, work_id, frames, state, enqueued_at, started_at) "
    "SELECT q.id, w.user_id, 0, q.work_id, q.frames, q.state, q.enqueued_at, q.started_at "
    "FROM queue q JOIN works w ON w.id = q.work_id ORDER BY q.id",
    "INSERT INTO jobs (user_id, turn, candidate_id, frames, enqueued_at) "
    "SELECT w.user_id, 0, c.id, 1, c.created_at FROM candidates c JOIN frames f ON f.id = c.frame_id "
    "JOIN works w ON w.id = f.work_id WHERE c.kind <> 0 AND c.painting_status < 2 ORDER BY c.id",
    "UPDATE jobs SET turn = (SELECT COUNT(*) FROM jobs p WHERE p.user_id = jobs.user_id AND p.id < jobs.id)",
    "DROP TABLE queue",
    "ALTER TABLE jobs RENAME TO queue",
    "CREATE INDEX queue_by_turn ON queue(state, turn, id)",
    "CREATE INDEX queue_by_user ON queue(user_id, turn)",
    "ALTER TABLE production_runs ADD COLUMN kind INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX production_runs_by_kind ON production_runs(kind, id)",
    "CREATE INDEX works_by_user ON works(user_id, id)",
    "CREATE INDEX sessions_by_user ON sessions(user_id)",
    "CREATE INDEX users_by_phone ON users(phone)",
    "CREATE INDEX feedback_by_user ON feedback(user_id)",
    "CREATE INDEX device_reports_by_user ON device_reports(user_id)",
};

// The numbered migrations, oldest first: migration i brings user_version from i to i + 1.
const std::span<const char *const> kMigrations[] = {kSchema1, kSchema2, kSchema3};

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
    for (const QVariant &value : binds) {
        // SQLite would turn a lone surrogate into bytes that are not UTF-8.
        if (value.typeId() == QMetaType::QString && !Store::isValidText(value.toString()))
            throw StoreError(
                QStringLiteral("a text that is not valid Unicode [%1]").arg(sql.simplified()).toStdString());
        query.addBindValue(value);
    }
    if (!query.exec())
        fail(query, "statement", sql);
}

} // namespace

// The connections of one store, shared with the threads that hold one: whichever ends first,
// the thread or the store, closes the thread's connection. A pool thread that expires takes its
// connection (and its descriptors) with it.
struct Store::Connections
{
    std::mutex mutex;
    QStringList names;

    void close(const QString &name)
    {
        std::lock_guard guard(mutex);
        if (names.removeOne(name))
            QSqlDatabase::removeDatabase(name);
    }
};

// What one thread is doing with one store: its connection and the transaction it is in.
struct Store::ThreadState
{
    QString connectionName;
    std::shared_ptr<Connections> connections;
    int depth = 0; // transactions entered, the joined ones included
    bool writing = false; // the open transaction is a write transaction (else a read snapshot)
};

namespace {

// One thread's states, keyed by store so that tests and tools may hold several stores on one
// thread; their connections close when the thread ends.
template <typename State> struct ThreadStates
{
    QHash<QString, State> states;
    ~ThreadStates()
    {
        for (const State &state : std::as_const(states)) {
            if (state.connections)
                state.connections->close(state.connectionName);
        }
    }
};

} // namespace

Store::Store(QString filePath)
    : m_filePath(std::move(filePath))
    , m_connectionPrefix(QUuid::createUuid().toString(QUuid::Id128))
    , m_connections(std::make_shared<Connections>())
{ }

Store::~Store()
{
    // Those of threads still running: nothing of theirs uses this store any more.
    std::lock_guard guard(m_connections->mutex);
    for (const QString &name : std::as_const(m_connections->names))
        QSqlDatabase::removeDatabase(name);
    m_connections->names.clear();
}

QString Store::now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool Store::isValidText(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

int Store::schemaVersion()
{
    return int(std::size(kMigrations));
}

Store::ThreadState &Store::threadState()
{
    thread_local ThreadStates<ThreadState> threadStates;
    return threadStates.states[m_connectionPrefix];
}

QSqlDatabase Store::connection()
{
    static std::atomic<int> counter{0};
    ThreadState &state = threadState();
    QString &name = state.connectionName;
    if (name.isEmpty()) {
        name = m_connectionPrefix + QLatin1Char('-') + QString::number(counter++);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_filePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
            // In WAL mode a commit is safe against a crash of the service without a sync to disk
            // each time; only a power cut can lose the last commits, never the file's integrity.
            pragma.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        } else {
            qCWarning(lcStore) << "cannot open" << m_filePath << db.lastError().text();
        }
        state.connections = m_connections;
        std::lock_guard guard(m_connections->mutex);
        m_connections->names << name;
    }
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen())
        throw StoreError(
            QStringLiteral("cannot open %1: %2").arg(m_filePath, db.lastError().text()).toStdString());
    return db;
}

void Store::exec(const char *statement)
{
    QSqlQuery query(connection());
    if (!query.exec(QString::fromLatin1(statement)))
        fail(query, "statement", QString::fromLatin1(statement));
}

bool Store::open(QString *error)
{
    std::lock_guard guard(m_writeMutex);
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
    QSqlQuery query(connection());
    query.setForwardOnly(true);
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

template <typename Result>
Result Store::write(const QString &sql, const QVariantList &binds, Result (*result)(QSqlQuery &))
{
    const ThreadState &state = threadState();
    if (state.depth > 0 && !state.writing)
        throw StoreError("a write inside a read snapshot");
    // Inside this thread's transaction the write lock is already held.
    std::unique_lock lock(m_writeMutex, std::defer_lock);
    if (state.depth == 0)
        lock.lock();
    QSqlQuery query(connection());
    prepareAndRun(query, sql, binds);
    return result(query);
}

qint64 Store::insert(const QString &sql, const QVariantList &binds)
{
    return write<qint64>(sql, binds, [](QSqlQuery &query) { return query.lastInsertId().toLongLong(); });
}

int Store::change(const QString &sql, const QVariantList &binds)
{
    return write<int>(sql, binds, [](QSqlQuery &query) { return query.numRowsAffected(); });
}

bool Store::transaction(const std::function<bool()> &fn)
{
    ThreadState &state = threadState();
    // A transaction inside another one joins it: the outer one commits or rolls back both.
    if (state.depth > 0) {
        if (!state.writing)
            throw StoreError("a write transaction inside a read snapshot");
        ++state.depth;
        struct Leave
        {
            int &depth;
            ~Leave() { --depth; }
        } leave{state.depth};
        return fn();
    }
    std::lock_guard lock(m_writeMutex);
    // IMMEDIATE takes SQLite's write lock at once, so a transaction that reads before it
    // writes cannot find its snapshot outdated by another connection's commit.
    exec("BEGIN IMMEDIATE");
    state.depth = 1;
    state.writing = true;
    struct Leave
    {
        ThreadState &state;
        ~Leave()
        {
            state.depth = 0;
            state.writing = false;
        }
    } leave{state};
    bool ok = false;
    try {
        ok = fn();
    } catch (...) {
        QSqlQuery(connection()).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    if (!ok) {
        exec("ROLLBACK");
        return false;
    }
    QSqlQuery commit(connection());
    if (!commit.exec(QStringLiteral("COMMIT"))) {
        const QString why = commit.lastError().text();
        QSqlQuery(connection()).exec(QStringLiteral("ROLLBACK"));
        throw StoreError(QStringLiteral("cannot commit: %1").arg(why).toStdString());
    }
    return true;
}

void Store::snapshot(const std::function<void()> &fn)
{
    ThreadState &state = threadState();
    if (state.depth > 0) {
        // Already inside a transaction of this thread, which is one snapshot.
        fn();
        return;
    }
    exec("BEGIN");
    state.depth = 1;
    state.writing = false;
    struct Leave
    {
        ThreadState &state;
        ~Leave() { state.depth = 0; }
    } leave{state};
    try {
        fn();
    } catch (...) {
        QSqlQuery(connection()).exec(QStringLiteral("ROLLBACK"));
        throw;
    }
    exec("COMMIT");
}
