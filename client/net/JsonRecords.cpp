/*
 * Type-checked readers over records the service sent: anything of the wrong kind gives an empty
 * result instead of a converted value.
 */
#include "JsonRecords.h"

#include "Envelope.h"

namespace JsonRecords {

QString text(const QVariantMap &record, const QString &key)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QVariantList records(const QVariant &list)
{
    QVariantList out;
    // A map or text gives an empty list; non-map items are dropped, so [{...}, 3, "x"] gives one
    // record.
    if (list.typeId() != QMetaType::QVariantList)
        return out;
    for (const QVariant &item : list.toList()) {
        if (item.typeId() == QMetaType::QVariantMap)
            out << item;
    }
    return out;
}

QVariantMap withId(const QVariantList &list, const QString &idKey, const QString &id)
{
    // Without this, an empty id would match the first record lacking idKey, since idText gives ""
    // for it.
    if (id.isEmpty())
        return {};
    for (const QVariant &item : list) {
        const QVariantMap record = item.toMap();
        if (Envelope::idText(record.value(idKey)) == id)
            return record;
    }
    return {};
}

} // namespace JsonRecords
