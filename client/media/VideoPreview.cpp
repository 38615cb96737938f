/*
 * Routes a video address to the page that suits the platform, and decides which addresses a page
 * may play. Network addresses over http or https are always accepted. Local file addresses are
 * accepted only after localFileUrl has recorded them in m_localUrls. openLocalVideo records the
 * file's address through the process-wide instance before opening it, so the page's later
 * acceptUrl call finds it there. Empty and refused addresses are reported as a toast.
 */
#include "VideoPreview.h"

#include "Navigator.h"
#include "Scaling.h"
#include "Toast.h"

void openVideoPreview(const QString &url)
{
    const QUrl page
        = Scaling::isDesktop() ? VideoPreview::videoPlayerPage() : VideoPreview::simpleVideoPage();
    Navigator::instance()->openGuardedPage(page, {{QStringLiteral("url"), url}});
}

void openLocalVideo(const QString &filePath)
{
    openVideoPreview(VideoPreview::instance()->localFileUrl(filePath));
}

QUrl VideoPreview::videoPlayerPage()
{
    return QUrl(QStringLiteral("qrc:/Qirvo/Media/VideoPlayerPage.qml"));
}

QUrl VideoPreview::simpleVideoPage()
{
    return QUrl(QStringLiteral("qrc:/Qirvo/Media/SimpleVideoPage.qml"));
}

QString VideoPreview::emptyUrlText()
{
    return QStringLiteral("链接地址为空");
}

QString VideoPreview::refusedUrlText()
{
    return QStringLiteral("链接地址无效");
}

bool VideoPreview::acceptUrl(const QString &url) const
{
    if (url.trimmed().isEmpty()) {
        Toast::instance()->showError(emptyUrlText());
        return false;
    }
    // An address from the network plays from the network: the player also opens local files,
    // devices and its own protocols, and none of those may be chosen by the service.
    const QString scheme = QUrl(url.trimmed()).scheme().toLower();
    // The scheme is lowercased first, so "HTTPS:" counts as a network address just as "https:"
    // does.
    const bool network = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (network || m_localUrls.contains(url))
        return true;
    Toast::instance()->showError(refusedUrlText());
    return false;
}

QString VideoPreview::localFileUrl(const QString &filePath)
{
    const QString url = QUrl::fromLocalFile(filePath).toString();
    // Each address is recorded only once, so opening the same file again does not grow the list.
    if (!m_localUrls.contains(url))
        m_localUrls.append(url);
    return url;
}
