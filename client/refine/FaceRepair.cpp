/*
 * Sends a repair request for one frame's picture. `detailId` and `kind` are set from outside.
 * `frame()` looks up the frame's record in AppModel's workFrames on every call, so `startRepair`
 * sends the `repaint_id` the storyboard holds at the moment of sending. `startRepair` sends
 * nothing while busy, when no record matches, or for an unknown kind. Otherwise it stays busy
 * until the reply arrives, and on an accepted reply it announces changed frames, shows the
 * service's message and emits `accepted`.
 */
#include "FaceRepair.h"

#include "AppModel.h"
#include "Envelope.h"
#include "EventBus.h"
#include "FrameFields.h"
#include "JsonRecords.h"
#include "RefineLogging.h"
#include "RefineRequest.h"
#include "Toast.h"

FaceRepair::FaceRepair(QObject *parent)
    : QObject(parent)
{ }

QString FaceRepair::kindNameOf(const QString &kind)
{
    if (kind == QLatin1String("repaintFace"))
        return QStringLiteral("面部修复");
    if (kind == QLatin1String("repaint"))
        return QStringLiteral("场景精修");
    return {};
}

// The empty result for an unknown kind is what `startRepair` tests to refuse sending. The known
// kinds go out as the texts "1" and "2", not as numbers.
QString FaceRepair::setTypeOf(const QString &kind)
{
    if (kind == QLatin1String("repaintFace"))
        return QStringLiteral("1");
    if (kind == QLatin1String("repaint"))
        return QStringLiteral("2");
    return {};
}

// `detail_id` and `repaint_id` are copied from the record as they arrived, without conversion.
// `prompt_zh` is always sent as an empty text.
JsonFields FaceRepair::body(const QVariantMap &frame, const QString &kind)
{
    return {{QStringLiteral("detail_id"), frame.value(QStringLiteral("detail_id"))},
        {QStringLiteral("repaint_id"), frame.value(QStringLiteral("repaint_id"))},
        {QStringLiteral("set_type"), setTypeOf(kind)}, {QStringLiteral("prompt_zh"), QString()}};
}

void FaceRepair::setDetailId(const QString &id)
{
    // An unchanged id returns early, so `frameChanged` fires only on a real change.
    if (m_detailId == id)
        return;
    m_detailId = id;
    emit frameChanged();
}

QVariantMap FaceRepair::frame() const
{
    // As the storyboard holds it now: a picture chosen since the dialog was last opened for
    // the same frame has changed its repaint_id.
    return JsonRecords::withId(AppModel::instance()->workFrames(), QStringLiteral("detail_id"), m_detailId);
}

void FaceRepair::setKind(const QString &kind)
{
    if (m_kind == kind)
        return;
    m_kind = kind;
    emit kindChanged();
}

void FaceRepair::startRepair()
{
    // The record is read once, so the checks and the body both use the same `repaint_id`.
    const QVariantMap shown = frame();
    if (m_busy || shown.isEmpty() || setTypeOf(m_kind).isEmpty()) {
        qCDebug(lcRefine) << "repair not sent: busy" << m_busy << "frame" << m_detailId << "kind" << m_kind;
        return;
    }
    m_busy = true;
    emit busyChanged();
    RefineRequest::post(
        ApiPaths::StartRepaint, body(shown, m_kind), this, RefineRequest::Indicator::DismissBeforeHandling,
        [this](const ApiResult &result) {
            // Busy ends first, on every reply the handler sees, so a failed or refused repair can
            // be started again.
            m_busy = false;
            emit busyChanged();
            Toast *toast = Toast::instance();
            if (!result.isSuccess()) {
                toast->showError(result.message());
                return;
            }
            // A reply that arrived but whose envelope lacks the success code is a refusal.
            // `showRefusal` shows the service's words only when there are any.
            if (!Envelope::hasCode(result.data())) {
                RefineRequest::showRefusal(result.data());
                return;
            }
            // The frames are announced as changed before the toast and `accepted`, so the
            // storyboard is refreshed with the repair under way.
            worksEvents().fire(Events::framesChanged);
            toast->showSuccess(Envelope::message(result.data()));
            // The indicator is already gone here: the candidates that open next show their own.
            emit accepted();
        },
        QStringLiteral("生成中"));
}
