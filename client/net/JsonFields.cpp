/*
 * Keeps key/value pairs in a list so that toJson writes them in the order they were first
 * inserted. insert replaces an existing key in place, and both lookups are linear scans.
 */
#include "JsonFields.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

// Replacing keeps the key's first position: {"a":1,"b":2} after insert("a", 3) is {"a":3,"b":2}.
void JsonFields::insert(const QString &key, const QVariant &value)
{
    for (auto &field : m_fields) {
        if (field.first == key) {
            field.second = value;
            return;
        }
    }
    m_fields.append({key, value});
}

QVariant JsonFields::value(const QString &key) const
{
    for (const auto &field : m_fields) {
        if (field.first == key)
            return field.second;
    }
    return {};
}

QByteArray JsonFields::toJson() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto &[key, value] : m_fields) {
        if (!first)
            out += ',';
        first = false;
        // A one-element array is the simplest way to have Qt quote and escape any value.
        const QByteArray k = QJsonDocument(QJsonArray{key}).toJson(QJsonDocument::Compact);
        const QByteArray v
            = QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
        out += k.mid(1, k.size() - 2) + ':' + v.mid(1, v.size() - 2);
    }
    out += '}';
    return out;
}
