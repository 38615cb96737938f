/*
 * Submits the storyboard's work to be assembled again. `mayAssemble` is the gate before the
 * confirmation opens. `submitReassembly` allows one submission at a time through `m_busy` and
 * posts without an owner. Its handler therefore always runs, and reaches the object only through a
 * `QPointer`. An accepted reply always announces changed works; while the object lives it also
 * shows the service's message and closes all pages.
 */
#include "Reassembly.h"

#include "AppModel.h"
#include "Envelope.h"
#include "EventBus.h"
#include "FrameFields.h"
#include "Navigator.h"
#include "RefineRequest.h"
#include "Toast.h"

#include <QPointer>

Reassembly::Reassembly(QObject *parent)
    : QObject(parent)
{ }

JsonFields Reassembly::body(
    const QString &workId, bool withSubtitles, bool withDescription, const QString &musicId)
{
    // For example, musicId "" sends `bgm_id` "0", while "12" is sent as "12".
    return {{QStringLiteral("is_description"), withDescription},
        {QStringLiteral("is_subtitles"), withSubtitles},
        {QStringLiteral("bgm_id"), musicId.isEmpty() ? QStringLiteral("0") : musicId},
        {QStringLiteral("work_id"), workId}};
}

bool Reassembly::mayAssemble()
{
    if (FrameFields::hasKeptFrame(AppModel::instance()->workFrames()))
        return true;
    Toast::instance()->showError(QStringLiteral("镜头已全部删除，无法合成视频"));
    return false;
}

void Reassembly::submitReassembly(
    const QString &workId, bool withSubtitles, bool withDescription, const QString &musicId)
{
    // A second press while one submission is under way only shows `underWayText`.
    if (m_busy) {
        Toast::instance()->showMessage(underWayText);
        return;
    }
    m_busy = true;
    emit busyChanged();
    // Without an owner: a work the service has taken again is news for the works list even
    // when the storyboard was closed meanwhile; only the storyboard's own steps need it open.
    RefineRequest::post(ApiPaths::WorksSubmitRepaint, body(workId, withSubtitles, withDescription, musicId),
        nullptr, RefineRequest::Indicator::None,
        [self = QPointer<Reassembly>(this)](const ApiResult &result) {
            // The object may have been destroyed before the reply, so busy is reset only through
            // the guarded pointer.
            if (self) {
                self->m_busy = false;
                emit self->busyChanged();
            }
            const QVariantMap reply = result.data();
            // The works list is told of the change even when this object is gone.
            if (result.isSuccess() && Envelope::hasCode(reply))
                worksEvents().fire(Events::worksChanged);
            if (!self)
                return;
            Toast *toast = Toast::instance();
            if (!result.isSuccess()) {
                toast->showError(result.message());
            } else if (Envelope::hasCode(reply)) {
                toast->showSuccess(Envelope::message(reply));
                Navigator::instance()->closeAllPages();
            } else if (Envelope::isEnvelope(reply)) {
                toast->showMessage(Envelope::message(reply));
            }
        });
}
