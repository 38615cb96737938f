#include "ExternalUrl.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

bool openExternalUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    // Only web addresses: a file or program path from the network is never started.
    const QString scheme = parsed.scheme().toLower();
    const bool web = parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    if (!web || !QDesktopServices::openUrl(parsed)) {
        qDebug().noquote() << "Could not launch " + url;
        return false;
    }
    return true;
}
