/*
 * Checks SessionStore persistence across simulated restarts. A Run opens a preference store from a
 * file and builds a session over it with its own ApiClient and AppModel; each block scope ends one
 * Run, so the next Run sees only what reached the file. The tests cover sign-in surviving a
 * restart while sign-out does not, the stored token riding on the first request, the fall back to
 * the preference file when no secret store answers, and hasBoundPhone over combinations of record
 * and locale.
 */
#include "ApiClient.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "PreferenceStore.h"
#include "ScriptedResponder.h"
#include "SessionStore.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// One "process" of the client: a preference store opened from the file and a session store.
struct Run
{
    // The preference-file backend is the default; only the fallback test asks for
    // SecretStoreFirst.
    explicit Run(const QString &file, TokenVault::Backend backend = TokenVault::Backend::PreferenceFileOnly)
        : preferences(file)
        , session(&preferences, TokenVault(&preferences, backend, QStringLiteral("qirvo-test")), &api, &model)
    {
        // Puts a stored token and the fixed headers on this api before any request is made.
        session.applyHeaders();
    }
    // Members are built in declaration order, so preferences, api and model exist before session
    // receives their addresses; declaring session first would hand it objects not yet built.
    PreferenceStore preferences;
    ApiClient api;
    AppModel model{nullptr};
    SessionStore session;
};

} // namespace

class TestSessionStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signInSurvivesRestartAndSignOutDoesNot();
    void storedTokenIsSentOnTheFirstRequest();
    void noSecretStoreFallsBackToAPrivateFile();
    void hasBoundPhone_data();
    void hasBoundPhone();

private:
    // One folder for the whole class; each test uses its own file name, so restarts in one test
    // never read another test's file.
    QTemporaryDir m_dir;
};

void TestSessionStore::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Fills the app details so the version header has a value to compare against.
    AppInfo::instance()->fill();
}

void TestSessionStore::signInSurvivesRestartAndSignOutDoesNot()
{
    const QString file = m_dir.filePath(QStringLiteral("restart.ini"));
    const QString record = QStringLiteral(R"({"user_id":7,"phone":"13800000000","nickname":"小七"})");
    {
        Run first(file);
        QVERIFY(!first.session.isSignedIn());
        // A fresh file: no session and an empty Authorization header.
        QCOMPARE(first.api.header("Authorization"), QByteArray(""));
        first.session.setToken(QStringLiteral("tok-1"));
        first.session.setUserInfo(record);
        first.session.applyHeaders();
        QCOMPARE(first.api.header("Authorization"), QByteArray("tok-1"));
    }
    {
        Run second(file);
        QVERIFY(second.session.isSignedIn());
        QCOMPARE(second.session.userInfoJson(), record);
        // Only the record is restored from the file; the model user stays empty.
        QVERIFY(second.model.user().isEmpty()); // filled by the first profile refresh, not at start
        QCOMPARE(second.api.header("Authorization"), QByteArray("tok-1"));
        // The version header comes from AppInfo, filled in initTestCase.
        QCOMPARE(second.api.header("version"), AppInfo::instance()->appVersion.toUtf8());

        second.model.setUser({{"user_id", 7}});
        // Course videos are set before sign-out to check that sign-out leaves them alone.
        second.model.setCourseVideos({1});
        second.session.signOut();
        QVERIFY(!second.session.isSignedIn());
        QCOMPARE(second.api.header("Authorization"), QByteArray(""));
        // Sign-out clears Authorization but keeps the language header "zh".
        QCOMPARE(second.api.header("language"), QByteArray("zh"));
        QVERIFY(second.model.user().isEmpty());
        QCOMPARE(second.model.courseVideos(), QVariantList{1});
    }
    Run third(file);
    QVERIFY(!third.session.isSignedIn());
    // text() holds an empty string rather than nothing: sign-out leaves the key present but empty.
    QCOMPARE(third.preferences.text(QStringLiteral("token")), std::optional<QString>(QString()));
    QCOMPARE(third.session.userInfoJson(), QString());
}

void TestSessionStore::storedTokenIsSentOnTheFirstRequest()
{
    const QString file = m_dir.filePath(QStringLiteral("first-request.ini"));
    {
        Run before(file);
        before.session.setToken(QStringLiteral("tok-stored"));
    }
    Run run(file);
    ScriptedResponder responder;
    bool done = false;
    // The request goes to the responder's own address with an empty body; only the header it
    // carries is checked.
    run.api.post(responder.url(QStringLiteral("/api/user")).toString(), {}, nullptr,
        [&](const ApiResult &) { done = true; });
    QTRY_VERIFY(done);
    QCOMPARE(responder.requests().constFirst().header("Authorization"), QByteArray("tok-stored"));
}

void TestSessionStore::noSecretStoreFallsBackToAPrivateFile()
{
    // No session bus answers here, so the secret store is unavailable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qirvo-test-bus");
    const QString file = m_dir.filePath(QStringLiteral("fallback.ini"));
    {
        Run run(file, TokenVault::Backend::SecretStoreFirst);
        run.session.setToken(QStringLiteral("tok-fallback"));
        // The token lands in the file only after the secret store fails, so the file is polled.
        QTRY_COMPARE(run.preferences.textOr(QStringLiteral("token")), QStringLiteral("tok-fallback"));
        // No read or write bit for group or others is set on the fallback file.
        QCOMPARE(QFile::permissions(file)
                & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
    }
    // A restart with the same backend reads the token back from the file.
    Run restarted(file, TokenVault::Backend::SecretStoreFirst);
    QCOMPARE(restarted.session.token(), QStringLiteral("tok-fallback"));
    restarted.session.signOut();
    // After sign-out, a third start finds no session in the file either.
    Run signedOut(file, TokenVault::Backend::SecretStoreFirst);
    QVERIFY(!signedOut.session.isSignedIn());
}

void TestSessionStore::hasBoundPhone_data()
{
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("bound");

    // A record without a phone key, or with a null phone, counts as bound only under a non-Chinese
    // locale: {"user_id":1} is bound for en_US and not for zh_CN.
    QTest::newRow("no record") << ""
                               << "en_US" << false;
    QTest::newRow("phone set") << R"({"phone":"13800000000"})"
                               << "zh_CN" << true;
    // An empty phone string is not bound even under en_US.
    QTest::newRow("phone empty") << R"({"phone":""})"
                                 << "en_US" << false;
    QTest::newRow("no phone, Chinese system") << R"({"user_id":1})"
                                              << "zh_CN" << false;
    QTest::newRow("no phone, English system") << R"({"user_id":1})"
                                              << "en_US" << true;
    QTest::newRow("null phone, Chinese system") << R"({"phone":null})"
                                                << "zh_TW" << false;
    QTest::newRow("null phone, English system") << R"({"phone":null})"
                                                << "en_GB" << true;
    // A numeric phone counts as set.
    QTest::newRow("numeric phone") << R"({"phone":13800000000})"
                                   << "zh_CN" << true;
    // An empty object is not bound even under en_US, unlike {"user_id":1}; neither is a JSON
    // array.
    QTest::newRow("empty record") << "{}"
                                  << "en_US" << false;
    QTest::newRow("not an object") << "[1]"
                                   << "en_US" << false;
}

void TestSessionStore::hasBoundPhone()
{
    QFETCH(QString, userInfo);
    QFETCH(QString, locale);
    QFETCH(bool, bound);
    // Every row reuses phone.ini; setUserInfo overwrites whatever the previous row stored.
    Run run(m_dir.filePath(QStringLiteral("phone.ini")));
    run.session.setUserInfo(userInfo);
    QCOMPARE(run.session.hasBoundPhone(locale), bound);
}

QTEST_GUILESS_MAIN(TestSessionStore)
#include "tst_sessionstore.moc"
