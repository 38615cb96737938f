/*
 * Keeps a list of map records in step with each new list it is given, by key, and tells views
 * through row removals, moves, inserts and dataChanged rather than a reset. apply counts how often
 * each key is wanted and removes existing rows beyond those counts, in runs from the bottom. It
 * then walks the wanted positions from the front, keeping, moving up or inserting a record at
 * each, and finally trims any tail. Keys are the field named at construction, read as text through
 * Envelope::idText; subclasses give role values through value().
 */
#include "KeyedListModel.h"

#include "Envelope.h"

#include <QHash>

KeyedListModel::KeyedListModel(QString keyField, QObject *parent)
    : QAbstractListModel(parent)
    , m_keyField(std::move(keyField))
{ }

int KeyedListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invalid root has rows.
    return parent.isValid() ? 0 : count();
}

QVariant KeyedListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid, out-of-range and child indexes before the row is used.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    return value(m_items.at(index.row()), role);
}

QVariantMap KeyedListModel::get(int row) const
{
    return row >= 0 && row < count() ? m_items.at(row) : QVariantMap();
}

QString KeyedListModel::keyAt(int row) const
{
    return keyOf(get(row));
}

QString KeyedListModel::keyOf(const QVariantMap &item) const
{
    return Envelope::idText(item.value(m_keyField));
}

void KeyedListModel::apply(const QVariantList &items)
{
    QList<QVariantMap> wanted;
    wanted.reserve(items.size());
    // Counts per key, so duplicates matter: wanted keys [a, a, b] against rows [a, b, a, a] keep
    // the first three rows and drop the fourth, because the count for a is spent.
    QHash<QString, int> wantedCount;
    for (const QVariant &item : items) {
        // Entries that are not maps are skipped, so `wanted` can be shorter than `items`.
        if (item.typeId() != QMetaType::QVariantMap)
            continue;
        wanted << item.toMap();
        ++wantedCount[keyOf(wanted.constLast())];
    }
    const int before = count();

    // Rows whose key the new list no longer holds (as often as it holds it) go first.
    QList<bool> keep(m_items.size());
    for (qsizetype row = 0; row < m_items.size(); ++row) {
        // operator[] adds a zero for keys the new list lacks, so those rows are never kept.
        int &left = wantedCount[keyOf(m_items.at(row))];
        keep[row] = left > 0;
        if (left > 0)
            --left;
    }
    // Bottom-up, so a removal never shifts rows not yet visited; each run of dropped rows goes in
    // one removal, and setting row to first lets the loop continue just above the run.
    for (int row = count() - 1; row >= 0; --row) {
        if (keep.at(row))
            continue;
        int first = row;
        while (first > 0 && !keep.at(first - 1))
            --first;
        beginRemoveRows({}, first, row);
        m_items.remove(first, row - first + 1);
        endRemoveRows();
        row = first;
    }

    // Then each position takes its record: in place, moved up from further down, or inserted.
    for (int row = 0; row < wanted.size(); ++row) {
        const QVariantMap &item = wanted.at(row);
        const QString key = keyOf(item);
        // Rows before `row` already match `wanted`, so a matching key here stays in place;
        // dataChanged is emitted only when the record really differs.
        if (row < count() && keyOf(m_items.at(row)) == key) {
            if (m_items.at(row) != item) {
                m_items[row] = item;
                emit dataChanged(index(row), index(row));
            }
            continue;
        }
        int found = -1;
        // Only later rows are searched, since earlier ones are settled; with duplicate keys the
        // nearest one is taken.
        for (int later = row + 1; later < count(); ++later) {
            if (keyOf(m_items.at(later)) == key) {
                found = later;
                break;
            }
        }
        if (found >= 0) {
            beginMoveRows({}, found, found, {}, row);
            m_items.move(found, row);
            endMoveRows();
            if (m_items.at(row) != item) {
                m_items[row] = item;
                emit dataChanged(index(row), index(row));
            }
        } else {
            beginInsertRows({}, row, row);
            m_items.insert(row, item);
            endInsertRows();
        }
    }
    if (count() > wanted.size()) {
        beginRemoveRows({}, static_cast<int>(wanted.size()), count() - 1);
        m_items.resize(wanted.size());
        endRemoveRows();
    }
    // Compared with the count at the start, so losing and gaining the same number of rows emits
    // nothing.
    if (count() != before)
        emit countChanged();
}

void KeyedListModel::rolesChangedWhere(
    const std::function<bool(const QVariantMap &)> &match, const QList<int> &roles)
{
    // One dataChanged per matching row, limited to `roles`; no record is changed.
    for (int row = 0; row < count(); ++row) {
        if (match(m_items.at(row)))
            emit dataChanged(index(row), index(row), roles);
    }
}
