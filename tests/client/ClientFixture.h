#pragma once

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppModel.h"
#include "EventBus.h"
#include "ExchangesUnderWay.h"
#include "Navigator.h"
#include "PreferenceStore.h"
#include "ScriptedResponder.h"
#include "SessionStore.h"
#include "Toast.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// Fresh process-wide client objects pointed at a scripted responder on 127.0.0.1, with a
// session store on a fresh preference file. One per test function; the objects before it are
// the process-wide ones again when it ends.
struct ClientFixture
{
    ClientFixture()
        : preferences(dir.filePath(QStringLiteral("preferences.ini")))
    {
        // Deliver what an earlier test left queued before this one listens.
        QCoreApplication::sendPostedEvents();
        ApiPaths::instance().setHosts(
            responder.url(QString()).toString(), responder.url(QString()).toString());
        session = std::make_unique<SessionStore>(
            &preferences, TokenVault(&preferences, TokenVault::Backend::PreferenceFileOnly), &api, &model);
        session->applyHeaders();
        navigator.setSignedInCheck([this] { return session->isSignedIn(); });
    }

    // Requests whose path is `path`, in arrival order.
    QList<RecordedRequest> requestsTo(const QByteArray &path) const
    {
        QList<RecordedRequest> found;
        for (const RecordedRequest &request : responder.requests()) {
            if (request.target.split('?').constFirst() == path)
                found << request;
        }
        return found;
    }

    // Requests of this client still under way; 0 once a chain of requests has ended.
    int underWay() { return exchangesUnderWay(api.network()); }

    static QVariantMap body(const RecordedRequest &request)
    {
        return QJsonDocument::fromJson(request.body).toVariant().toMap();
    }

    QTemporaryDir dir;
    PreferenceStore preferences;
    ScriptedResponder responder;
    AppModel model{nullptr};
    Toast toast{nullptr};
    EventBuses buses{nullptr};
    Navigator navigator{nullptr};
    ApiClient api;
    std::unique_ptr<SessionStore> session;
};
