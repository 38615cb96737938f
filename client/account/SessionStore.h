#pragma once

#include "TokenVault.h"

#include <QObject>
#include <QString>
#include <QQmlEngine>

class ApiClient;
class AppModel;
class PreferenceStore;

// The signed-in state: the session token and the user's record, kept across restarts and
// mirrored into the default request headers.
class SessionStore : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool signedIn READ isSignedIn NOTIFY signedInChanged)
    Q_PROPERTY(QString userInfoJson READ userInfoJson NOTIFY userInfoJsonChanged)

public:
    SessionStore(PreferenceStore *preferences, TokenVault vault, ApiClient *api, AppModel *model,
                 QObject *parent = nullptr);
    ~SessionStore() override;

    // The process-wide store, made by start-up from the opened preference store.
    static SessionStore *instance();
    static void setInstance(SessionStore *store);
    static SessionStore *create(QQmlEngine *, QJSEngine *);

    bool isSignedIn() const { return !m_token.isEmpty(); }
    QString token() const { return m_token; }
    QString userInfoJson() const { return m_userInfoJson; }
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

signals:
    void signedInChanged();
    void userInfoJsonChanged();

private:
    PreferenceStore *m_preferences;
    TokenVault m_vault;
    ApiClient *m_api;
    AppModel *m_model;
    QString m_token;
    QString m_userInfoJson;
    QString m_appReviewAsked;
};
