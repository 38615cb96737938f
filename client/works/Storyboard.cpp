/*
 * Holds one work's record and the options of its next assembly, asks WorksRequests for its frames,
 * and forwards AppModel's workFramesChanged as framesChanged. setWork reads the options from the
 * work's fields and tells AppModel which work's frames count. open fetches and subscribes to the
 * works event bus once. pullRefresh shows a refreshing state for reloadDelayMs before it fetches.
 * Frame actions look their frame up by detail_id in AppModel.workFrames.
 */
#include "Storyboard.h"

#include "AppModel.h"
#include "Clock.h"
#include "Envelope.h"
#include "EventBus.h"
#include "FrameFields.h"
#include "FramesListModel.h"
#include "JsonRecords.h"
#include "Navigator.h"
#include "WorkStatus.h"
#include "WorksRequests.h"

#include <QUrl>

Storyboard::Storyboard(QObject *parent)
    : QObject(parent)
    , m_pullTimer(new Timer(this))
{
    m_pullTimer->setSingleShot(true);
    // Single-shot: the refreshing state ends right before the fetch is sent.
    connect(m_pullTimer, &Timer::timeout, this, [this] {
        m_refreshing = false;
        emit refreshingChanged();
        WorksRequests::fetchFrames(m_work);
    });
    connect(AppModel::instance(), &AppModel::workFramesChanged, this, &Storyboard::framesChanged);
}

void Storyboard::setWork(const QVariantMap &work)
{
    m_work = work;
    // integer() gives an optional, and an absent or non-integer field never equals 1, so it reads
    // false.
    m_withSubtitles = WorkStatus::integer(work.value(QStringLiteral("is_subtitles"))) == 1;
    m_withDescription = WorkStatus::integer(work.value(QStringLiteral("is_description"))) == 1;
    m_musicId = Envelope::idText(work.value(QStringLiteral("bgm_id")));
    // This work's frames are the ones shown from now on; replies for another work are late.
    AppModel::instance()->setFramesWorkId(workId());
    // Both signals are emitted even when the same work is set again.
    emit workChanged();
    emit optionsChanged();
}

QString Storyboard::workId() const
{
    return Envelope::idText(m_work.value(QStringLiteral("work_id")));
}

void Storyboard::setWorkId(const QString &workId)
{
    setWork(JsonRecords::withId(AppModel::instance()->works(), QStringLiteral("work_id"), workId));
}

void Storyboard::setWithSubtitles(bool value)
{
    if (m_withSubtitles == value)
        return;
    m_withSubtitles = value;
    emit optionsChanged();
}

void Storyboard::setWithDescription(bool value)
{
    if (m_withDescription == value)
        return;
    m_withDescription = value;
    emit optionsChanged();
}

void Storyboard::setMusicId(const QString &id)
{
    if (m_musicId == id)
        return;
    m_musicId = id;
    emit optionsChanged();
}

bool Storyboard::anyFrameKept() const
{
    return FrameFields::hasKeptFrame(AppModel::instance()->workFrames());
}

void Storyboard::open()
{
    WorksRequests::fetchFrames(m_work);
    // Registered once, so repeated opens do not add handlers that would each fetch again on the
    // same event.
    if (m_listening)
        return;
    m_listening = true;
    worksEvents().on(
        Events::framesChanged, this, [this](const QVariant &) { WorksRequests::fetchFrames(m_work); });
}

void Storyboard::pullRefresh()
{
    // Pulls made while one is pending are merged into that single delayed fetch.
    if (m_refreshing)
        return;
    m_refreshing = true;
    emit refreshingChanged();
    m_pullTimer->start(reloadDelayMs);
}

void Storyboard::setFrameDeleted(const QString &detailId, bool deleted)
{
    const QVariantMap frame
        = JsonRecords::withId(AppModel::instance()->workFrames(), QStringLiteral("detail_id"), detailId);
    // An id not among the frames sends no request.
    if (!frame.isEmpty())
        WorksRequests::setFrameDeleted(m_work, frame, deleted);
}

void Storyboard::openShot(const QString &detailId)
{
    const QVariantMap frame
        = JsonRecords::withId(AppModel::instance()->workFrames(), QStringLiteral("detail_id"), detailId);
    // Unknown and deleted frames open nothing.
    if (frame.isEmpty() || FramesListModel::isDeleted(frame))
        return;
    Navigator::instance()->openGuardedPage(QUrl(QStringLiteral("qrc:/Qirvo/Works/ShotPage.qml")),
        {{QStringLiteral("detailId"), Envelope::idText(frame.value(QStringLiteral("detail_id")))}});
}
