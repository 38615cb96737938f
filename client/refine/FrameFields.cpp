/*
 * Reads frame and candidate records kept as JSON maps. Every flag is an integer compared with 1,
 * and `shownPicture` and `hasKeptFrame` build on those flags.
 */
#include "FrameFields.h"

#include "Envelope.h"
#include "JsonRecords.h"

#include <algorithm>

namespace FrameFields {

bool flag(const QVariantMap &record, const char *key)
{
    return Envelope::integer(record, QLatin1String(key)) == 1;
}

QString shownPicture(const QVariantMap &frame)
{
    return JsonRecords::text(frame,
        flag(frame, "is_select") ? QStringLiteral("select_painting_url") : QStringLiteral("painting_url"));
}

bool isDeleted(const QVariantMap &frame)
{
    return flag(frame, "is_delete");
}

bool hasKeptFrame(const QVariantList &frames)
{
    return std::any_of(frames.cbegin(), frames.cend(), [](const QVariant &frame) {
        // An entry that is not a map counts as not kept, so an empty list, or one holding no maps,
        // gives false.
        return frame.typeId() == QMetaType::QVariantMap && !isDeleted(frame.toMap());
    });
}

} // namespace FrameFields
