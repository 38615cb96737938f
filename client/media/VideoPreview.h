#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QUrl>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// Opens a network video in the page that suits the platform: VideoPlayerPage with desktop
// controls on desktop, SimpleVideoPage elsewhere. Both need a session (openGuardedPage).
void openVideoPreview(const QString &url);

class VideoPreview : public QObject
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
    static VideoPreview *instance();
    static VideoPreview *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    static QUrl videoPlayerPage();
    static QUrl simpleVideoPage();
    static QString emptyUrlText();

    Q_INVOKABLE void open(const QString &url) { openVideoPreview(url); }
    // What a video page does on opening: an empty address is reported and nothing is played.
    Q_INVOKABLE bool acceptUrl(const QString &url) const;
};
