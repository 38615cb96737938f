#pragma once

#include "QmlSingleton.h"

#include <QColor>
#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// Process-wide settings and limits; plain values that screens read while drawing.
class AppGlobals : public QObject, public ProcessWide<AppGlobals>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(int articleMaxLength MEMBER articleMaxLength CONSTANT)
    Q_PROPERTY(int frameTextMaxLength MEMBER frameTextMaxLength CONSTANT)
    Q_PROPERTY(int segmentMinLength MEMBER segmentMinLength CONSTANT)
    Q_PROPERTY(QColor pageBackground MEMBER pageBackground CONSTANT)

public:
    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit AppGlobals(QObject *parent);
    static AppGlobals *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    const int articleMaxLength = 3000;
    const int frameTextMaxLength = 150;
    const int segmentMinLength = 15;
    const QColor pageBackground;

    // The two inputs of the replace dialog, kept between openings.
    QString replaceFindText;
    QString replaceWithText;
    bool floatingTipVisible = true;
    QString demoVideoUrl;

    // The window's top and bottom system insets; a desktop window has none.
    Q_INVOKABLE int statusBarHeight() const;
    Q_INVOKABLE int bottomInset() const;

    Q_INVOKABLE QColor colorFromHex(const QString &hex) const;
    Q_INVOKABLE bool isDesktop() const;
};
