// Client-side sorting: by title, artist, album and time added, blank values
// last in both directions, equal values in input order.

#include "library/domain/track_sorting.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;

// Runs the client-side track sort over small hand-built lists and compares the order of the ids
// that come out. The helpers number the tracks by input position, so an expected list such as "i2,
// i3, i0" shows directly where each input went and whether equal values kept their order. A table
// of cases feeds one test slot, and a second slot checks stability on a longer list. The metatype
// declarations let the track list and the two enums travel through the QVariant-based columns of
// that table.
Q_DECLARE_METATYPE(QList<moravine::Track>)
Q_DECLARE_METATYPE(moravine::TrackSortField)
Q_DECLARE_METATYPE(moravine::TrackSortDirection)

namespace {

// Tracks "i0", "i1", ... with the given titles.
QList<Track> withTitles(const QStringList &titles) {
    QList<Track> tracks;
    for (qsizetype i = 0; i < titles.size(); ++i) tracks.append(Track(QStringLiteral("i%1").arg(i), titles[i]));
    return tracks;
}

// The titles are the same "x" throughout, so only the artist can decide the order. An empty
// optional stands for a track without an artist, which is a different input from an artist that is
// an empty string.
QList<Track> withArtists(const QList<std::optional<QString>> &artists) {
    QList<Track> tracks = withTitles(QStringList(artists.size(), QStringLiteral("x")));
    for (qsizetype i = 0; i < artists.size(); ++i) tracks[i].artist = artists[i];
    return tracks;
}

QList<Track> withAlbums(const QList<std::optional<QString>> &albums) {
    QList<Track> tracks = withTitles(QStringList(albums.size(), QStringLiteral("x")));
    for (qsizetype i = 0; i < albums.size(); ++i) tracks[i].album = albums[i];
    return tracks;
}

QStringList ids(const QList<Track> &tracks) {
    QStringList out;
    for (const Track &t : tracks) out << t.id;
    return out;
}

}  // namespace

class TstTrackSorting : public QObject {
    Q_OBJECT

private slots:
    // The column types here have to match the types fetched in sorts(), because QFETCH looks a
    // column up by name and checks its type.
    void sorts_data() {
        QTest::addColumn<QList<Track>>("tracks");
        QTest::addColumn<TrackSortField>("field");
        QTest::addColumn<TrackSortDirection>("direction");
        QTest::addColumn<QStringList>("expected");
        const auto asc = TrackSortDirection::ascending;
        const auto desc = TrackSortDirection::descending;
        const std::optional<QString> none;

        // Upper and lower case count as equal: ascending gives "A" (i2) and "a" (i3) in input
        // order, then "b". Descending puts "b" first but still i2 before i3, so the result is not
        // simply the ascending list reversed. The blank title i1 is last both times.
        const QList<Track> titles = withTitles({"b", " ", "A", "a"});
        QTest::newRow("titles ascending") << titles << TrackSortField::title << asc << QStringList{"i2", "i3", "i0", "i1"};
        QTest::newRow("titles descending") << titles << TrackSortField::title << desc << QStringList{"i0", "i2", "i3", "i1"};
        QTest::newRow("titles trimmed") << withTitles({"  c", "b ", "a"}) << TrackSortField::title << asc
                                        << QStringList{"i2", "i1", "i0"};
        // Digits are not read as numbers, so "10" comes before "9" because '1' is below '9'. "z"
        // and "Z" tie and keep their order, and "é" (U+00E9) follows "z" (U+007A) since no locale
        // collation applies.
        QTest::newRow("by character code") << withTitles({"é", "z", "Z", "10", "9"}) << TrackSortField::title << asc
                                           << QStringList{"i3", "i4", "i1", "i2", "i0"};

        const QList<Track> artists = withArtists({none, QString("Bo"), QString(""), QString("al"), none});
        QTest::newRow("artists ascending, blanks last") << artists << TrackSortField::artist << asc
                                                        << QStringList{"i3", "i1", "i0", "i2", "i4"};
        QTest::newRow("artists descending, blanks last") << artists << TrackSortField::artist << desc
                                                         << QStringList{"i1", "i3", "i0", "i2", "i4"};
        QTest::newRow("albums") << withAlbums({QString("Z"), none, QString("m")}) << TrackSortField::album << desc
                                << QStringList{"i0", "i2", "i1"};

        // The tracks i0 and i4 share one time and so test the tie, while i3 has nothing to sort by
        // and counts as blank. The path of i1 comes before the dates in ascending order, which
        // fits a comparison as text, where '/' is below the digit '2'.
        QList<Track> created = withTitles({"x", "x", "x", "x", "x"});
        created[0].addedAt = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        created[1].path = QStringLiteral("/a/song.flac");  // no addedAt: sorts by path
        created[2].addedAt = QDateTime(QDate(2023, 12, 31), QTime(23, 59), Qt::UTC);
        // created[3] has neither
        created[4].addedAt = QDateTime(QDate(2024, 3, 1), QTime(0, 0), Qt::UTC);
        QTest::newRow("created ascending") << created << TrackSortField::created << asc
                                           << QStringList{"i1", "i2", "i0", "i4", "i3"};
        QTest::newRow("created descending") << created << TrackSortField::created << desc
                                            << QStringList{"i0", "i4", "i2", "i1", "i3"};

        QTest::newRow("empty") << QList<Track>() << TrackSortField::title << asc << QStringList();
    }

    void sorts() {
        QFETCH(QList<Track>, tracks);
        QFETCH(TrackSortField, field);
        QFETCH(TrackSortDirection, direction);
        QFETCH(QStringList, expected);
        const QStringList before = ids(tracks);
        QCOMPARE(ids(sortTracks(tracks, field, direction)), expected);
        QCOMPARE(ids(tracks), before);  // the input is not changed
    }

    // Equal values keep their input order in both directions, over a list long
    // enough for the sort to split it into runs.
    void equalValuesKeepInputOrder() {
        // Since 7 leaves remainder 1 when divided by 3, the titles run a, b, c, a, b, c and so on.
        // The 200 tracks thus hold 67 "a", 67 "b" and 66 "c", with equal titles spread across the
        // whole input.
        QStringList titles;
        for (int i = 0; i < 200; ++i) titles << QString(QChar(u'a' + (i * 7) % 3));
        const QList<Track> tracks = withTitles(titles);
        for (const auto direction : {TrackSortDirection::ascending, TrackSortDirection::descending}) {
            const QList<Track> sorted = sortTracks(tracks, TrackSortField::title, direction);
            for (qsizetype i = 1; i < sorted.size(); ++i) {
                if (sorted[i].title != sorted[i - 1].title) continue;
                // The number after the "i" is compared as an integer, because as text "i10" would
                // come before "i9".
                QVERIFY(sorted[i - 1].id.mid(1).toInt() < sorted[i].id.mid(1).toInt());
            }
            QCOMPARE(sorted.first().title, direction == TrackSortDirection::ascending ? "a" : "c");
        }
    }
};

MORAVINE_TEST_CORE_MAIN(TstTrackSorting)
#include "tst_track_sorting.moc"
