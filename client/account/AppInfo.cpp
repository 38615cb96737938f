/*
 * Fills the process-wide application identity from values fixed at build time, and reads the
 * machine identifier from the system. The platform name is chosen at compile time from the target
 * system, so each build carries exactly one name.
 */
#include "AppInfo.h"

#include "Platform.h"

#include <BuildConfig.h>

#include <QSysInfo>

QString AppInfo::platformNameForThisSystem()
{
    using Platform::System;
    // Resolved at compile time, so only one branch is built; a system not listed here gets an
    // empty platform name.
    if constexpr (Platform::system == System::Windows)
        return QStringLiteral("Windows");
    else if constexpr (Platform::system == System::MacOS)
        return QStringLiteral("MacOS");
    else if constexpr (Platform::system == System::Android)
        return QStringLiteral("android");
    else if constexpr (Platform::system == System::IOS)
        return QStringLiteral("ios");
    else
        return {};
}

void AppInfo::fill()
{
    // The executable's version resource on Windows is generated from the same build values.
    appName = QString::fromUtf8(BuildConfig::appName);
    appVersion = QString::fromUtf8(BuildConfig::appVersion);
    buildNumber = QString::fromUtf8(BuildConfig::buildNumber);
    bundleId = QString::fromUtf8(BuildConfig::bundleId);
    platformName = platformNameForThisSystem();
    // QSysInfo gives an empty byte array where the machine has no unique identifier, so deviceId
    // is then empty.
    deviceId = QString::fromLatin1(QSysInfo::machineUniqueId());
}
