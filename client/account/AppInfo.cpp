#include "AppInfo.h"

#include <BuildConfig.h>

#include <QSysInfo>

QString AppInfo::platformNameForThisSystem()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("MacOS");
#elif defined(Q_OS_ANDROID)
    return QStringLiteral("android");
#elif defined(Q_OS_IOS)
    return QStringLiteral("ios");
#else
    return {};
#endif
}

void AppInfo::fill()
{
    // The executable's version resource on Windows is generated from the same build values.
    appName = QString::fromUtf8(BuildConfig::appName);
    appVersion = QString::fromUtf8(BuildConfig::appVersion);
    buildNumber = QString::fromUtf8(BuildConfig::buildNumber);
    bundleId = QString::fromUtf8(BuildConfig::bundleId);
    platformName = platformNameForThisSystem();
    deviceId = QString::fromLatin1(QSysInfo::machineUniqueId());
}
