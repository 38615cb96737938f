#pragma once

#include "ApiPaths.h"
#include "ApiResult.h"
#include "JsonFields.h"

#include <QObject>
#include <QString>

#include <functional>

// One exchange of a refinement screen with the service.
namespace RefineRequest {

enum class Indicator {
    None,
    // The indicator goes before the reply is handled, so that a handler may start another
    // request with an indicator of its own.
    DismissBeforeHandling,
    DismissAfterHandling,
};

using Handler = std::function<void(const ApiResult &)>;

// Shows the loading indicator (with `loadingText` in place of the default one) unless
// `indicator` is None, posts `body`, and hands the outcome to `handle` while `owner` lives
// (always, when `owner` is null).
// The indicator goes on every path, also when `owner` has gone meanwhile: a closed screen
// never leaves the mask behind.
void post(ApiPaths::Endpoint endpoint, const JsonFields &body, QObject *owner, Indicator indicator,
    Handler handle, const QString &loadingText = {});

// A refusal of a repair or a text save: the service's own words when it sent any (an empty
// text, a word the check let through), so that the user is not left guessing.
void showRefusal(const QVariantMap &reply);

} // namespace RefineRequest
