#pragma once

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppInfo.h"
#include "AppModel.h"
#include "Envelope.h"
#include "SessionStore.h"
#include "Toast.h"
#include "WorksList.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Steps that the flow tests take against the stand-in service, through its API as the client does.
namespace ServiceFlow {

// Until no request holds the loading indicator (the service may be busy producing).
inline bool idle()
{
    return QTest::qWaitFor([] { return !Toast::instance()->isLoading(); }, 10000);
}

// The work of AppModel.works whose work_id reads `id`; empty when there is none.
inline QVariantMap workById(const QString &id)
{
    for (const QVariant &item : AppModel::instance()->works()) {
        if (Envelope::idText(item.toMap().value("work_id")) == id)
            return item.toMap();
    }
    return {};
}

inline bool signInAsGuest(SessionStore &session, const QString &deviceId)
{
    AppInfo::instance()->deviceId = deviceId;
    bool signedIn = false;
    session.guestSignIn([&signedIn](const QVariantMap &) { signedIn = true; }, [] {});
    return QTest::qWaitFor([&signedIn] { return signedIn; }, 10000) && session.isSignedIn();
}

// Submits a work of `texts` (style 4, voice 2, music 3, subtitles and description on); the reply.
inline QVariantMap submitWork(const QStringList &texts)
{
    QJsonArray segments;
    for (const QString &text : texts)
        segments << QJsonObject{{"text", text}, {"is_sensitive", false}, {"description", ""}};
    QVariantMap submitted;
    ApiClient::instance()->post(ApiPaths::instance().url(ApiPaths::WorksSubmit),
        {{"texts", QString::fromUtf8(QJsonDocument(segments).toJson(QJsonDocument::Compact))},
            {"style_id", "4"}, {"commentator_id", "2"}, {"voice_speed", "1.0"}, {"bgm_id", "3"},
            {"size_id", "2"}, {"is_description", true}, {"is_subtitles", true}},
        nullptr, [&submitted](const ApiResult &result) { submitted = result.data(); });
    // An empty map when no reply came in time.
    static_cast<void>(QTest::qWaitFor([&submitted] { return !submitted.isEmpty(); }, 10000));
    return submitted;
}

// Fetches the works, one fetch a look as a pull would do, until the work `id` is finished
// (status 2) or two minutes have passed; the work as last fetched.
inline QVariantMap finishedWork(WorksList &list, const QString &id)
{
    QDeadlineTimer deadline(120000);
    list.fetch();
    idle();
    while (workById(id).value("status").toInt() != 2 && !deadline.hasExpired()) {
        QTest::qWait(500);
        list.fetch();
        idle();
    }
    return workById(id);
}

} // namespace ServiceFlow
