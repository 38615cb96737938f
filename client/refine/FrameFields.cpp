#include "FrameFields.h"

#include "Envelope.h"

#include <algorithm>

namespace FrameFields {

bool flag(const QVariantMap &record, const char *key)
{
    return Envelope::integer(record, QLatin1String(key)) == 1;
}

QString text(const QVariantMap &record, const char *key)
{
    const QVariant value = record.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString shownPicture(const QVariantMap &frame)
{
    return text(frame, flag(frame, "is_select") ? "select_painting_url" : "painting_url");
}

bool isDeleted(const QVariantMap &frame)
{
    return flag(frame, "is_delete");
}

bool hasKeptFrame(const QVariantList &frames)
{
    return std::any_of(frames.cbegin(), frames.cend(), [](const QVariant &frame) {
        return frame.typeId() == QMetaType::QVariantMap && !isDeleted(frame.toMap());
    });
}

QVariantList records(const QVariant &list)
{
    QVariantList out;
    if (list.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &item : list.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            out << item;
    }
    return out;
}

QVariantMap frameById(const QVariantList &frames, const QString &detailId)
{
    if (detailId.isEmpty())
        return {};
    for (const QVariant &frame : frames) {
        const QVariantMap map = frame.toMap();
        if (Envelope::idText(map.value(QStringLiteral("detail_id"))) == detailId)
            return map;
    }
    return {};
}

} // namespace FrameFields
