#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

// Reading the service's records, kept as the JSON maps they arrived as.
namespace JsonRecords {

// The text under `key`; "" when it is absent or not a text.
QString text(const QVariantMap &record, const QString &key);
// The maps of a list the service sent; anything that is not a list gives nothing.
QVariantList records(const QVariant &list);
// The record of `list` whose `idKey` reads `id` as decimal text (a number or a text alike);
// empty when there is none.
QVariantMap withId(const QVariantList &list, const QString &idKey, const QString &id);

} // namespace JsonRecords
