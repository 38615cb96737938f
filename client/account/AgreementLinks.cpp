/*
 * Opens one of the two agreement pages by name in the in-app web view.
 */
#include "AgreementLinks.h"

#include "ApiPaths.h"
#include "Navigator.h"

void AgreementLinks::open(const QString &which)
{
    // Any value other than "privacy", "user" included, opens the user agreement.
    const bool privacy = which == QLatin1String("privacy");
    const QString title = privacy ? QStringLiteral("隐私协议") : QStringLiteral("用户协议");
    const QString url
        = privacy ? ApiPaths::instance().privacyAgreementUrl() : ApiPaths::instance().userAgreementUrl();
    Navigator::instance()->openWebPage(title, url);
}
