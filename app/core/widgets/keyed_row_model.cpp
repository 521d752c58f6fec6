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
    // Rows whose key went (and repeated keys) leave first, in runs.
    QSet<QString> kept;
    for (int row = int(_rows.size()) - 1; row >= 0;) {
        const auto leaves = [&](int at) {
            const QString key = keyOf(_rows.at(at));
            if (!wanted.contains(key)) return true;
            for (int earlier = 0; earlier < at; ++earlier)
                if (keyOf(_rows.at(earlier)) == key) return true;
            return false;
        };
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
    // Then, in the new order: move what is there, insert what is new (in
    // runs), change what changed.
    for (int row = 0; row < next.size(); ++row) {
        const QString key = keyOf(next.at(row));
        int found = -1;
        for (int at = row; at < _rows.size(); ++at)
            if (keyOf(_rows.at(at)) == key) {
                found = at;
                break;
            }
        if (found < 0) {
            int last = row;
            const auto present = [&](int at) {
                const QString k = keyOf(next.at(at));
                for (int i = row; i < _rows.size(); ++i)
                    if (keyOf(_rows.at(i)) == k) return true;
                return false;
            };
            while (last + 1 < next.size() && !present(last + 1)) ++last;
            beginInsertRows({}, row, last);
            for (int at = row; at <= last; ++at) _rows.insert(at, next.at(at));
            endInsertRows();
            row = last;
            continue;
        }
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
