/*
 * Keeps the signed-in session: the token in a TokenVault, the user record as compact JSON in the
 * preference store, and the headers ApiClient sends with every request. Every sign-in path runs
 * through signIn, which posts, adopts the returned token and user through adoptSession, then
 * reports the device and, when asked, attribution. signOut clears the token and record, re-applies
 * the now empty headers and resets the model. Every token set is registered with LogRedaction.
 * refreshUser re-reads the user and returns a future that finishes whatever the outcome.
 */
#include "SessionStore.h"

#include "AccountLogging.h"
#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "Envelope.h"
#include "LogRedaction.h"
#include "Navigator.h"
#include "Platform.h"
#include "PreferenceStore.h"
#include "QmlSingleton.h"
#include "Scaling.h"
#include "Toast.h"

#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPromise>

namespace {
// Preference keys; the review key holds "1" once the prompt has been asked for.
const QString userInfoKey = QStringLiteral("userInfo");
const QString appReviewKey = QStringLiteral("iosAppReview");
} // namespace

// The token and both preference texts are read in the initialiser list; an absent preference
// becomes an empty text through textOr.
SessionStore::SessionStore(
    PreferenceStore *preferences, TokenVault vault, ApiClient *api, AppModel *model, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
    , m_vault(std::move(vault))
    , m_api(api)
    , m_model(model)
    , m_token(m_vault.storedToken())
    , m_userInfoJson(preferences->textOr(userInfoKey))
    , m_appReviewAsked(preferences->textOr(appReviewKey))
{
    // The token restored from the vault is registered with LogRedaction at once, like every later
    // token.
    LogRedaction::addSecret(m_token);
    // userId is derived from the model's user, so any user change is also announced as a user-id
    // change.
    connect(m_model, &AppModel::userChanged, this, &SessionStore::userIdChanged);
    // Start-up does not wait for the secret store: the session is restored when it answers,
    // unless the user has signed in or out meanwhile.
    if (m_vault.isInSecretStore()) {
        m_vault.readSecretStore(this, [this](const QString &token) {
            if (token.isEmpty() || isSignedIn())
                return;
            // Set directly rather than through setToken: the token is not written back to the
            // vault and no loading indicator is touched.
            m_token = token;
            LogRedaction::addSecret(token);
            // Headers are refreshed so requests from now on carry the restored token.
            applyHeaders();
            emit signedInChanged();
        });
    }
}

SessionStore::~SessionStore() = default;

QString SessionStore::userId() const
{
    // Reads user_id from the model's current user map through Envelope::idText.
    return Envelope::idText(m_model->user().value(QStringLiteral("user_id")));
}

SessionStore *SessionStore::create(QQmlEngine *, QJSEngine *)
{
    // Start-up must build the store before QML first asks for it; Q_ASSERT_X checks this only in
    // debug builds.
    Q_ASSERT_X(current(), "SessionStore", "start-up creates the session store before the first screen");
    return qmlSingleton(current());
}

void SessionStore::setToken(const QString &token)
{
    // Taken before the change so signedInChanged fires only when the signed-in state really flips.
    const bool wasSignedIn = isSignedIn();
    // A session ends: the replies of its requests are dropped unheard, so none of them will
    // end an indicator it raised.
    if (wasSignedIn && token != m_token)
        Toast::instance()->dismissLoading();
    // Every token, including the empty one on sign-out, is registered for redaction and written to
    // the vault.
    m_token = token;
    LogRedaction::addSecret(token);
    m_vault.write(token);
    if (wasSignedIn != isSignedIn())
        emit signedInChanged();
}

void SessionStore::setUserInfo(const QString &json)
{
    m_userInfoJson = json;
    // Written to disk at once; an empty text keeps the key with an empty value instead of removing
    // it.
    m_preferences->setText(userInfoKey, json);
    emit userInfoJsonChanged();
}

void SessionStore::applyHeaders()
{
    const AppInfo *info = AppInfo::instance();
    // All four headers are passed on every call; Authorization carries the raw token, empty after
    // sign-out.
    m_api->addHeaders({{"Authorization", m_token.toUtf8()}, {"platform", info->platformName.toUtf8()},
        {"language", "zh"}, {"version", info->appVersion.toUtf8()}});
}

void SessionStore::signOut()
{
    // The token goes first, which also dismisses a loading indicator left by the old session,
    // before the headers stop carrying it.
    setToken(QString());
    setUserInfo(QString());
    applyHeaders();
    m_model->resetAfterSignOut();
}

bool SessionStore::hasBoundPhone(const QString &localeName) const
{
    // No stored record means no bound phone.
    if (m_userInfoJson.isEmpty())
        return false;
    // A record that is not an object, or one with no fields at all, is no record.
    const QJsonObject user = QJsonDocument::fromJson(m_userInfoJson.toUtf8()).object();
    // Invalid JSON or a non-object gives an empty object here, so a malformed record also counts
    // as unbound.
    if (user.isEmpty())
        return false;
    const QJsonValue phone = user.value(QLatin1String("phone"));
    // A missing or null phone counts as bound outside Chinese locales: "en_US" gives true, "zh_CN"
    // false.
    if (phone.isUndefined() || phone.isNull())
        return !localeName.contains(QLatin1String("zh"));
    // An empty phone text is unbound in every locale; any other value, even a number, counts as
    // bound.
    if (phone.isString() && phone.toString().isEmpty())
        return false;
    return true;
}

bool SessionStore::hasBoundPhone() const
{
    // Uses the system locale name, e.g. "zh_CN".
    return hasBoundPhone(QLocale::system().name());
}

void SessionStore::requestAppReviewOnce()
{
    // Only the phone builds have a system review prompt; the desktop has nothing to ask.
    if (Scaling::isDesktop() || !m_appReviewAsked.isEmpty())
        return;
    // The flag is persisted, so after the first call every later call returns early, across
    // restarts too.
    m_appReviewAsked = QStringLiteral("1");
    m_preferences->setText(appReviewKey, m_appReviewAsked);
}

void SessionStore::showSignInPanel()
{
    Navigator::instance()->requestSignIn();
}

void SessionStore::adoptSession(const QString &token, const QVariantMap &user)
{
    // setToken comes first, so the vault write and signedInChanged happen before the record and
    // headers change.
    setToken(token);
    setUserInfo(
        QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(user)).toJson(QJsonDocument::Compact)));
    // Headers come last, so every request from here on carries the new token.
    applyHeaders();
}

void SessionStore::signIn(const QString &url, const JsonFields &body, bool reportAttributionToo,
    UserCallback onSuccess, std::function<void()> onFailure)
{
    Toast::instance()->showLoading();
    // Callbacks and flags are captured by copy and live until the reply; with this object as
    // context, a destroyed store hears no reply.
    m_api->post(url, body, this, [=, this](const ApiResult &result) {
        result.when(
            [&](const QVariantMap &reply) {
                // A reply without the expected code adopts nothing, calls neither callback and
                // shows nothing; only the indicator is dismissed.
                if (!Envelope::hasCode(reply))
                    return;
                const QVariantMap user = reply.value(QStringLiteral("user")).toMap();
                adoptSession(reply.value(QStringLiteral("token")).toString(), user);
                if (onSuccess)
                    onSuccess(user);
                // The device report follows every successful sign-in; attribution follows only
                // when the caller asks for it.
                reportDevice();
                if (reportAttributionToo)
                    reportAttribution();
            },
            [&](const QString &message) {
                // onFailure runs only on a request error, not on a reply with the wrong code, and
                // before the error toast.
                if (onFailure)
                    onFailure();
                Toast::instance()->showError(message);
            });
        Toast::instance()->dismissLoading();
    });
}

void SessionStore::guestSignIn(UserCallback onSuccess, std::function<void()> onFailure)
{
    // Only guest sign-ins on iOS also report attribution.
    constexpr bool attribution = Platform::system == Platform::System::IOS;
    // The device identifier serves as the guest's identity and is sent even when it is empty.
    signIn(ApiPaths::instance().url(ApiPaths::TouristLogin),
        {{QStringLiteral("tourist_id"), AppInfo::instance()->deviceId}}, attribution, std::move(onSuccess),
        std::move(onFailure));
}

void SessionStore::wechatCodeSignIn(
    const QString &code, UserCallback onSuccess, std::function<void()> onFailure)
{
    // Logged only when debug output of the account category is on.
    qCDebug(lcAccount).noquote() << "headers" << m_api->loggableHeaders();
    signIn(ApiPaths::instance().url(ApiPaths::WechatLogin), {{QStringLiteral("code"), code}}, false,
        std::move(onSuccess), std::move(onFailure));
}

QFuture<void> SessionStore::refreshUser(QObject *context, std::function<void()> onDone)
{
    // The promise is shared with the callback so the future can finish after this function has
    // returned.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    // Without a caller context the store itself is the context.
    m_api->post(ApiPaths::instance().url(ApiPaths::User), {}, context ? context : this,
        [this, promise, onDone = std::move(onDone)](const ApiResult &result) {
            const QVariantMap reply = result.data();
            // Only a successful request with the expected code stores the record, updates the
            // model and calls onDone; any other outcome just finishes the future.
            if (result.isSuccess() && Envelope::hasCode(reply)) {
                const QVariantMap user = Envelope::dataMap(reply);
                setUserInfo(QString::fromUtf8(
                    QJsonDocument(QJsonObject::fromVariantMap(user)).toJson(QJsonDocument::Compact)));
                m_model->setUser(user);
                if (onDone)
                    onDone();
            }
            // Finished on every reply, so a caller waiting on the future is released even when the
            // refresh failed.
            promise->finish();
        });
    return future;
}

void SessionStore::refreshUser()
{
    // A refresh with no completion callback, tied to the store itself.
    refreshUser(nullptr);
}

void SessionStore::reportDevice()
{
    const AppInfo *info = AppInfo::instance();
    // Advertising identifiers come from the phone SDKs; the desktop has none.
    const QString idfa;
    // Both are sent as empty texts, so the report always carries the same set of fields.
    const QString oaid;
    const JsonFields report{{QStringLiteral("platform"), info->platformName},
        {QStringLiteral("app_name"), info->appName}, {QStringLiteral("app_bundle"), info->bundleId},
        {QStringLiteral("app_version"), info->appVersion},
        {QStringLiteral("channel"), QStringLiteral("official")}, {QStringLiteral("version"), info->osVersion},
        {QStringLiteral("model"), info->model}, {QStringLiteral("idfa"), idfa},
        {QStringLiteral("idfv"), info->idfv}, {QStringLiteral("oaid"), oaid},
        {QStringLiteral("imei"), info->imei}, {QStringLiteral("imei2"), info->imei2},
        {QStringLiteral("androidid"), info->androidId}};
    // The whole report, identifiers included, is logged when the account category's debug output
    // is on.
    qCDebug(lcAccount).noquote() << "上报信息：" + QString::fromUtf8(report.toJson());
    // Success is only logged; a failed request shows a toast.
    m_api->post(ApiPaths::instance().url(ApiPaths::AppSign), report, this, [](const ApiResult &result) {
        result.when(
            [](const QVariantMap &reply) {
                if (Envelope::hasCode(reply))
                    qCDebug(lcAccount) << "设备数据上报成功";
            },
            [](const QString &message) { Toast::instance()->showError(message); });
    });
}

void SessionStore::reportAttribution()
{
    const AppInfo *info = AppInfo::instance();
    // The attribution token is an iOS service; elsewhere there is none.
    const QString asaData;
    // The indicator raised here is dismissed in the reply after either branch, unless the store is
    // gone by then.
    Toast::instance()->showLoading();
    m_api->post(ApiPaths::instance().url(ApiPaths::AppAsa),
        {{QStringLiteral("app_name"), info->appName}, {QStringLiteral("app_bundle"), info->bundleId},
            {QStringLiteral("app_version"), info->appVersion}, {QStringLiteral("model"), info->model},
            {QStringLiteral("channel"), QStringLiteral("official")},
            {QStringLiteral("version"), info->osVersion}, {QStringLiteral("asa_data"), asaData}},
        this, [](const ApiResult &result) {
            // Any reply is only logged, whatever its code; errors show a toast.
            result.when([](const QVariantMap &reply) { qCDebug(lcAccount) << "attribution reply" << reply; },
                [](const QString &message) { Toast::instance()->showError(message); });
            Toast::instance()->dismissLoading();
        });
}
