/*
 * Reads the service's JSON maps strictly by type. integer accepts only numbers with whole values,
 * object only maps, and hasCode, isEnvelope and dataMap are built on those two; idText turns an
 * identifier of any numeric or text kind into decimal text.
 */
#include "Envelope.h"

namespace Envelope {

std::optional<qint64> integer(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    // A text "2", a bool or a missing key lands in default and gives nothing.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Beyond 2^53 a double no longer holds whole numbers exactly; no field of the service
        // goes there.
        constexpr double limit = 9007199254740992.0;
        // The range test comes before the cast so that no out-of-range double is converted; 3.0
        // gives 3, 2.5 and 1e300 give nothing.
        if (number >= -limit && number <= limit && number == static_cast<double>(static_cast<qint64>(number)))
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariantMap> object(const QVariantMap &map, const QString &key)
{
    const QVariant value = map.value(key);
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return value.toMap();
}

bool hasCode(const QVariantMap &reply, int expected)
{
    // A missing or non-integer code is nullopt, which never equals an int, so the reply counts as
    // no success.
    return integer(reply, QStringLiteral("code")) == expected;
}

bool isEnvelope(const QVariantMap &reply)
{
    return integer(reply, QStringLiteral("code")).has_value();
}

QString message(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("message")).toString();
}

QVariantMap dataMap(const QVariantMap &reply)
{
    return object(reply, QStringLiteral("data")).value_or(QVariantMap());
}

QString idText(const QVariant &id)
{
    switch (id.typeId()) {
    case QMetaType::Double: {
        const double value = id.toDouble();
        // Whole numbers print without a fraction or exponent, however large.
        if (value == static_cast<double>(static_cast<qint64>(value)))
            return QString::number(static_cast<qint64>(value));
        return QString::number(value, 'g', 17);
    }
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::QString:
        return id.toString();
    // A bool, map, list or missing value gives "".
    default:
        return {};
    }
}

} // namespace Envelope
