/*
 * Turns each navigation call into a signal that the root window carries out; only openGuardedPage
 * decides anything itself.
 */
#include "Navigator.h"

void Navigator::openGuardedPage(const QUrl &page, const QVariantMap &properties)
{
    // With no sign-in check installed, isSignedIn() is false, so guarded pages always lead to the
    // sign-in request instead.
    if (!isSignedIn()) {
        emit signInRequested();
        return;
    }
    emit pushRequested(page, properties);
}

void Navigator::openPage(const QUrl &page, const QVariantMap &properties)
{
    emit pushRequested(page, properties);
}

void Navigator::openWebPage(const QString &title, const QString &url)
{
    emit webPageRequested(title, url);
}

void Navigator::closePage()
{
    emit popRequested();
}

void Navigator::closeAllPages()
{
    emit popAllRequested();
}

void Navigator::requestPhoneBinding()
{
    emit phoneBindingRequested();
}

void Navigator::requestSignIn()
{
    emit signInRequested();
}
