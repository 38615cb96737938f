#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// Opens a network video in the page that suits the platform: VideoPlayerPage with desktop
// controls on desktop, SimpleVideoPage elsewhere. Both need a session (openGuardedPage).
void openVideoPreview(const QString &url);
// Opens a video file the app itself saved; the pages refuse every other local address.
void openLocalVideo(const QString &filePath);

class VideoPreview : public QObject, public ProcessWide<VideoPreview>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QUrl videoPlayerPage READ videoPlayerPage CONSTANT)
    Q_PROPERTY(QUrl simpleVideoPage READ simpleVideoPage CONSTANT)

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit VideoPreview(QObject *parent)
        : QObject(parent)
    { }
    static VideoPreview *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    static QUrl videoPlayerPage();
    static QUrl simpleVideoPage();
    static QString emptyUrlText();
    static QString refusedUrlText();

    Q_INVOKABLE void open(const QString &url) { openVideoPreview(url); }
    // What a video page does on opening: an empty address, or a local one that did not come
    // from openLocalVideo(), is reported and nothing is played.
    Q_INVOKABLE bool acceptUrl(const QString &url) const;
    // A local file's address, marked as one the app made itself.
    QString localFileUrl(const QString &filePath);

private:
    QStringList m_localUrls;
};
