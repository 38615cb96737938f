#include "SessionStore.h"

#include "AppInfo.h"
#include "AppModel.h"
#include "ApiClient.h"
#include "LogRedaction.h"
#include "PreferenceStore.h"
#include "Scaling.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

namespace {
SessionStore *g_instance = nullptr;
const QString userInfoKey = QStringLiteral("userInfo");
const QString appReviewKey = QStringLiteral("iosAppReview");
} // namespace

SessionStore::SessionStore(PreferenceStore *preferences, TokenVault vault, ApiClient *api, AppModel *model,
                           QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_vault(std::move(vault))
    , m_api(api)
    , m_model(model)
    , m_token(m_vault.read())
    , m_userInfoJson(preferences->textOr(userInfoKey))
    , m_appReviewAsked(preferences->textOr(appReviewKey))
{
    LogRedaction::addSecret(m_token);
}

SessionStore::~SessionStore()
{
    if (g_instance == this)
        g_instance = nullptr;
}

SessionStore *SessionStore::instance()
{
    return g_instance;
}

void SessionStore::setInstance(SessionStore *store)
{
    g_instance = store;
}

SessionStore *SessionStore::create(QQmlEngine *, QJSEngine *)
{
    Q_ASSERT_X(g_instance, "SessionStore", "start-up creates the session store before the first screen");
    QJSEngine::setObjectOwnership(g_instance, QJSEngine::CppOwnership);
    return g_instance;
}

void SessionStore::setToken(const QString &token)
{
    const bool wasSignedIn = isSignedIn();
    m_token = token;
    LogRedaction::addSecret(token);
    m_vault.write(token);
    if (wasSignedIn != isSignedIn())
        emit signedInChanged();
}

void SessionStore::setUserInfo(const QString &json)
{
    m_userInfoJson = json;
    m_preferences->setText(userInfoKey, json);
    emit userInfoJsonChanged();
}

void SessionStore::applyHeaders()
{
    const AppInfo *info = AppInfo::instance();
    m_api->addHeaders({{"Authorization", m_token.toUtf8()},
                       {"platform", info->platformName.toUtf8()},
                       {"language", "zh"},
                       {"version", info->appVersion.toUtf8()}});
}

void SessionStore::signOut()
{
    setToken(QString());
    setUserInfo(QString());
    applyHeaders();
    m_model->resetAfterSignOut();
}

bool SessionStore::hasBoundPhone(const QString &localeName) const
{
    if (m_userInfoJson.isEmpty())
        return false;
    const QJsonObject user = QJsonDocument::fromJson(m_userInfoJson.toUtf8()).object();
    const QJsonValue phone = user.value(QLatin1String("phone"));
    if (phone.isUndefined() || phone.isNull())
        return !localeName.contains(QLatin1String("zh"));
    if (phone.isString() && phone.toString().isEmpty())
        return false;
    return true;
}

bool SessionStore::hasBoundPhone() const
{
    return hasBoundPhone(QLocale::system().name());
}

void SessionStore::requestAppReviewOnce()
{
    // Only the phone builds have a system review prompt; the desktop has nothing to ask.
    if (Scaling::isDesktop() || !m_appReviewAsked.isEmpty())
        return;
    m_appReviewAsked = QStringLiteral("1");
    m_preferences->setText(appReviewKey, m_appReviewAsked);
}
