#pragma once

#include "QmlSingleton.h"

#include <QObject>
#include <QPointer>
#include <QWindow>
#include <QtQmlIntegration/qqmlintegration.h>

class QQmlEngine;

// Lengths of the 375 x 812 design, scaled to the current window. Desktop screens use fixed
// sizes; the scaled ones serve the phone layouts that share the same screens.
class Scaling : public QObject, public ProcessWide<Scaling>
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(qreal screenWidth READ screenWidth NOTIFY metricsChanged)
    Q_PROPERTY(qreal screenHeight READ screenHeight NOTIFY metricsChanged)
    Q_PROPERTY(bool desktop READ isDesktop CONSTANT)

public:
    static constexpr qreal designWidth = 375;
    static constexpr qreal designHeight = 812;

    // Not default-constructible, so that QML takes the process-wide instance from create().
    explicit Scaling(QObject *parent)
        : QObject(parent)
    { }
    static Scaling *create(QQmlEngine *, QJSEngine *) { return qmlSingleton(instance()); }

    // The window whose size the ratios follow (the main window).
    void setWindow(QWindow *window);

    qreal screenWidth() const;
    qreal screenHeight() const;

    Q_INVOKABLE qreal scaleW(qreal n) const { return n * screenWidth() / designWidth; }
    Q_INVOKABLE qreal scaleH(qreal n) const { return n * screenHeight() / designHeight; }
    Q_INVOKABLE qreal scaleR(qreal n) const
    {
        return n * qMin(screenWidth() / designWidth, screenHeight() / designHeight);
    }
    Q_INVOKABLE qreal scaleSp(qreal n) const { return scaleW(n); }

    static bool isDesktop();

signals:
    void metricsChanged();

private:
    QPointer<QWindow> m_window;
};
