#include "ApiCaller.h"
#include "ServerLauncher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

// A data folder written by an earlier build opens in this one: its schema is brought up to
// date by the numbered migrations and its users, sessions and works are kept. The folder is
// built before the service starts, from a dump of the first schema with one guest, a session
// and a queued work.
class DataFolderTest : public QObject
{
    Q_OBJECT

    // The session in the fixture; only its hash is in the file.
    static constexpr const char *kToken = "f65cdb74e7588ec7b69e58a3ecceba5f8a5b189a1296f5f1a9ede83b4365dfd0";

    static bool build(const QString &file, const QString &dumpPath, const QString &extra = QString())
    {
        QFile dump(dumpPath);
        if (!dump.open(QIODevice::ReadOnly))
            return false;
        bool ok = true;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fixture"));
            db.setDatabaseName(file);
            ok = db.open();
            QString statement;
            for (const QString &line : (QString::fromUtf8(dump.readAll()) + extra).split(QLatin1Char('\n'))) {
                statement += line + QLatin1Char('\n');
                if (!line.trimmed().endsWith(QLatin1Char(';')))
                    continue;
                QSqlQuery query(db);
                if (ok && !query.exec(statement)) {
                    qWarning() << query.lastError().text() << statement;
                    ok = false;
                }
                statement.clear();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fixture"));
        return ok;
    }

    static QString fixture() { return QStringLiteral(QIRVO_SERVER_FIXTURES "/data-schema1.sql"); }

private slots:
    void aFolderOfTheFirstSchemaKeepsItsUsersSessionsAndWorks()
    {
        ServerLauncher server({QStringLiteral("--media-scale"), QStringLiteral("0.25")});
        QVERIFY(build(server.dataDir() + QStringLiteral("/qirvo.sqlite"), fixture()));
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ApiCaller api(server.url());
        const QString token = QString::fromLatin1(kToken);

        const ApiCaller::Reply user = api.post(QStringLiteral("/api/user"), {}, token);
        QCOMPARE(user.code(), 10000);
        QCOMPARE(user.data().toObject().value("nickname").toString(), QStringLiteral("游客9118"));
        // The same guest signing in again is the same user.
        const ApiCaller::Reply again
            = api.post(QStringLiteral("/api/touristLogin"), {{"tourist_id", "fixture-guest"}});
        QCOMPARE(again.json.value("user").toObject().value("user_id").toInteger(), 1);

        auto works = [&] {
            return api.post(QStringLiteral("/api/video/works"), {{"limit", 300}}, token)
                .data()
                .toObject()
                .value("data")
                .toArray();
        };
        QCOMPARE(works().size(), 1);
        QCOMPARE(works().first().toObject().value("first_text").toString(),
            QStringLiteral("夜里下起了雨，城市的灯一盏盏亮起。"));
        // It was queued when the old build stopped; this one makes it.
        QDeadlineTimer deadline(90000);
        while (works().first().toObject().value("status").toInt() < 2 && !deadline.hasExpired())
            QTest::qWait(50);
        QCOMPARE(works().first().toObject().value("status").toInt(), 2);

        // Opening the upgraded folder again changes nothing.
        QVERIFY2(server.restart(), qPrintable(server.errorString()));
        const ApiCaller restarted(server.url());
        QCOMPARE(restarted.post(QStringLiteral("/api/user"), {}, token).code(), 10000);
    }

    void aStopInTheMiddleLeavesNothingStuck()
    {
        // A stop in the middle of a write and of a painting: the work had lost its queue row,
        // its first picture was still marked as being painted, and partial files lay about.
        ServerLauncher server({QStringLiteral("--media-scale"), QStringLiteral("0.25")});
        const QString picture = QStringLiteral("0123456789abcdef0123456789abcdef.png");
        QVERIFY(build(server.dataDir() + QStringLiteral("/qirvo.sqlite"), fixture(),
            QStringLiteral("DELETE FROM queue;\n"
                           "INSERT INTO frames (id, work_id, position, text, original_id, created_at) "
                           "VALUES (1, 1, 1, '夜里下起了雨。', 1, '2026-12-15 16:41:10');\n"
                           "INSERT INTO candidates (id, frame_id, kind, seed, file, prompt, painting_status, "
                           "created_at) VALUES (1, 1, 0, 4242, '%1', '夜里下起了雨。', 1, "
                           "'2026-12-15 16:41:10');\n")
                .arg(picture)));
        const QStringList partials{QStringLiteral("frame/%1.part").arg(picture),
            QStringLiteral("frame/%1.part1234").arg(picture), QStringLiteral("style/1.png.part99"),
            QStringLiteral("work/0123456789abcdef0123456789abcdef.mp4.part7")};
        for (const QString &partial : partials) {
            const QString path = server.dataDir() + QStringLiteral("/media/") + partial;
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("half a file");
        }
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const ApiCaller api(server.url());
        const QString token = QString::fromLatin1(kToken);

        for (const QString &partial : partials)
            QVERIFY2(
                !QFile::exists(server.dataDir() + QStringLiteral("/media/") + partial), qPrintable(partial));
        auto first = [&](const QString &path, const QJsonObject &body, const char *list) {
            return api.post(path, body, token)
                .data()
                .toObject()
                .value(QLatin1String(list))
                .toArray()
                .first()
                .toObject();
        };
        // Nothing would ever make the work: it failed, and can be assembled again.
        QCOMPARE(
            first(QStringLiteral("/api/video/works"), {{"limit", 300}}, "data").value("status").toInt(), 3);
        // The shot is no longer painting, its picture can be used and is there.
        QCOMPARE(first(QStringLiteral("/api/video/worksDetailList"), {{"work_id", 1}}, "list")
                     .value("is_queue")
                     .toInt(),
            0);
        const QJsonObject candidate
            = first(QStringLiteral("/api/video/worksDetailRepaintList"), {{"detail_id", 1}}, "list");
        QCOMPARE(candidate.value("painting_status").toInt(), 2);
        QCOMPARE(api.post(QStringLiteral("/api/video/setWorksDetailRepaint"),
                        {{"detail_id", 1}, {"repaint_id", 1}, {"set_type", "4"}}, token)
                     .code(),
            10000);
        const ApiCaller::Reply file = api.fetch(QUrl(candidate.value("painting_url").toString()).path());
        QCOMPARE(file.status, 200);
        QVERIFY(!QImage::fromData(file.body).isNull());
    }

    void aFolderOfANewerBuildIsRefused()
    {
        ServerLauncher server;
        QVERIFY(build(server.dataDir() + QStringLiteral("/qirvo.sqlite"), fixture(),
            QStringLiteral("PRAGMA user_version = 99;\n")));
        QVERIFY(!server.start(5000));
        QVERIFY(!server.isRunning());
    }
};

QTEST_MAIN(DataFolderTest)
#include "DataFolderTest.moc"
