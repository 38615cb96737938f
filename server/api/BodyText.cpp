/*
 * Checks a parsed request body by walking it recursively: every object key and string value must
 * pass Store::isValidText, while numbers, booleans and nulls pass unchecked. One bad text anywhere
 * fails the whole body, and isValid answers it as a bad request.
 */
#include "BodyText.h"

#include "ApiReply.h"
#include "Store.h"

#include <QJsonArray>

namespace {

// Declared first because the object and value overloads call each other.
bool valid(const QJsonValue &value, int depth);

bool valid(const QJsonObject &object, int depth)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!Store::isValidText(it.key()) || !valid(it.value(), depth + 1))
            return false;
    }
    return true;
}

bool valid(const QJsonValue &value, int depth)
{
    // Bodies nested deeper are refused as not JSON before they are parsed; this bound only
    // keeps the walk's stack small.
    if (depth > 64)
        return false;
    if (value.isString())
        return Store::isValidText(value.toString());
    if (value.isObject())
        return valid(value.toObject(), depth);
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue &item : array) {
            if (!valid(item, depth + 1))
                return false;
        }
    }
    return true;
}

} // namespace

bool BodyText::isValid(ApiRouter::Call &call)
{
    if (valid(call.body, 0))
        return true;
    ApiReply::badRequest(call.res, QStringLiteral("内容包含无法识别的字符，请删除后再试"));
    return false;
}
