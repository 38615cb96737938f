#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Reading the frame and candidate records of the service, kept as the JSON maps they arrived as.
namespace FrameFields {

// Whether `key` holds the integer 1 (a text "1" or a fraction does not count).
bool flag(const QVariantMap &record, const char *key);
// The text under `key`; "" when it is absent or not a text.
QString text(const QVariantMap &record, const char *key);
// The picture a frame shows: the chosen one when is_select is 1, else the first painted one.
QString shownPicture(const QVariantMap &frame);
bool isDeleted(const QVariantMap &frame);
// Whether any frame takes part in the next assembly.
bool hasKeptFrame(const QVariantList &frames);
// The maps of a list that the service sent; anything that is not a list gives nothing.
QVariantList records(const QVariant &list);
// The frame whose detail_id reads `detailId` (number or text alike); empty when there is none.
QVariantMap frameById(const QVariantList &frames, const QString &detailId);

} // namespace FrameFields
