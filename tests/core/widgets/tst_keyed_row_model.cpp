// A keyed row model applies a new list in place: the rows a view holds stay
// where they are when their key stays, on levels of a few thousand rows too.
#include "core/widgets/keyed_row_model.h"

#include <QSignalSpy>
#include <QtTest>

using namespace moravine;

namespace {

// An empty label falls back to the key, so rows built from the key alone still carry a label to
// compare.
QVariantMap folder(const QString &key, const QString &label = {}) {
    return {{QStringLiteral("key"), key}, {QStringLiteral("label"), label.isEmpty() ? key : label}};
}

// Keys run from prefix0 to prefix(count-1). Two calls with the same prefix give equal rows in
// separate lists, while different prefixes such as f and g share no key.
QList<QVariantMap> folders(int count, const QString &prefix = QStringLiteral("f")) {
    QList<QVariantMap> rows;
    for (int i = 0; i < count; ++i) rows.append(folder(prefix + QString::number(i)));
    return rows;
}

QStringList keysOf(const KeyedRowModel &model) {
    QStringList keys;
    for (const QVariantMap &row : model.rows()) keys << row.value(QStringLiteral("key")).toString();
    return keys;
}

// Gives the key order the model must end with: a repeated key counts only where it first appears,
// so a, b, a becomes a, b.
QStringList keysOf(const QList<QVariantMap> &rows) {
    QStringList keys;
    QSet<QString> seen;
    for (const QVariantMap &row : rows) {
        const QString key = row.value(QStringLiteral("key")).toString();
        if (!seen.contains(key)) keys << key;
        seen.insert(key);
    }
    return keys;
}

}  // namespace

class TestKeyedRowModel : public QObject {
    Q_OBJECT

private slots:
    // The same list again, as a periodic refresh sends it, moves nothing.
    void anUnchangedLevelIsLeftAlone() {
        KeyedRowModel model;
        // The first fill comes before the spies are attached, so its own insertions are not
        // counted.
        model.sync(folders(3000));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A persistent index follows its row through inserts and moves and turns invalid when the
        // row is removed, which is how a view's hold on a row is imitated here.
        const QPersistentModelIndex held = model.index(2500);
        model.sync(folders(3000));
        QCOMPARE(inserted.count() + removed.count() + moved.count() + changed.count(), 0);
        QCOMPARE(held.row(), 2500);
        QCOMPARE(model.count(), 3000);
    }

    // Rows that stay keep their place relative to each other: a view's
    // delegate for a held row still shows that row afterwards.
    void aChangedLevelKeepsTheRowsThatStay_data() {
        QTest::addColumn<QList<QVariantMap>>("before");
        QTest::addColumn<QList<QVariantMap>>("after");
        const QList<QVariantMap> many = folders(4000);
        QList<QVariantMap> thinned;
        // Of 0 to 3999, 1334 numbers divide by 3, so 2666 rows stay and every removed run is a
        // single row.
        for (int i = 0; i < many.size(); ++i)
            if (i % 3 != 0) thinned.append(many.at(i));
        QTest::newRow("every third row gone") << many << thinned;
        QList<QVariantMap> grown;
        for (int i = 0; i < many.size(); ++i) {
            grown.append(many.at(i));
            if (i % 5 == 0) grown.append(folder(QStringLiteral("new") + QString::number(i)));
        }
        QTest::newRow("a new row after every fifth") << many << grown;
        QList<QVariantMap> renamed = many;
        // The key stays and only the label differs, so this row expects no insertion or removal,
        // just the new content.
        renamed[1234] = folder(QStringLiteral("f1234"), QStringLiteral("Renamed"));
        QTest::newRow("one row renamed") << many << renamed;
        QList<QVariantMap> reordered = many;
        reordered.move(3999, 0);
        // After the first move f3999 leads and each row before it sits one lower, so index 10 now
        // holds f9, and that is the row sent to 2000.
        reordered.move(10, 2000);
        QTest::newRow("rows moved") << many << reordered;
        QList<QVariantMap> repeated = many;
        // This copy of f3000 comes before the original, so it wins: the key must end at row 100
        // with the label "Second copy". The f5 appended below comes after its original and must be
        // ignored.
        repeated.insert(100, folder(QStringLiteral("f3000"), QStringLiteral("Second copy")));
        repeated.append(folder(QStringLiteral("f5"), QStringLiteral("Third copy")));
        QTest::newRow("keys repeated") << many << repeated;
        QTest::newRow("all new") << many << folders(3000, QStringLiteral("g"));
        QTest::newRow("all gone") << many << QList<QVariantMap>{};
        QTest::newRow("from nothing") << QList<QVariantMap>{} << many;
    }
    void aChangedLevelKeepsTheRowsThatStay() {
        QFETCH(QList<QVariantMap>, before);
        QFETCH(QList<QVariantMap>, after);
        KeyedRowModel model;
        model.sync(before);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // Held indexes on every tenth row, as delegates hold their rows.
        const QStringList wanted = keysOf(after);
        const QStringList keysBefore = keysOf(model);
        QList<QPair<QPersistentModelIndex, QString>> held;
        // Every tenth row of 4000 gives 400 held indexes; an empty start gives none, and the loop
        // over them later checks nothing.
        for (int row = 0; row < model.count(); row += 10)
            held.append({QPersistentModelIndex(model.index(row)), keysBefore.at(row)});
        model.sync(after);
        QCOMPARE(keysOf(model), wanted);
        QHash<QString, QVariantMap> firstRows;
        for (const QVariantMap &row : after) {
            const QString key = row.value(QStringLiteral("key")).toString();
            if (!firstRows.contains(key)) firstRows.insert(key, row);
        }
        // Whole maps are compared, so a changed label must have arrived as well as the right key
        // order.
        for (int row = 0; row < model.count(); ++row) QCOMPARE(model.rows().at(row), firstRows.value(wanted.at(row)));
        for (const auto &[index, key] : held) {
            if (firstRows.contains(key)) {
                QVERIFY2(index.isValid(), qPrintable(key));
                QCOMPARE(index.data(KeyedRowModel::keyRole).toString(), key);
            } else {
                QVERIFY(!index.isValid());
            }
        }
        // Runs are told at once: no row is removed and inserted again.
        int insertedRows = 0;
        // The signal's arguments are parent, first and last, with last included, so a run from 10
        // to 14 counts as 5 rows.
        for (const QList<QVariant> &call : inserted) insertedRows += call.at(2).toInt() - call.at(1).toInt() + 1;
        int removedRows = 0;
        for (const QList<QVariant> &call : removed) removedRows += call.at(2).toInt() - call.at(1).toInt() + 1;
        QSet<QString> old;
        for (const QVariantMap &row : before) old.insert(row.value(QStringLiteral("key")).toString());
        int added = 0;
        for (const QString &key : wanted) added += old.contains(key) ? 0 : 1;
        // For the reordered list both expected counts are 0, so a model that moves a row by
        // removing and inserting it fails here.
        QCOMPARE(insertedRows, added);
        // Removed rows are the old ones less the survivors: for the thinned list 4000 - (2666 - 0)
        // = 1334, for the grown one 4000 - (4800 - 800) = 0. This relies on the old list having no
        // repeated keys, which holds for each data row.
        QCOMPARE(removedRows, int(before.size()) - (int(wanted.size()) - added));
        QVERIFY(changed.count() <= wanted.size());
        // On an empty list value() returns an empty key instead of failing, and the lookup must
        // then give -1.
        QCOMPARE(model.indexOfKey(wanted.value(wanted.size() / 2)), wanted.isEmpty() ? -1 : int(wanted.size() / 2));
    }
};

QTEST_GUILESS_MAIN(TestKeyedRowModel)
#include "tst_keyed_row_model.moc"
