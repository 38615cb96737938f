#pragma once

#include <QObject>
#include <QtQmlIntegration/qqmlintegration.h>

// The main frame's tab selection. A tap on another tab switches at once when signed in;
// without a session it asks for the sign-in panel and the selection stays.
class TabModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentIndexChanged)

public:
    explicit TabModel(QObject *parent = nullptr);

    int currentIndex() const { return m_currentIndex; }

    Q_INVOKABLE void tap(int index);

signals:
    void currentIndexChanged();

private:
    int m_currentIndex = 0;
};
