#include "ApiClient.h"
#include "ApiPaths.h"
#include "DesktopNotice.h"
#include "OwnerKey.h"
#include "OwnerMessages.h"
#include "PhoneBinding.h"
#include "ServerLauncher.h"
#include "Toast.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// The desktop's notification service, played by the test on its own session bus (the test runs
// under dbus-run-session): what a person would see pop up.
class NotificationService : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList bodies;

public slots:
    uint Notify(const QString &, uint, const QString &, const QString &, const QString &body,
        const QStringList &, const QVariantMap &, int)
    {
        bodies << body;
        return uint(bodies.size());
    }
};

const QRegularExpression smsCode(QStringLiteral("验证码 (\\d{5})"));

} // namespace

// With no SMS gateway, the local service hands a phone-binding code to its owner's client, which
// shows it the way the desktop shows a message; nothing else ever shows or logs it.
class TestOwnerMessages : public QObject
{
    Q_OBJECT

    ServerLauncher m_server{{}, ServerLauncher::Answers::Owner};
    QString m_token;

    // Asks the service to "send" a code to `phone` through the binding dialog, as the user does.
    void sendCode(const QString &phone)
    {
        PhoneBinding binding;
        binding.setAgreed(true);
        binding.setPhoneText(phone);
        binding.sendCode();
        QVERIFY(QTest::qWaitFor([] { return Toast::instance()->kind() != Toast::Loading; }, 10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
        OwnerKey::use(m_server.url(), m_server.ownerKey());
        ApiPaths::instance().setHosts(m_server.address(), m_server.address());
        bool done = false;
        ApiClient::instance()->post(m_server.address(QStringLiteral("/api/touristLogin")),
            {{QStringLiteral("tourist_id"), QStringLiteral("owner-messages")}}, nullptr,
            [this, &done](const ApiResult &result) {
                m_token = result.data().value(QStringLiteral("token")).toString();
                done = true;
            });
        QVERIFY(QTest::qWaitFor([&done] { return done; }, 10000));
        QVERIFY(!m_token.isEmpty());
        ApiClient::instance()->addHeaders({{"Authorization", m_token.toUtf8()}});
    }

    void theCodeReachesThePerson_data()
    {
        QTest::addColumn<bool>("desktopNotifies");
        QTest::addColumn<QString>("phone");
        QTest::newRow("as a desktop notification") << true << QStringLiteral("13800138001");
        QTest::newRow("as a toast where the desktop has none") << false << QStringLiteral("13800138002");
    }
    void theCodeReachesThePerson()
    {
        QFETCH(bool, desktopNotifies);
        QFETCH(QString, phone);
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run under dbus-run-session");
        NotificationService desktop;
        const QString service = QStringLiteral("org.freedesktop.Notifications");
        const QString path = QStringLiteral("/org/freedesktop/Notifications");
        if (desktopNotifies) {
            QVERIFY(bus.registerObject(path, &desktop, QDBusConnection::ExportAllSlots));
            QVERIFY(bus.registerService(service));
        }
        QVERIFY(bus.interface()->isServiceRegistered(service) == desktopNotifies);

        // As main() wires them.
        Toast toast(nullptr);
        DesktopNotice notice(&toast);
        OwnerMessages messages(ApiClient::instance()->network(), m_server.url());
        connect(&messages, &OwnerMessages::received, &notice,
            [&notice](const QString &text) { notice.show(QStringLiteral("Qirvo 短信"), text); });
        QSignalSpy shown(&notice, &DesktopNotice::shown);

        sendCode(phone);
        QVERIFY(shown.wait(10000));
        QCOMPARE(shown.at(0).at(0).toBool(), desktopNotifies);
        const QString seen = desktopNotifies ? desktop.bodies.value(0) : toast.text();
        const QRegularExpressionMatch code = smsCode.match(seen);
        QVERIFY2(code.hasMatch() && seen.contains(phone), qPrintable(seen));
        // A toast stays long enough to read the code and type it, not the usual two seconds.
        if (!desktopNotifies) {
            QTest::qWait(Toast::toastMs + 500);
            QVERIFY(toast.text().contains(code.captured(1)));
        }
        // Shown once, and never on the service's console.
        QCOMPARE(desktop.bodies.size(), desktopNotifies ? 1 : 0);
        QVERIFY(!m_server.console().contains(code.captured(1)));

        bus.unregisterService(service);
        bus.unregisterObject(path);
    }
};

QTEST_MAIN(TestOwnerMessages)
#include "tst_ownermessages.moc"
