#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QString>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// Who is asking: the application's identity and the machine's, carried by requests and
// device reports. Filled once at start-up.
class AppInfo : public QObject, public ProcessWide<AppInfo>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QString appName MEMBER appName CONSTANT)
    Q_PROPERTY(QString appVersion MEMBER appVersion CONSTANT)
    Q_PROPERTY(QString buildNumber MEMBER buildNumber CONSTANT)
    Q_PROPERTY(QString platformName MEMBER platformName CONSTANT)

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit AppInfo(QObject *parent)
        : QObject(parent)
    { }
    static AppInfo *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    // Reads the build's identity and the machine identifier ("" when there is none).
    void fill();

    QString appName = QStringLiteral("Qirvo");
    QString appVersion;
    QString buildNumber;
    QString bundleId;
    QString platformName;
    QString deviceId;
    QString osVersion;
    QString model;
    QString idfv;
    QString imei;
    QString imei2;
    QString androidId;

    static QString platformNameForThisSystem();
};
