/*
 * Wraps ApiClient posts for the refinement screens, tying the loading indicator to each request
 * and dropping replies whose owner is gone. `post` shows the indicator, then posts with no context
 * object. Its reply lambda dismisses the indicator before or after the handler, as `Indicator`
 * says. `showRefusal` turns a refusal into an error toast.
 */
#include "RefineRequest.h"

#include "ApiClient.h"
#include "Envelope.h"
#include "Toast.h"

#include <QPointer>

namespace RefineRequest {

void post(ApiPaths::Endpoint endpoint, const JsonFields &body, QObject *owner, Indicator indicator,
    Handler handle, const QString &loadingText)
{
    Toast *toast = Toast::instance();
    if (indicator != Indicator::None)
        loadingText.isEmpty() ? toast->showLoading() : toast->showLoading(loadingText);
    // No context object for the call itself: the reply must still end the indicator.
    ApiClient::instance()->post(ApiPaths::instance().url(endpoint), body, nullptr,
        [toast = QPointer<Toast>(toast), owned = owner != nullptr, owner = QPointer<QObject>(owner),
            indicator, handle = std::move(handle)](const ApiResult &result) {
            // The toast is held through a `QPointer`, so a reply arriving after the toast is gone
            // touches nothing.
            if (toast && indicator == Indicator::DismissBeforeHandling)
                toast->dismissLoading();
            // `owned` is kept apart because a `QPointer` to null and one to a destroyed object
            // both test false. Without the flag, a call with no owner could not be told from one
            // whose owner was destroyed.
            if (!owned || owner)
                handle(result);
            if (toast && indicator == Indicator::DismissAfterHandling)
                toast->dismissLoading();
        });
}

void showRefusal(const QVariantMap &reply)
{
    const QString message = Envelope::message(reply);
    if (Envelope::isEnvelope(reply) && !message.isEmpty())
        Toast::instance()->showError(message);
}

} // namespace RefineRequest
