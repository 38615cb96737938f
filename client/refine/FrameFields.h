#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Reading the frame and candidate records of the service, kept as the JSON maps they arrived as
// (the general readers are JsonRecords).
namespace FrameFields {

// Whether `key` holds the integer 1 (a text "1" or a fraction does not count).
bool flag(const QVariantMap &record, const char *key);
// The picture a frame shows: the chosen one when is_select is 1, else the first painted one.
QString shownPicture(const QVariantMap &frame);
bool isDeleted(const QVariantMap &frame);
// Whether any frame takes part in the next assembly.
bool hasKeptFrame(const QVariantList &frames);

} // namespace FrameFields
