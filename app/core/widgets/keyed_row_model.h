#pragma once
// KeyedRowModel: a list of rows (maps) that a QML view shows, each named by
// a stable key. A new list is applied in place: rows whose key is new are
// inserted, rows whose key went are removed, moved rows move, and a row
// whose content changed is changed, so a view's delegates (with what they
// hold: an expanded entry, the focus) and its scroll position survive a
// reload that changes nothing or only some rows.
//
// Roles: `row` (the whole map), `rowKey` (its key).
//
//   ListView { model: controller.rowModel
//              delegate: Item { required property var row; ... } }

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class KeyedRowModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the controller that fills it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { rowRole = Qt::UserRole + 1, keyRole };

    // `keyField`: the member of each row that names it.
    explicit KeyedRowModel(QString keyField = QStringLiteral("key"), QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_rows.size()); }
    const QList<QVariantMap> &rows() const { return _rows; }
    // The row with `key`, or -1.
    Q_INVOKABLE int indexOfKey(const QString &key) const;

    // Makes the list `next`, changing only what differs. A key repeated in
    // `next` keeps its first row.
    void sync(const QList<QVariantMap> &next);
    void sync(const QVariantList &next);

Q_SIGNALS:
    void countChanged();

private:
    QString keyOf(const QVariantMap &row) const { return row.value(_keyField).toString(); }
    QString _keyField;
    QList<QVariantMap> _rows;
};

}  // namespace moravine
