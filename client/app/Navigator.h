#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>

class QQmlEngine;

// How screens are opened and closed. The page stack itself lives in the root window, which
// carries out the requests this object emits; pages are QML files named by URL.
class Navigator : public QObject, public ProcessWide<Navigator>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit Navigator(QObject *parent)
        : QObject(parent)
    { }
    static Navigator *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    // Start-up tells how to know whether somebody is signed in (the session lives above this folder).
    void setSignedInCheck(std::function<bool()> check) { m_signedIn = std::move(check); }
    bool isSignedIn() const { return m_signedIn && m_signedIn(); }

    // Opens `page` on top of the stack when signed in; otherwise asks for the sign-in panel.
    Q_INVOKABLE void openGuardedPage(const QUrl &page, const QVariantMap &properties = {});
    // Opens `page` without the sign-in check (agreements, phone binding).
    Q_INVOKABLE void openPage(const QUrl &page, const QVariantMap &properties = {});
    // Opens `url` in the in-app web page under `title`, without the sign-in check. The web page
    // lives in a folder above this one; the root window knows it.
    Q_INVOKABLE void openWebPage(const QString &title, const QString &url);
    Q_INVOKABLE void closePage();
    Q_INVOKABLE void closeAllPages();
    Q_INVOKABLE void requestSignIn();
    // Opens the phone-binding sheet (no sign-in check: the caller has a session).
    Q_INVOKABLE void requestPhoneBinding();

signals:
    void pushRequested(const QUrl &page, const QVariantMap &properties);
    void webPageRequested(const QString &title, const QString &url);
    void popRequested();
    void popAllRequested();
    void signInRequested();
    void phoneBindingRequested();

private:
    std::function<bool()> m_signedIn;
};
