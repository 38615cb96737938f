/*
 * Shows one frame's candidate pictures and makes one of them the frame's picture. `setDetailId`
 * captures the frame record. `open` clears the state and calls `fetchRepaints`, which replaces
 * `m_candidates` and, if nothing is highlighted, highlights the candidate the service marks
 * `is_select`. `tap`, `step` and `confirm` lead either to `select` or to `setRepaint`. On success,
 * `setRepaint` highlights the candidate, announces changed frames, and then closes the panel
 * (`UsePicture`) or fetches again (`MarkSeen`). `m_busy` counts requests in flight.
 */
#include "RepaintPanel.h"

#include "AppModel.h"
#include "Envelope.h"
#include "EventBus.h"
#include "FrameFields.h"
#include "JsonRecords.h"
#include "RefineLogging.h"
#include "RefineRequest.h"
#include "Toast.h"

RepaintPanel::RepaintPanel(QObject *parent)
    : QObject(parent)
{ }

bool RepaintPanel::isPainting(const QVariantMap &candidate)
{
    const auto status = Envelope::integer(candidate, QStringLiteral("painting_status"));
    // For example, `painting_status` 2 counts as finished.
    return status == 0 || status == 1;
}

void RepaintPanel::setDetailId(const QString &id)
{
    if (m_detailId == id)
        return;
    m_detailId = id;
    // The record is captured here and used for the panel's fallback kind name and preview.
    m_frame = JsonRecords::withId(AppModel::instance()->workFrames(), QStringLiteral("detail_id"), id);
    emit frameChanged();
    emit selectionChanged();
}

QVariantList RepaintPanel::tiles() const
{
    QVariantList out;
    out.reserve(m_candidates.size());
    for (const QVariant &item : m_candidates) {
        const QVariantMap candidate = item.toMap();
        out << QVariantMap{
            {QStringLiteral("picture"), JsonRecords::text(candidate, QStringLiteral("painting_url"))},
            {QStringLiteral("kindName"), JsonRecords::text(candidate, QStringLiteral("repaint_type_str"))},
            {QStringLiteral("painting"), isPainting(candidate)},
            {QStringLiteral("isNew"), FrameFields::flag(candidate, "is_new")}};
    }
    return out;
}

QVariantMap RepaintPanel::selected() const
{
    // `QList::value` gives an empty `QVariant` out of range, so an index of −1 yields an empty
    // map.
    return m_candidates.value(m_selectedIndex).toMap();
}

QString RepaintPanel::kindName() const
{
    // A highlighted position beyond a list that shrank counts as no selection.
    if (m_selectedIndex >= 0 && m_selectedIndex < m_candidates.size())
        return JsonRecords::text(selected(), QStringLiteral("repaint_type_str"));
    // With no valid highlight, the frame's own kind name is shown.
    return JsonRecords::text(m_frame, QStringLiteral("repaint_type_str"));
}

QString RepaintPanel::preview() const
{
    if (m_selectedIndex >= 0 && m_selectedIndex < m_candidates.size())
        return JsonRecords::text(selected(), QStringLiteral("painting_url"));
    // With no valid highlight, the frame's current picture is shown.
    return FrameFields::shownPicture(m_frame);
}

void RepaintPanel::select(int index)
{
    // An unchanged index returns early, so `selectionChanged` fires only on a real move.
    if (m_selectedIndex == index)
        return;
    m_selectedIndex = index;
    emit selectionChanged();
}

void RepaintPanel::setBusy(bool busy)
{
    // This is a counter, not a flag: each request adds 1 on sending and subtracts 1 in its
    // handler, so `busy()` stays true until every request has been answered.
    m_busy += busy ? 1 : -1;
    emit busyChanged();
}

void RepaintPanel::open()
{
    // Clearing before the fetch keeps an earlier open's candidates from showing. Resetting the
    // highlight to −1 lets the fetch apply the service's `is_select`.
    m_candidates.clear();
    emit candidatesChanged();
    m_selectedIndex = -1;
    emit selectionChanged();
    fetchRepaints();
}

void RepaintPanel::fetchRepaints()
{
    // With no record there is no `detail_id` to ask with, so no request is sent and busy stays
    // untouched.
    if (m_frame.isEmpty()) {
        qCDebug(lcRefine) << "no frame" << m_detailId << "among the work's frames";
        return;
    }
    setBusy(true);
    RefineRequest::post(ApiPaths::WorksDetailRepaintList,
        {{QStringLiteral("detail_id"), m_frame.value(QStringLiteral("detail_id"))}}, this,
        RefineRequest::Indicator::DismissAfterHandling, [this](const ApiResult &result) {
            setBusy(false);
            if (!result.isSuccess()) {
                Toast::instance()->showError(result.message());
                return;
            }
            // A reply without the success code leaves the current list and highlight as they are.
            if (!Envelope::hasCode(result.data()))
                return;
            const QVariant list = Envelope::dataMap(result.data()).value(QStringLiteral("list"));
            if (list.typeId() != QMetaType::QVariantList) {
                qCDebug(lcRefine) << "candidates reply without a list";
                return;
            }
            // The list is replaced whole, in the order the service sent.
            m_candidates = JsonRecords::records(list);
            emit candidatesChanged();
            // A highlight the user made stays where it is, whatever the service now marks.
            if (m_selectedIndex < 0) {
                // The first candidate with `is_select` 1 is highlighted; if there is none, the
                // index stays −1.
                for (qsizetype i = 0; i < m_candidates.size(); ++i) {
                    if (FrameFields::flag(m_candidates.at(i).toMap(), "is_select")) {
                        m_selectedIndex = static_cast<int>(i);
                        break;
                    }
                }
            }
            // Emitted even when the index is unchanged, because the candidate at that index may
            // now be a different one.
            emit selectionChanged();
        });
}

void RepaintPanel::tap(int index)
{
    // Taps are ignored while any request is in flight, so two `setRepaint` calls never overlap
    // from taps.
    if (busy() || index < 0 || index >= m_candidates.size())
        return;
    // A new candidate is first marked seen by the service and is highlighted only in the reply
    // handler.
    if (FrameFields::flag(m_candidates.at(index).toMap(), "is_new"))
        setRepaint(index, MarkSeen);
    else
        select(index);
}

void RepaintPanel::step(int delta)
{
    if (m_candidates.isEmpty())
        return;
    // With no valid highlight, a step of +1 starts from −1 and taps index 0, and a step of −1
    // starts from `count` and taps the last tile. With tile 2 of 5 highlighted, +1 taps 3; at the
    // last tile, `qBound` keeps it there.
    const int from = m_selectedIndex < 0 || m_selectedIndex >= m_candidates.size()
        ? (delta > 0 ? -1 : count())
        : m_selectedIndex;
    tap(qBound(0, from + delta, count() - 1));
}

void RepaintPanel::confirm()
{
    // Nothing is sent without a valid highlight or while busy.
    if (busy() || m_selectedIndex < 0 || m_selectedIndex >= m_candidates.size())
        return;
    setRepaint(m_selectedIndex, UsePicture);
}

void RepaintPanel::setRepaint(int index, SetType type)
{
    if (index < 0 || index >= m_candidates.size())
        return;
    // The candidate's own `detail_id` and `repaint_id` go back exactly as received; `set_type` is
    // sent as decimal text, e.g. "4" for `UsePicture`.
    const QVariantMap candidate = m_candidates.at(index).toMap();
    setBusy(true);
    RefineRequest::post(ApiPaths::SetWorksDetailRepaint,
        {{QStringLiteral("detail_id"), candidate.value(QStringLiteral("detail_id"))},
            {QStringLiteral("repaint_id"), candidate.value(QStringLiteral("repaint_id"))},
            {QStringLiteral("set_type"), QString::number(type)}},
        this, RefineRequest::Indicator::DismissBeforeHandling, [this, index, type](const ApiResult &result) {
            setBusy(false);
            if (!result.isSuccess()) {
                Toast::instance()->showError(result.message());
                return;
            }
            if (!Envelope::hasCode(result.data())) {
                // A body that is not the service's envelope has no message to show.
                if (Envelope::isEnvelope(result.data()))
                    Toast::instance()->showError(Envelope::message(result.data()));
                return;
            }
            // The position captured at sending is highlighted.
            select(index);
            worksEvents().fire(Events::framesChanged);
            // `UsePicture` closes the panel, and `MarkSeen` fetches again so the `is_new` flags
            // are refreshed. Any other type stops here.
            if (type == UsePicture)
                emit closeRequested();
            else if (type == MarkSeen)
                fetchRepaints();
        });
}
