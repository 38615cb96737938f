/*
 * Drives the works list from QML: fetches go through WorksRequests, and taps and deletes look the
 * work up by id among AppModel's current works before acting. A pull sets the refreshing flag, and
 * one reused single-shot timer clears it and fetches after reloadDelayMs. Each works-changed event
 * instead gets a timer of its own, which deletes itself after firing.
 */
#include "WorksList.h"

#include "AppModel.h"
#include "Clock.h"
#include "EventBus.h"
#include "JsonRecords.h"
#include "Navigator.h"
#include "Toast.h"
#include "WorkStatus.h"
#include "WorksRequests.h"

#include <QUrl>

WorksList::WorksList(QObject *parent)
    : QObject(parent)
    , m_pullTimer(new Timer(this))
{
    m_pullTimer->setSingleShot(true);
    connect(m_pullTimer, &Timer::timeout, this, [this] {
        setRefreshing(false);
        WorksRequests::fetchWorks();
    });
    // Each event has its own wait, so two quick events give two fetches, each a second late.
    worksEvents().on(Events::worksChanged, this, [this](const QVariant &) {
        // Each timer is parented to this list, so any still waiting go with it, and each one frees
        // itself once it has fired.
        auto *timer = new Timer(this);
        timer->setSingleShot(true);
        connect(timer, &Timer::timeout, this, [timer] {
            timer->deleteLater();
            WorksRequests::fetchWorks();
        });
        timer->start(reloadDelayMs);
    });
}

void WorksList::fetch()
{
    WorksRequests::fetchWorks();
}

void WorksList::pullRefresh()
{
    // A pull while the spinner shows is ignored, so repeated pulls cannot restart the running
    // timer and push the fetch later.
    if (m_refreshing)
        return;
    setRefreshing(true);
    m_pullTimer->start(reloadDelayMs);
}

void WorksList::tap(const QString &workId)
{
    const QVariantMap work
        = JsonRecords::withId(AppModel::instance()->works(), QStringLiteral("work_id"), workId);
    // The action comes from the same status rules that give the row its line, so what a tap does
    // matches what the row shows.
    switch (WorkStatus::viewOf(work).tap) {
    case WorkStatus::Tap::ShowProducing:
        Toast::instance()->showMessage(QStringLiteral("视频正在加急生成中！！！"));
        break;
    case WorkStatus::Tap::OpenFinished:
        Navigator::instance()->openGuardedPage(QUrl(QStringLiteral("qrc:/Qirvo/Works/FinishedWorkPage.qml")),
            {{QStringLiteral("workId"), workId}});
        break;
    case WorkStatus::Tap::Nothing:
        break;
    }
}

void WorksList::deleteWork(const QString &workId)
{
    const QVariantMap work
        = JsonRecords::withId(AppModel::instance()->works(), QStringLiteral("work_id"), workId);
    if (!work.isEmpty())
        WorksRequests::deleteWork(work);
}

void WorksList::setRefreshing(bool value)
{
    // Emitting only on a real change keeps QML bindings from reacting to sets that change nothing.
    if (m_refreshing == value)
        return;
    m_refreshing = value;
    emit refreshingChanged();
}
