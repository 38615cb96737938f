#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Reading the service's reply envelope {code, message, data} and its identifiers.
namespace Envelope {

inline constexpr int success = 10000;

// True when `code` is the number `expected` (a text "10000" is not a success).
bool hasCode(const QVariantMap &reply, int expected = success);
QString message(const QVariantMap &reply);
QVariantMap dataMap(const QVariantMap &reply);

// An identifier that may arrive as a number or a text, as decimal text ("" when absent).
QString idText(const QVariant &id);

} // namespace Envelope
