#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

class Timer;

// The works list section: fetches when it opens, one reloadDelay after each WorksChanged and
// after a pull past the top; the taps on rows by their status; the delete of a work.
class WorksList : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // True while the pull-to-refresh spinner shows.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)

public:
    static constexpr int reloadDelayMs = 1000;

    explicit WorksList(QObject *parent = nullptr);

    bool refreshing() const { return m_refreshing; }

    Q_INVOKABLE void fetch();
    // The list was pulled down past its top: the spinner shows for reloadDelay, then the fetch
    // starts and the spinner ends without waiting for the reply.
    Q_INVOKABLE void pullRefresh();
    // A row names its work by its id as decimal text; the record itself stays in C++.
    Q_INVOKABLE void tap(const QString &workId);
    Q_INVOKABLE void deleteWork(const QString &workId);

signals:
    void refreshingChanged();

private:
    void setRefreshing(bool value);

    Timer *m_pullTimer;
    bool m_refreshing = false;
};
