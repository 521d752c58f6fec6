// Where each letter of the initial rail jumps to: the server's offsets when
// it sends them, else running sums over the rail's own letters, in rail order
// (reversed when descending).

#include "features/tracks/application/track_initial_anchors.h"
#include "support/test_env.h"

#include <QTest>

using namespace moravine;

namespace {

// Checks two plain functions behind the letter rail: one gives the rail's letters, the other gives
// each letter in a reply the list offset it jumps to. Data rows build their input with entry(),
// and the resolver's result goes through describe(), so one short string pins letters, order and
// offsets together. No server or event loop is involved, and the tests share no state, so a row
// can be added or moved freely.
TrackInitialCount entry(const QString &initial, int count, std::optional<int> offset = std::nullopt) {
    TrackInitialCount e;
    e.initial = initial;
    e.count = count;
    e.offset = offset;
    return e;
}

// "A@0 C@3" for the anchors.
QString describe(const QList<TrackInitialCount> &anchors) {
    QStringList parts;
    // An anchor left without an offset prints as "A@-1", which matches no expected text, so the
    // row fails readably instead of reading an empty optional.
    for (const TrackInitialCount &a : anchors) parts << a.initial + QLatin1Char('@') + QString::number(a.offset.value_or(-1));
    return parts.join(QLatin1Char(' '));
}

}  // namespace

Q_DECLARE_METATYPE(QList<TrackInitialCount>)

class TrackInitialAnchorsTest : public QObject {
    Q_OBJECT
private slots:
    void alphabet() {
        const QStringList up = trackInitialAlphabet(false);
        // Twenty-six letters and "#", which closes the rail when ascending and opens it when
        // descending.
        QCOMPARE(up.size(), 27);
        QCOMPARE(up.first(), QStringLiteral("A"));
        QCOMPARE(up.at(25), QStringLiteral("Z"));
        QCOMPARE(up.last(), QStringLiteral("#"));
        const QStringList down = trackInitialAlphabet(true);
        QCOMPARE(down.first(), QStringLiteral("#"));
        QCOMPARE(down.at(1), QStringLiteral("Z"));
        QCOMPARE(down.last(), QStringLiteral("A"));
    }

    void anchors_data() {
        QTest::addColumn<QList<TrackInitialCount>>("initials");
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QString>("expected");
        const QList<TrackInitialCount> acHash{entry("A", 3), entry("C", 5), entry("#", 2)};
        QTest::newRow("running sums, ascending") << acHash << false << "A@0 C@3 #@8";
        // Descending starts at "#": its 2 tracks put C at 2, and C's 5 more put A at 7. The counts
        // are the same as in the row above; only the walking order differs.
        QTest::newRow("running sums, descending") << acHash << true << "#@0 C@2 A@7";
        // B has no offset of its own and gets 3, the running sum after A's 3 tracks, not 13
        // counted on from the server's 10. C would be 7 by the sum, but its own 40 wins.
        QTest::newRow("server offsets win, the sum still counts")
            << QList<TrackInitialCount>{entry("A", 3, 10), entry("B", 4), entry("C", 5, 40)} << false
            << "A@10 B@3 C@40";
        // Lower case "a" is not the rail's "A". The counts 7, 9 and 4 add nothing, so C follows
        // A's 3 tracks directly.
        QTest::newRow("other texts neither show nor count")
            << QList<TrackInitialCount>{entry("a", 7), entry("1", 9), entry("A", 3), entry("é", 4), entry("C", 5)}
            << false << "A@0 C@3";
        // The first B's 2 is replaced, not added: D lands at 6, where adding both would give 8.
        QTest::newRow("the later of two equal letters wins")
            << QList<TrackInitialCount>{entry("B", 2), entry("B", 6), entry("D", 1)} << false << "B@0 D@6";
        QTest::newRow("reply order does not matter")
            << QList<TrackInitialCount>{entry("Z", 1), entry("A", 2)} << false << "A@0 Z@2";
        QTest::newRow("nothing") << QList<TrackInitialCount>{} << false << "";
        // Initials in other scripts are not rail letters and do not shift "#".
        QTest::newRow("cjk initials neither show nor count, ascending")
            << QList<TrackInitialCount>{entry("A", 2), entry("海", 1), entry("夜", 3), entry("晴", 2), entry("#", 4)}
            << false << "A@0 #@2";
        QTest::newRow("cjk initials neither show nor count, descending")
            << QList<TrackInitialCount>{entry("A", 2), entry("海", 1), entry("夜", 3), entry("#", 4)} << true
            << "#@0 A@4";
        QTest::newRow("kana and hangul neither show nor count")
            << QList<TrackInitialCount>{entry("あ", 1), entry("한", 2), entry("B", 5)} << false << "B@0";
    }
    void anchors() {
        QFETCH(QList<TrackInitialCount>, initials);
        QFETCH(bool, descending);
        QFETCH(QString, expected);
        QCOMPARE(describe(resolveTrackInitialAnchors(initials, descending)), expected);
    }
};

MORAVINE_TEST_CORE_MAIN(TrackInitialAnchorsTest)
#include "tst_track_initial_anchors.moc"
