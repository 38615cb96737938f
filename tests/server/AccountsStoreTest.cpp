#include "Accounts.h"
#include "Store.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QtTest>

// What the store keeps of a session: the database file alone must not let anyone act as a user.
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
};

QTEST_MAIN(AccountsStoreTest)
#include "AccountsStoreTest.moc"
