/*
 * Builds the JSON reply envelope and reads loosely typed request values. Every reply goes through
 * send, which sets the HTTP status to 200 and puts the outcome in code. The value readers return
 * nothing for input they reject and leave the refusal to their caller. objectBody instead writes
 * the 40000 reply itself.
 */
#include "ApiReply.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include "HttpMessage.h"

namespace ApiReply {

void send(
    HttpResponse &res, int code, const QString &message, const QJsonValue &data, const QJsonObject &topLevel)
{
    // code, message and data go in after the extra top-level keys, so they override any of the
    // same name; undefined data becomes {}.
    QJsonObject envelope = topLevel;
    envelope.insert(QStringLiteral("code"), code);
    envelope.insert(QStringLiteral("message"), message);
    envelope.insert(QStringLiteral("data"), data.isUndefined() ? QJsonValue(QJsonObject()) : data);
    res.status = 200;
    res.setContent(QJsonDocument(envelope).toJson(QJsonDocument::Compact).toStdString(),
        "application/json; charset=utf-8");
}

void ok(HttpResponse &res, const QJsonValue &data)
{
    send(res, Success, QStringLiteral("成功"), data);
}

void badRequest(HttpResponse &res, const QString &message)
{
    send(res, BadRequest, message);
}

namespace {

// Far deeper than any request of the API; Qt's parser alone would take up to 1024 levels.
constexpr int kMaxNesting = 64;

// Counts open brackets outside string literals, tracking backslash escapes so an escaped quote
// does not end a string. It returns as soon as the depth passes the limit, before Qt parses
// anything.
bool nestsTooDeep(const QByteArray &json)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<QJsonObject> objectBody(const HttpRequest &req, HttpResponse &res)
{
    const QByteArray body = QByteArray::fromStdString(req.body).trimmed();
    if (body.isEmpty())
        return QJsonObject();
    QJsonParseError error{};
    // When nesting is too deep the parse is skipped and error stays NoError, but the null document
    // fails isObject, so the same refusal is sent.
    const QJsonDocument doc = nestsTooDeep(body) ? QJsonDocument() : QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        badRequest(res, QStringLiteral("请求内容不是有效的 JSON 对象"));
        return std::nullopt;
    }
    return doc.object();
}

std::optional<qint64> idValue(const QJsonValue &value)
{
    if (value.isDouble()) {
        // Only whole non-negative numbers up to 9007199254740991 pass: 12.0 gives 12, while 12.5
        // and -1 give no value.
        const double number = value.toDouble();
        if (number >= 0 && number <= 9007199254740991.0
            && number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    if (value.isString()) {
        // After trimming, a text must be 1 to 15 digits, so " 42 " gives 42 while "4x" and "-1"
        // give none.
        static const QRegularExpression digits(QStringLiteral("^\\d{1,15}$"));
        const QString text = value.toString().trimmed();
        if (digits.match(text).hasMatch())
            return text.toLongLong();
    }
    return std::nullopt;
}

std::optional<QString> textValue(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toDouble(), 'g', 15);
    return std::nullopt;
}

std::optional<bool> flagValue(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Any number other than exactly 0 or 1, such as 2 or 0.5, is refused rather than read as
        // true.
        if (number == 0 || number == 1)
            return number == 1;
        return std::nullopt;
    }
    if (value.isString()) {
        // Texts compare without case after trimming, so " TRUE " gives true, while "yes" gives no
        // value.
        const QString text = value.toString().trimmed().toLower();
        if (text == QLatin1String("1") || text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("0") || text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

QString queryText(const HttpRequest &req, const char *name)
{
    return req.hasParam(name) ? QString::fromStdString(req.param(name)) : QString();
}

} // namespace ApiReply
