#include "Accounts.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

// What the store keeps of a session: the database file alone must not let anyone act as a user;
// and what it keeps open: a connection for each thread that uses it, no longer than the thread.
class AccountsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void sessionTokensAreStoredOnlyAsHashes()
    {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("qirvo.sqlite")));
        QString error;
        QVERIFY2(store.open(&error), qPrintable(error));
        Accounts accounts(store);
        const qint64 user = accounts.userForTourist(QStringLiteral("hashed"));
        QVERIFY(user > 0);
        const QString first = accounts.openSession(user);
        const QString second = accounts.openSession(user);
        QVERIFY(!first.isEmpty());
        QVERIFY(first != second);

        const QList<QVariantMap> rows = store.select(QStringLiteral("SELECT * FROM sessions"));
        QCOMPARE(rows.size(), 2);
        QStringList hashes;
        for (const QVariantMap &row : rows) {
            for (const QVariant &value : row)
                QVERIFY2(!value.toString().contains(first) && !value.toString().contains(second),
                    qPrintable(value.toString()));
            hashes << row.value(QStringLiteral("token_hash")).toString();
        }
        hashes.sort();
        QStringList expected{
            QString::fromLatin1(QCryptographicHash::hash(first.toUtf8(), QCryptographicHash::Sha256).toHex()),
            QString::fromLatin1(
                QCryptographicHash::hash(second.toUtf8(), QCryptographicHash::Sha256).toHex())};
        expected.sort();
        QCOMPARE(hashes, expected);

        // The clear token still finds its user; the hash itself is no token.
        QCOMPARE(accounts.userForToken(first).value_or(-1), user);
        QVERIFY(!accounts.userForToken(hashes.first()).has_value());
    }

    void aThreadsConnectionEndsWithTheThread()
    {
        QTemporaryDir dir;
        Store store(dir.filePath(QStringLiteral("qirvo.sqlite")));
        QString error;
        QVERIFY2(store.open(&error), qPrintable(error));
        const qsizetype before = QSqlDatabase::connectionNames().size();
        // As pool threads that expire and are replaced: each one reads, then ends.
        for (int i = 0; i < 20; ++i) {
            int read = -1;
            std::unique_ptr<QThread> thread(QThread::create([&store, &read] {
                read = store.selectOne(QStringLiteral("SELECT 7 AS n")).value(QStringLiteral("n")).toInt();
            }));
            thread->start();
            QVERIFY(thread->wait(10000));
            QCOMPARE(read, 7);
        }
        // The last thread's connection closes as the thread exits, a moment after its wait ends.
        QTRY_COMPARE_WITH_TIMEOUT(QSqlDatabase::connectionNames().size(), before, 5000);
    }
};

QTEST_MAIN(AccountsStoreTest)
#include "AccountsStoreTest.moc"
