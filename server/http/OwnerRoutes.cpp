/*
 * Registers the routes only the owner's client uses: a proof of the owner key that any caller may
 * ask for, the SMS messages that takeMessages returns, and attaching another client process. Each
 * handler keeps its own copy of Owner, so the key and port are fixed at install time.
 */
#include "OwnerRoutes.h"

#include "HttpServer.h"
#include "SmsCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace {

void sendJson(HttpResponse &res, int status, const QJsonObject &object)
{
    res.status = status;
    res.setContent(QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString(), "application/json");
}

} // namespace

namespace OwnerRoutes {

QByteArray proof(const QByteArray &key, const QByteArray &nonce, int port)
{
    // The MAC covers qirvo-owner:, the nonce as sent, a colon and the port in decimal, e.g.
    // qirvo-owner:<nonce>:8080 on port 8080; the 32-byte result becomes 64 hex digits.
    return QMessageAuthenticationCode::hash(
        "qirvo-owner:" + nonce + ':' + QByteArray::number(port), key, QCryptographicHash::Sha256)
        .toHex();
}

void install(HttpServer &server, Owner owner)
{
    server.openToAll("/local/owner");
    server.get("/local/owner", [owner](const HttpRequest &req, HttpResponse &res) {
        static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32,128}$"));
        const QByteArray nonce = QByteArray::fromStdString(req.param("nonce"));
        // Each nonce byte becomes one character, so any non-hex byte, or a length outside 32 to
        // 128, fails before any proof is computed.
        if (!hex.match(QString::fromLatin1(nonce)).hasMatch()) {
            sendJson(res, 400, {{QStringLiteral("error"), QStringLiteral("nonce: 32 to 128 hex digits")}});
            return;
        }
        sendJson(
            res, 200, {{QStringLiteral("proof"), QString::fromLatin1(proof(owner.key, nonce, owner.port))}});
    });

    server.get("/local/messages", [owner](const HttpRequest &, HttpResponse &res) {
        QJsonArray messages;
        // owner.sms is dereferenced on every request, so it must be non-null and live as long as
        // this route can run.
        for (const SmsCodes::Message &message : owner.sms->takeMessages())
            messages.append(QJsonObject{
                {QStringLiteral("phone"), message.phone}, {QStringLiteral("text"), message.text}});
        res.setHeader("Cache-Control", "no-store");
        sendJson(res, 200, {{QStringLiteral("messages"), messages}});
    });

    server.post("/local/attach", [owner](const HttpRequest &req, HttpResponse &res) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(req.body)).object();
        const qint64 pid = body.value(QStringLiteral("pid")).toInteger(0);
        QString error = QStringLiteral("pid: a process id");
        // A body that is not a JSON object parses to an empty object and pid 0, so it fails with
        // the default message; attachClient may overwrite error with its own reason.
        if (pid <= 0 || !owner.attachClient || !owner.attachClient(pid, &error)) {
            sendJson(res, 409, {{QStringLiteral("error"), error}});
            return;
        }
        sendJson(res, 200, {{QStringLiteral("attached"), true}});
    });
}

} // namespace OwnerRoutes
