/*
 * Reads whole numbers out of JSON-derived variants and turns a work's status into what its card
 * shows: a text, an image, a flag and a tap action.
 */
#include "WorkStatus.h"

#include <cmath>

namespace WorkStatus {

std::optional<qint64> integer(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toLongLong();
    case QMetaType::Double: {
        const double number = value.toDouble();
        // Doubles count only when finite, whole and below 1e15 in magnitude: 3.0 gives 3, 3.5 and
        // 1e16 give nothing.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
            return static_cast<qint64>(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

View viewOf(const QVariantMap &work)
{
    const QString fallback = QStringLiteral("qrc:/assets/home/my_video_default.png");
    // A missing or non-integer status reads as -1 and takes the default branch.
    switch (integer(work.value(QStringLiteral("status"))).value_or(-1)) {
    case Queued:
        // A missing or non-integer wait_work_num shows as 0.
        return {QStringLiteral("前方有%1个作品排队中")
                    .arg(integer(work.value(QStringLiteral("wait_work_num"))).value_or(0)),
            QStringLiteral("qrc:/assets/my/my_video_lineup.png"), false, Tap::Nothing};
    case Producing:
        return {QStringLiteral("制作中..."), QStringLiteral("qrc:/assets/my/my_video_working.png"), false,
            Tap::ShowProducing};
    case Finished:
        return {QStringLiteral("制作完成"), fallback, false, Tap::OpenFinished};
    case Failed:
        // The only case whose third field is true.
        return {QString(), fallback, true, Tap::Nothing};
    default:
        return {QString(), fallback, false, Tap::Nothing};
    }
}

} // namespace WorkStatus
