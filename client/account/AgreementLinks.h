#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

// The two agreement pages, opened in the in-app web page (no sign-in needed to read them).
class AgreementLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // `which` is "user" (服务条款) or "privacy" (隐私协议).
    Q_INVOKABLE void open(const QString &which);
};
