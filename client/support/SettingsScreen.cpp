/*
 * Backs the settings page. items lists the rows in display order, rows turns them into maps for
 * QML, and tap maps a row's type to its action. Document rows open in the in-app web page on
 * phones and in the system browser on desktop. The delete row only asks QML for confirmation, and
 * the confirmed deleteAccount posts the request and signs out when the service accepts it; signOut
 * does the same locally, without a request.
 */
#include "SettingsScreen.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppInfo.h"
#include "Envelope.h"
#include "ExternalUrl.h"
#include "Navigator.h"
#include "Scaling.h"
#include "SessionStore.h"
#include "SupportLogging.h"
#include "Toast.h"

#include <QPointer>
#include <QUrl>

namespace {
// Pages that Navigator pushes, loaded from the application's resources.
const QUrl webPage(QStringLiteral("qrc:/Qirvo/Support/WebPage.qml"));
const QUrl complaintPage(QStringLiteral("qrc:/Qirvo/Support/ComplaintPage.qml"));
} // namespace

SettingsScreen::SettingsScreen(QObject *parent)
    : QObject(parent)
{ }

// This order is the display order; each type is the value that tap receives back.
QList<SettingsScreen::SettingItem> SettingsScreen::items()
{
    return {
        {QStringLiteral("隐私政策"), QStringLiteral("assets/setting/setting_privacy.png"), Privacy},
        {QStringLiteral("服务条款"), QStringLiteral("assets/setting/setting_service.png"), Service},
        {QStringLiteral("联系我们"), QStringLiteral("assets/setting/setting_contact_us.png"), ContactUs},
        {QStringLiteral("注销账号"), QStringLiteral("assets/setting/setting_delete.png"), Delete},
        {QStringLiteral("投诉举报"), QStringLiteral("assets/setting/setting_complaints_report.png"),
            ComplaintsReport},
        {QStringLiteral("手机端下载"), QStringLiteral("assets/setting/setting_all_platform.png"),
            AllPlatform},
    };
}

QVariantList SettingsScreen::rows() const
{
    QVariantList rows;
    for (const SettingItem &item : items())
        rows << QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("icon"), item.icon},
            {QStringLiteral("type"), int(item.type)}};
    return rows;
}

QString SettingsScreen::versionLine(
    const QString &version, const QString &buildNumber, Platform::System system)
{
    // For version "2.1.0" and build "45", Android gives "V2.1.0 build 45" and any other system
    // "V2.1.0 " with its trailing space.
    QString line = QStringLiteral("V") + version + QLatin1Char(' ');
    if (system == Platform::System::Android)
        line += QStringLiteral("build ") + buildNumber;
    return line;
}

QString SettingsScreen::versionLine() const
{
    const AppInfo *info = AppInfo::instance();
    return versionLine(info->appVersion, info->buildNumber, Platform::system);
}

void SettingsScreen::openDocument(const QString &webPageTitle, const QString &url)
{
    // Scaling::isDesktop alone decides between the in-app page and the system browser.
    if (!Scaling::isDesktop()) {
        Navigator::instance()->openGuardedPage(
            webPage, {{QStringLiteral("title"), webPageTitle}, {QStringLiteral("url"), url}});
        return;
    }
    // A link the system cannot open shows nothing; the log says why.
    if (const auto failure = openExternalUrl(url))
        qCDebug(lcSupport).noquote() << *failure;
}

void SettingsScreen::tap(int type)
{
    ApiPaths &paths = ApiPaths::instance();
    // A value outside the enum matches no case and does nothing.
    switch (type) {
    case Privacy:
        openDocument(QStringLiteral("隐私协议"), paths.privacyAgreementUrl());
        return;
    case Service:
        openDocument(QStringLiteral("用户协议"), paths.userAgreementUrl());
        return;
    case ContactUs:
        // The chat address comes from a static function, unlike the two agreement addresses read
        // from the instance.
        openDocument(QStringLiteral("联系我们"), ApiPaths::liveChatUrl());
        return;
    case Delete:
        emit deleteConfirmationRequested();
        return;
    case ComplaintsReport:
        Navigator::instance()->openGuardedPage(complaintPage);
        return;
    case AllPlatform:
        // The product site has no in-app page on any platform.
        if (const auto failure = openExternalUrl(ApiPaths::productSiteUrl()))
            qCDebug(lcSupport).noquote() << *failure;
        return;
    }
}

void SettingsScreen::deleteAccount()
{
    // Set before the request and cleared only in its callback, so a repeated confirmation sends
    // nothing.
    if (m_deleting)
        return;
    m_deleting = true;
    Toast *toast = Toast::instance();
    toast->showLoading();
    // No context: once the service has deleted the account the session must go, even if the
    // page has closed meanwhile.
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::UserDelete), {}, nullptr,
        [self = QPointer<SettingsScreen>(this), toast](const ApiResult &result) {
            // The flag is cleared only while the screen still exists; the rest of the callback
            // runs either way.
            if (self)
                self->m_deleting = false;
            result.when(
                [toast](const QVariantMap &reply) {
                    // Only a reply that Envelope::hasCode accepts ends the local session; other
                    // envelopes just show their message.
                    if (Envelope::hasCode(reply)) {
                        if (SessionStore *session = SessionStore::instance())
                            session->signOut();
                        toast->showSuccess(QStringLiteral("注销成功！"));
                    } else if (Envelope::isEnvelope(reply)) {
                        toast->showMessage(Envelope::message(reply));
                    }
                },
                // Lost in transport: nothing is said, the account is still there and the
                // settings page still offers the deletion.
                [](const QString &message) { qCDebug(lcSupport).noquote() << "deletion failed" << message; });
            // The indicator goes after every outcome, including a transport failure that shows no
            // message.
            toast->dismissLoading();
        });
}

void SettingsScreen::signOut()
{
    SessionStore::instance()->signOut();
    Toast::instance()->showSuccess(QStringLiteral("退出成功！"));
    // The session is gone and the success toast is up before the page closes.
    Navigator::instance()->closePage();
}
