#include "core/widgets/keyed_row_model.h"

#include <QSet>

namespace moravine {

KeyedRowModel::KeyedRowModel(QString keyField, QObject *parent)
    : QAbstractListModel(parent), _keyField(std::move(keyField)) {}

int KeyedRowModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

QVariant KeyedRowModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= _rows.size()) return {};
    if (role == rowRole) return _rows.at(index.row());
    if (role == keyRole) return keyOf(_rows.at(index.row()));
    return {};
}

QHash<int, QByteArray> KeyedRowModel::roleNames() const { return {{rowRole, "row"}, {keyRole, "rowKey"}}; }

int KeyedRowModel::indexOfKey(const QString &key) const {
    for (int row = 0; row < _rows.size(); ++row)
        if (keyOf(_rows.at(row)) == key) return row;
    return -1;
}

void KeyedRowModel::sync(const QVariantList &next) {
    QList<QVariantMap> rows;
    rows.reserve(next.size());
    for (const QVariant &row : next) rows.append(row.toMap());
    sync(rows);
}

void KeyedRowModel::sync(const QList<QVariantMap> &given) {
    const int before = int(_rows.size());
    // The wanted rows, each key once.
    QList<QVariantMap> next;
    QSet<QString> wanted;
    for (const QVariantMap &row : given) {
        const QString key = keyOf(row);
        if (wanted.contains(key)) continue;
        wanted.insert(key);
        next.append(row);
    }
    // Rows whose key went leave first, in runs. (The rows held have each
    // key once: every list applied was made so above.)
    const auto leaves = [&](int at) { return !wanted.contains(keyOf(_rows.at(at))); };
    for (int row = int(_rows.size()) - 1; row >= 0;) {
        if (!leaves(row)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && leaves(first - 1)) --first;
        beginRemoveRows({}, first, row);
        _rows.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // The keys of the rows not yet in their place (all of them, at first).
    QSet<QString> remaining;
    remaining.reserve(_rows.size());
    for (const QVariantMap &row : std::as_const(_rows)) remaining.insert(keyOf(row));
    // Then, in the new order: move what is there, insert what is new (in
    // runs), change what changed.
    for (int row = 0; row < next.size(); ++row) {
        const QString key = keyOf(next.at(row));
        if (!remaining.contains(key)) {
            int last = row;
            while (last + 1 < next.size() && !remaining.contains(keyOf(next.at(last + 1)))) ++last;
            beginInsertRows({}, row, last);
            for (int at = row; at <= last; ++at) _rows.insert(at, next.at(at));
            endInsertRows();
            row = last;
            continue;
        }
        remaining.remove(key);
        int found = row;
        while (keyOf(_rows.at(found)) != key) ++found;
        if (found != row) {
            beginMoveRows({}, found, found, {}, row);
            _rows.move(found, row);
            endMoveRows();
        }
        if (_rows.at(row) != next.at(row)) {
            _rows[row] = next.at(row);
            emit dataChanged(index(row), index(row), {rowRole});
        }
    }
    if (int(_rows.size()) != before) emit countChanged();
}

}  // namespace moravine
