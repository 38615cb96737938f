#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

struct HttpRequest;
class HttpResponse;

// The reply envelope every endpoint answers with: {"code", "message", "data"}. The HTTP
// status stays 200 for refusals too, because the client reads refusals from `code`.
namespace ApiReply {

enum Code : int {
    Success = 10000,
    PhoneBound = 1001,
    BadRequest = 40000,
    NoSession = 40001,
    NotFound = 40004,
    QrExpired = 40005,
    QrUsed = 40006,
    WorkBusy = 40009,
    WrongSmsCode = 40023,
    SensitiveText = 40031,
    TooManyRequests = 40029,
    ServerFault = 50000,
};

void send(HttpResponse &res, int code, const QString &message, const QJsonValue &data = QJsonObject(),
    const QJsonObject &topLevel = QJsonObject());
void ok(HttpResponse &res, const QJsonValue &data = QJsonObject());
void badRequest(HttpResponse &res, const QString &message);

// The request body as a JSON object; an empty body counts as {}. Anything else gets a
// 40000 reply and no value.
std::optional<QJsonObject> objectBody(const HttpRequest &req, HttpResponse &res);

// Identifiers arrive as numbers or as decimal texts; both give the same number.
std::optional<qint64> idValue(const QJsonValue &value);
// A text field, also accepting a number written as text by the client.
std::optional<QString> textValue(const QJsonValue &value);
// A yes/no field: JSON booleans, 0/1 numbers and "0"/"1"/"true"/"false" texts.
std::optional<bool> flagValue(const QJsonValue &value);

// Query parameter of a GET request ("" when absent).
QString queryText(const HttpRequest &req, const char *name);

} // namespace ApiReply
