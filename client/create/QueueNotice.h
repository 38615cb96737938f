#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

// The figures of the queue notice, read from the submission reply's data.
class QueueNotice : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QVariantMap data READ data WRITE setData NOTIFY dataChanged)
    Q_PROPERTY(int waitCount READ waitCount NOTIFY dataChanged)
    Q_PROPERTY(int minutes READ minutes NOTIFY dataChanged)

public:
    explicit QueueNotice(QObject *parent = nullptr);

    QVariantMap data() const { return m_data; }
    void setData(const QVariantMap &data);
    int waitCount() const;
    int minutes() const;

    // Seconds as whole minutes, rounded up (61 -> 2).
    static qint64 minutesFor(qint64 seconds);

signals:
    void dataChanged();

private:
    QVariantMap m_data;
};
