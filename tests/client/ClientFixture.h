#pragma once

#include "ApiClient.h"
#include "ApiPaths.h"
#include "AppModel.h"
#include "Navigator.h"
#include "PreferenceStore.h"
#include "ScriptedResponder.h"
#include "SessionStore.h"
#include "Toast.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <memory>

// The process-wide client objects pointed at a scripted responder on 127.0.0.1, with a
// session store on a fresh preference file. One per test function.
struct ClientFixture
{
    ClientFixture()
        : preferences(dir.filePath(QStringLiteral("preferences.ini")))
    {
        // Deliver what an earlier test left queued (bus events) before this one listens.
        QCoreApplication::sendPostedEvents();
        ApiPaths::instance().setHosts(
            responder.url(QString()).toString(), responder.url(QString()).toString());
        ApiClient::instance()->addHeaders({{"Authorization", ""}});
        AppModel::instance()->resetAfterSignOut();
        session = std::make_unique<SessionStore>(&preferences,
            TokenVault(&preferences, TokenVault::Backend::PreferenceFileOnly), ApiClient::instance(),
            AppModel::instance());
        SessionStore::setInstance(session.get());
        session->applyHeaders();
        Navigator::instance()->setSignedInCheck([this] { return session->isSignedIn(); });
        Toast::instance()->dismissLoading();
    }
    ~ClientFixture() { Navigator::instance()->setSignedInCheck({}); }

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

    static QVariantMap body(const RecordedRequest &request)
    {
        return QJsonDocument::fromJson(request.body).toVariant().toMap();
    }

    QTemporaryDir dir;
    PreferenceStore preferences;
    ScriptedResponder responder;
    std::unique_ptr<SessionStore> session;
};
