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

VideoPreview *VideoPreview::instance()
{
    static VideoPreview preview(nullptr);
    return &preview;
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

bool VideoPreview::acceptUrl(const QString &url) const
{
    if (!url.trimmed().isEmpty())
        return true;
    Toast::instance()->showError(emptyUrlText());
    return false;
}
