#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQmlIntegration/qqmlintegration.h>

#include <functional>

// A list of JSON records that takes a whole new list and turns it into the smallest set of row
// changes: rows whose record is unchanged stay untouched, changed records update in place,
// records are moved, inserted and removed by their key. A view keeps its delegates and its
// scroll position, so a reload neither flickers nor jumps.
class KeyedListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    KeyedListModel(QString keyField, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    int count() const { return static_cast<int>(m_items.size()); }
    // The record of a row; empty outside the list.
    Q_INVOKABLE QVariantMap get(int row) const;
    // The key of a row as decimal text: how QML names a record without touching its ids.
    Q_INVOKABLE QString keyAt(int row) const;

    // Makes the list equal to `items` (entries that are not objects are left out).
    void apply(const QVariantList &items);

signals:
    void countChanged();

protected:
    // The value of `role` for one record; the subclass names its roles.
    virtual QVariant value(const QVariantMap &item, int role) const = 0;
    // Tells views that every row's `roles` may read differently now.
    void rolesChangedWhere(const std::function<bool(const QVariantMap &)> &match, const QList<int> &roles);

private:
    QString keyOf(const QVariantMap &item) const;

    QString m_keyField;
    QList<QVariantMap> m_items;
};
