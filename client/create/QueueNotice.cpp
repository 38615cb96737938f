/*
 * Turns the data map of a submission reply into the two figures the queue notice shows: how many
 * works wait ahead, and the expected wait in whole minutes. Both keys are read through
 * wholeNumber, so a missing, negative, fractional or non-numeric value shows as 0. Results are
 * capped at INT_MAX before they narrow to int.
 */
#include "QueueNotice.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// A whole, non-negative number of the reply; anything else counts as 0.
qint64 wholeNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return std::max<qint64>(0, value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        // A double counts only when it is whole and below 1e15, so the cast to qint64 cannot
        // overflow; 12.5 and -3.0 both give 0.
        return number >= 0 && number < 1e15 && number == std::floor(number) ? qint64(number) : 0;
    }
    default:
        return 0;
    }
}

} // namespace

QueueNotice::QueueNotice(QObject *parent)
    : QObject(parent)
{ }

void QueueNotice::setData(const QVariantMap &data)
{
    m_data = data;
    emit dataChanged();
}

int QueueNotice::waitCount() const
{
    return int(std::min<qint64>(wholeNumber(m_data.value(QStringLiteral("wait_work_num"))), INT_MAX));
}

int QueueNotice::minutes() const
{
    return int(std::min<qint64>(
        minutesFor(wholeNumber(m_data.value(QStringLiteral("pre_finished_second")))), INT_MAX));
}

qint64 QueueNotice::minutesFor(qint64 seconds)
{
    if (seconds <= 0)
        return 0;
    // Any started minute counts: 185 s gives 3 + 1 = 4, while 180 s gives exactly 3.
    return seconds / 60 + (seconds % 60 ? 1 : 0);
}
