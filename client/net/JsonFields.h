#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <initializer_list>
#include <utility>

// A JSON object whose keys keep the order they were written in (QJsonObject sorts them).
// Request bodies are sent with their keys in the documented order.
class JsonFields
{
public:
    JsonFields() = default;
    JsonFields(std::initializer_list<std::pair<QString, QVariant>> fields)
        : m_fields(fields)
    { }

    void insert(const QString &key, const QVariant &value);
    bool isEmpty() const { return m_fields.isEmpty(); }
    const QList<std::pair<QString, QVariant>> &fields() const { return m_fields; }
    QVariant value(const QString &key) const;

    QByteArray toJson() const;

private:
    QList<std::pair<QString, QVariant>> m_fields;
};
