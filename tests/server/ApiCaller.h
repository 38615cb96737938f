#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QUrl>

#include <httplib.h>

#include <optional>

// Talks to a running qirvo-server over real HTTP, as the client does: JSON bodies, the bare
// session token in Authorization, and the owner's key when the service has an owner.
class ApiCaller
{
public:
    explicit ApiCaller(const QUrl &base, const QByteArray &ownerKey = {});

    struct Reply
    {
        int status = 0; // HTTP status, 0 when no answer came
        QByteArray body;
        QByteArray contentType;
        QByteArray contentRange;
        QJsonObject json; // the envelope, empty when the body is not a JSON object
        int code() const { return json.value(QStringLiteral("code")).toInt(-1); }
        QJsonValue data() const { return json.value(QStringLiteral("data")); }
    };

    Reply post(const QString &path, const QJsonObject &body = {}, const QString &token = QString()) const;
    Reply postRaw(const QString &path, const QByteArray &body, const QString &token = QString()) const;
    Reply get(const QString &path, const QMap<QString, QString> &query = {},
        const QString &token = QString()) const;
    // Plain GET with extra headers (media, pages); the body is returned as is.
    Reply fetch(const QString &path, const QMap<QString, QString> &headers = {}) const;
    // A form POST as a browser sends it from the developer page (or, with `origin`, from a page
    // elsewhere).
    Reply postForm(
        const QString &path, const QMap<QString, QString> &fields, const QString &origin = {}) const;

    // Signs in as a guest with that identity; returns the session token.
    QString guestToken(const QString &touristId) const;

private:
    httplib::Headers withKey(httplib::Headers headers) const;

    QString m_host;
    int m_port;
    QByteArray m_ownerKey;
};
