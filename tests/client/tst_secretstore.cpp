/*
 * Runs sign-out and account deletion against a real secret store instead of the preference file
 * alone. initTestCase points HOME and the XDG folders at a temporary directory, starts a session
 * bus and reads its address, then starts the keyring daemon on that bus and waits until a read of
 * the session entry answers "not found". Each data row signs in through a SessionStore whose vault
 * is SecretStoreFirst on m_service, so the token sits in the keyring and only a flag sits in the
 * file. The row then signs out or deletes through SettingsScreen, and checks that the secret, the
 * file entries, the model user and the Authorization header are empty, also for a store rebuilt
 * from the file. cleanupTestCase stops both daemons.
 */
#include "ClientFixture.h"
#include "SettingsScreen.h"

#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <qt6keychain/keychain.h>

// Sign-out and account deletion with the token in a real secret store: a private D-Bus session
// bus with gnome-keyring on it, in a home folder of its own.
class TestSecretStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // Session bus daemon; the address it prints becomes DBUS_SESSION_BUS_ADDRESS for this process
    // and, through the copied environment, for the keyring daemon.
    QProcess m_bus;
    QProcess m_keyring;
    // Passed to every TokenVault here and read by storedSecret, so the test reads exactly the
    // entry the vault writes.
    const QString m_service = QStringLiteral("qirvo-secret-store-test");

    // What the secret store holds for the session; "" when it holds nothing.
    QString storedSecret()
    {
        QKeychain::ReadPasswordJob job(m_service);
        // The job lives on the stack, so it must not delete itself once finished.
        job.setAutoDelete(false);
        job.setKey(QStringLiteral("session-token"));
        bool finished = false;
        // The flag is captured by reference; qWaitFor below keeps the event loop running, which is
        // what delivers the D-Bus reply and this signal.
        connect(&job, &QKeychain::Job::finished, this, [&finished] { finished = true; });
        job.start();
        // After 10 s the text "no answer" comes back instead of a hang; it never equals the empty
        // string the callers wait for, so a silent daemon fails their checks.
        if (!QTest::qWaitFor([&finished] { return finished; }, 10000))
            return QStringLiteral("no answer");
        // A missing entry maps to the empty string, the value initTestCase and the sign-out checks
        // treat as "holds nothing".
        if (job.error() == QKeychain::EntryNotFound)
            return QString();
        // Other errors come back as prefixed text so a failing comparison shows the cause.
        if (job.error() != QKeychain::NoError)
            return QStringLiteral("error: ") + job.errorString();
        return job.textData();
    }

    // A session as a sign-in leaves it: the token in the secret store, only a flag in the file.
    void signIn(ClientFixture &f, SessionStore &session)
    {
        session.setToken(QStringLiteral("tok-in-keyring"));
        session.setUserInfo(QStringLiteral(R"({"user_id":5})"));
        session.applyHeaders();
        f.model.setUser({{"user_id", 5}});
        // The write to the secret store may complete after setToken returns, so the flag is polled
        // for up to 10 s rather than read once.
        QTRY_VERIFY_WITH_TIMEOUT(f.preferences.boolean(QStringLiteral("tokenInSecretStore")), 10000);
        // The plain token entry stays empty: with the flag set, the token lives only in the secret
        // store.
        QCOMPARE(f.preferences.textOr(QStringLiteral("token")), QString());
        QCOMPARE(storedSecret(), QStringLiteral("tok-in-keyring"));
    }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signOutTakesTheTokenOutOfTheSecretStore_data();
    void signOutTakesTheTokenOutOfTheSecretStore();
};

void TestSecretStore::initTestCase()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    const QString busDaemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    // Both daemons must be on PATH; otherwise every test in the class is skipped rather than
    // failed.
    if (daemon.isEmpty() || busDaemon.isEmpty())
        QSKIP("needs dbus-daemon and gnome-keyring-daemon (scripts/setup installs them)");
    QVERIFY(m_home.isValid());
    QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("run"))));
    // Owner-only access on the runtime folder, as the XDG runtime directory rules require.
    QFile::setPermissions(
        m_home.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // From here on the keychain library and both child daemons see only the temporary home, so the
    // keyring files are created inside it.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("run"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
    qunsetenv("XDG_CURRENT_DESKTOP");

    // --nofork keeps the daemon as this QProcess child so cleanupTestCase can stop it;
    // --print-address=1 writes the bus address to standard output, read as the first line below.
    m_bus.start(busDaemon,
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    QVERIFY(m_bus.waitForStarted());
    // The address arrives as one line; waiting for readable output keeps readLine from returning
    // an empty line too early.
    QVERIFY(m_bus.waitForReadyRead(10000));
    const QByteArray address = m_bus.readLine().trimmed();
    QVERIFY(!address.isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    // The keyring takes its password on standard input and unlocks (creating) the login keyring.
    m_keyring.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    m_keyring.start(daemon,
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    QVERIFY(m_keyring.waitForStarted());
    // --unlock reads the password from standard input; closing the channel marks its end.
    m_keyring.write("qirvo-test-password\n");
    m_keyring.closeWriteChannel();
    // Up once it answers; the first answer may take a moment while it creates the keyring.
    QTRY_VERIFY_WITH_TIMEOUT(storedSecret() == QString(), 15000);
}

void TestSecretStore::cleanupTestCase()
{
    // The keyring is stopped before the bus it is connected to; each gets 5 s after terminate
    // before a kill.
    for (QProcess *process : {&m_keyring, &m_bus}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000))
                process->kill();
        }
    }
}

void TestSecretStore::signOutTakesTheTokenOutOfTheSecretStore_data()
{
    // false drives sign-out through the button, true through account deletion.
    QTest::addColumn<bool>("byDeletion");
    QTest::newRow("sign-out button") << false;
    QTest::newRow("account deletion") << true;
}

void TestSecretStore::signOutTakesTheTokenOutOfTheSecretStore()
{
    QFETCH(bool, byDeletion);
    ClientFixture f;
    SessionStore session(&f.preferences,
        TokenVault(&f.preferences, TokenVault::Backend::SecretStoreFirst, m_service), &f.api, &f.model);
    signIn(f, session);

    SettingsScreen screen;
    if (byDeletion) {
        screen.deleteAccount();
        // Deletion waits for the service's answer, so the signed-out state is polled; the sign-out
        // button branch below changes it at once.
        QTRY_VERIFY_WITH_TIMEOUT(!session.isSignedIn(), 10000);
        // Exactly one delete request reached the responder.
        QCOMPARE(f.requestsTo("/api/user/delete").size(), 1);
    } else {
        screen.signOut();
        QVERIFY(!session.isSignedIn());
    }
    // Removing the secret may also complete later than the sign-out call, hence the polled
    // comparison.
    QTRY_COMPARE_WITH_TIMEOUT(storedSecret(), QString(), 10000);
    QVERIFY(!f.preferences.boolean(QStringLiteral("tokenInSecretStore")));
    // A fresh QSettings reads what is on disk, not what the preference store holds in memory.
    QCOMPARE(QSettings(f.preferences.filePath(), QSettings::IniFormat).value("token").toString(), QString());
    QCOMPARE(
        QSettings(f.preferences.filePath(), QSettings::IniFormat).value("userInfo").toString(), QString());
    QVERIFY(f.model.user().isEmpty());
    QCOMPARE(f.api.header("Authorization"), QByteArray(""));

    // The next start finds no session anywhere.
    PreferenceStore restartedPreferences(f.preferences.filePath());
    SessionStore restarted(&restartedPreferences,
        TokenVault(&restartedPreferences, TokenVault::Backend::SecretStoreFirst, m_service), &f.api,
        &f.model);
    // The rebuilt store reads the same file and the same keyring service, and finds neither a
    // token nor the flag.
    QVERIFY(!restarted.isSignedIn());
}

QTEST_MAIN(TestSecretStore)
#include "tst_secretstore.moc"
