#pragma once

#include "QmlSingleton.h"
#include "TokenVault.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>

class ApiClient;
class JsonFields;
class AppModel;
class PreferenceStore;
class QJSEngine;
class QQmlEngine;

// The signed-in state: the session token and the user's record, kept across restarts and
// mirrored into the default request headers.
class SessionStore : public QObject, public ProcessWide<SessionStore>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString userInfoJson READ userInfoJson NOTIFY userInfoJsonChanged)
    // The user's `user_id` as received (decimal text), never through a JavaScript number.
    Q_PROPERTY(QString userId READ userId NOTIFY userIdChanged)

public:
    SessionStore(PreferenceStore *preferences, TokenVault vault, ApiClient *api, AppModel *model,
        QObject *parent = nullptr);
    ~SessionStore() override;

    // The process-wide store: the newest one built (start-up makes it from the opened
    // preference store); nullptr before that.
    static SessionStore *instance() { return current(); }
    static SessionStore *create(QQmlEngine *, QJSEngine *);

    bool isSignedIn() const { return !m_token.isEmpty(); }
    QString token() const { return m_token; }
    QString userInfoJson() const { return m_userInfoJson; }
    QString userId() const;
    QString appReviewAsked() const { return m_appReviewAsked; }

    void setToken(const QString &token);
    void setUserInfo(const QString &json);
    void applyHeaders();

    // Forgets the session locally; nothing is sent to the service.
    Q_INVOKABLE void signOut();

    // Whether the user counts as having a bound phone; `localeName` is the system's.
    bool hasBoundPhone(const QString &localeName) const;
    Q_INVOKABLE bool hasBoundPhone() const;

    // The system's review prompt, once; phones only.
    void requestAppReviewOnce();

    // Opens the sign-in panel above the current page; returns at once.
    Q_INVOKABLE void showSignInPanel();

    using UserCallback = std::function<void(const QVariantMap &user)>;
    // Phone sign-ins (guest identity, WeChat authorisation code); the desktop signs in by QR.
    void guestSignIn(UserCallback onSuccess, std::function<void()> onFailure);
    void wechatCodeSignIn(const QString &code, UserCallback onSuccess, std::function<void()> onFailure);

    // Fetches the user's record again; `onDone` runs after a successful update. The future
    // finishes once the reply has been handled, whatever it was. Failures are silent.
    QFuture<void> refreshUser(QObject *context, std::function<void()> onDone = {});
    Q_INVOKABLE void refreshUser();

    // The device and attribution reports that follow a phone sign-in.
    void reportDevice();
    void reportAttribution();

    // Stores a session the service has just issued: token, record, headers.
    void adoptSession(const QString &token, const QVariantMap &user);

signals:
    void signedInChanged();
    void userInfoJsonChanged();
    void userIdChanged();

private:
    void signIn(const QString &url, const JsonFields &body, bool reportAttributionToo, UserCallback onSuccess,
        std::function<void()> onFailure);

    PreferenceStore *m_preferences;
    TokenVault m_vault;
    ApiClient *m_api;
    AppModel *m_model;
    QString m_token;
    QString m_userInfoJson;
    QString m_appReviewAsked;
};
