#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Reading the service's reply envelope {code, message, data} and its identifiers.
namespace Envelope {

inline constexpr int success = 10000;

// True when `code` is the number `expected` (a text "10000" is not a success).
bool hasCode(const QVariantMap &reply, int expected = success);
// True when the reply carries an integer `code` at all. A reply without one (an empty body, an
// HTML page) is not the service speaking: screens show nothing for it but end their indicator.
bool isEnvelope(const QVariantMap &reply);
QString message(const QVariantMap &reply);
// `data` when it is an object; an empty map when it is missing or anything else.
QVariantMap dataMap(const QVariantMap &reply);

// The value under `key` when it is a JSON number with a whole value; nothing otherwise (a text
// "2" is not the integer 2).
std::optional<qint64> integer(const QVariantMap &map, const QString &key);
// The value under `key` when it is an object; nothing when it is missing or anything else.
std::optional<QVariantMap> object(const QVariantMap &map, const QString &key);

// An identifier that may arrive as a number or a text, as decimal text ("" when absent).
QString idText(const QVariant &id);

} // namespace Envelope
