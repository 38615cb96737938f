#pragma once

#include "Platform.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQmlIntegration/qqmlintegration.h>

// The settings page's rules: its rows and what a tap on each does, account deletion, sign-out
// and the version line. One instance per opening of the page.
class SettingsScreen : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // One map per row, in order: name, icon (asset path), type.
    Q_PROPERTY(QVariantList rows READ rows CONSTANT)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)

public:
    // What a tap on a row does.
    enum SettingItemType { Privacy, Service, ContactUs, Delete, ComplaintsReport, AllPlatform };
    Q_ENUM(SettingItemType)

    struct SettingItem
    {
        QString name;
        QString icon;
        SettingItemType type;
    };

    explicit SettingsScreen(QObject *parent = nullptr);

    static QList<SettingItem> items();
    QVariantList rows() const;

    // "V", the version and a space; only Android adds "build " and the build number.
    static QString versionLine(const QString &version, const QString &buildNumber, Platform::System system);
    QString versionLine() const;

    // Desktop: documents and pages open in the system browser; phones: in the in-app web page.
    Q_INVOKABLE void tap(int type);
    // The confirmed deletion: the service forgets the account, then the session is forgotten.
    Q_INVOKABLE void deleteAccount();
    // Forgets the session and closes the page.
    Q_INVOKABLE void signOut();

signals:
    // The delete row asks for confirmation first.
    void deleteConfirmationRequested();

private:
    void openDocument(const QString &webPageTitle, const QString &url);

    // A second confirmation by keyboard while the first deletion runs sends nothing.
    bool m_deleting = false;
};
