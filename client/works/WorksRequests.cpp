/*
 * Sends the works requests through one shared helper, which raises and lowers the loading toast,
 * shows transport failures as an error toast, and passes on only replies that carry the success
 * code. Fetched works and frames are written into AppModel. A delete fetches the list again, and
 * toggling a frame shows the reply's message and quietly fetches that work's frames again. Frame
 * replies are dropped when AppModel shows another work's frames by the time they arrive.
 */
#include "WorksRequests.h"

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppModel.h"
#include "Envelope.h"
#include "JsonRecords.h"
#include "Toast.h"
#include "WorksLogging.h"

#include <functional>

namespace WorksRequests {

namespace {

const QString malformed = QStringLiteral("数据格式错误");

// The standard sequence: indicator up, one exchange, the reply handled, indicator down. No
// context object: the indicator goes even when the page that asked has closed meanwhile.
void call(ApiPaths::Endpoint endpoint, const JsonFields &body, bool withLoading,
    std::function<void(const QVariantMap &reply)> onSuccessCode)
{
    Toast *toast = Toast::instance();
    if (withLoading)
        toast->showLoading();
    // With a null context the callback is bound to no object's lifetime; it captures only the
    // toast singleton and its own copies of the arguments.
    ApiClient::instance()->post(ApiPaths::instance().url(endpoint), body, nullptr,
        [toast, withLoading, onSuccessCode = std::move(onSuccessCode)](const ApiResult &result) {
            if (withLoading)
                toast->dismissLoading();
            if (!result.isSuccess()) {
                toast->showError(result.message());
                return;
            }
            // Any other code is only logged at debug level: no toast and no change to the model.
            if (Envelope::hasCode(result.data()))
                onSuccessCode(result.data());
            else
                qCDebug(lcWorks) << "left alone: code" << result.data().value(QStringLiteral("code"));
        });
}

} // namespace

void fetchWorks()
{
    call(ApiPaths::Works, {{QStringLiteral("limit"), 300}}, true, [](const QVariantMap &reply) {
        const QVariant list = Envelope::dataMap(reply).value(QStringLiteral("data"));
        // A data field that is not a list shows a format error and leaves the current works as
        // they were.
        if (list.typeId() != QMetaType::QVariantList) {
            Toast::instance()->showError(malformed);
            return;
        }
        AppModel::instance()->setWorks(JsonRecords::records(list));
    });
}

void deleteWork(const QVariantMap &work)
{
    // The id is sent as text here, whereas fetchFrames sends work_id exactly as it was received.
    call(ApiPaths::WorksDelete,
        {{QStringLiteral("work_id"), Envelope::idText(work.value(QStringLiteral("work_id")))}}, true,
        [](const QVariantMap &) { fetchWorks(); });
}

namespace {
bool framesShownFor(const QString &workId)
{
    // Only the work whose frames are shown right now passes; a reply for any other id is logged
    // and ignored.
    if (AppModel::instance()->framesWorkId() == workId)
        return true;
    qCDebug(lcWorks) << "late reply for work" << workId << "dropped";
    return false;
}
} // namespace

void fetchFrames(const QVariantMap &work, bool withLoading)
{
    // The id is fixed as text before sending, so the reply is checked against the work that was
    // asked for, not whatever is open later.
    const QString workId = Envelope::idText(work.value(QStringLiteral("work_id")));
    call(ApiPaths::WorksDetailList, {{QStringLiteral("work_id"), work.value(QStringLiteral("work_id"))}},
        withLoading, [workId](const QVariantMap &reply) {
            if (!framesShownFor(workId))
                return;
            const QVariant list = Envelope::dataMap(reply).value(QStringLiteral("list"));
            if (list.typeId() != QMetaType::QVariantList) {
                Toast::instance()->showError(malformed);
                return;
            }
            AppModel::instance()->setWorkFrames(JsonRecords::records(list));
        });
}

void setFrameDeleted(const QVariantMap &work, const QVariantMap &frame, bool deleted)
{
    call(ApiPaths::SetWorksDetailRepaint,
        {{QStringLiteral("detail_id"), frame.value(QStringLiteral("detail_id"))},
            {QStringLiteral("repaint_id"), frame.value(QStringLiteral("repaint_id"))},
            {QStringLiteral("set_type"), deleted ? QStringLiteral("1") : QStringLiteral("2")}},
        false, [work](const QVariantMap &reply) {
            // The same staleness check as in fetchFrames runs before the success message, so a
            // late reply neither toasts nor fetches again.
            if (!framesShownFor(Envelope::idText(work.value(QStringLiteral("work_id")))))
                return;
            Toast::instance()->showSuccess(Envelope::message(reply));
            fetchFrames(work, false);
        });
}

} // namespace WorksRequests
