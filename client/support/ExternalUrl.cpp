#include "ExternalUrl.h"

#include <QDesktopServices>
#include <QUrl>

// Parses strictly and opens only a valid address that has a host and an http or https scheme, in
// any letter case; otherwise returns the failure text.
std::optional<QString> openExternalUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    const bool web = parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (web && QDesktopServices::openUrl(parsed))
        return std::nullopt;
    return QStringLiteral("Could not launch ") + url;
}
