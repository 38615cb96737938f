#include "Envelope.h"

namespace Envelope {

bool hasCode(const QVariantMap &reply, int expected)
{
    const QVariant code = reply.value(QStringLiteral("code"));
    const auto type = code.typeId();
    if (type != QMetaType::Double && type != QMetaType::Int && type != QMetaType::LongLong)
        return false;
    return code.toDouble() == expected;
}

QString message(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("message")).toString();
}

QVariantMap dataMap(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("data")).toMap();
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
    default:
        return {};
    }
}

} // namespace Envelope
