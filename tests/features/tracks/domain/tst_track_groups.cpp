// Albums and artists derived from the tracks: grouping by the trimmed,
// lower-cased name under the first written form, the group order, the
// summaries, and the album's disc split with the row order it gives.

#include "library/domain/library_group_index.h"
#include "features/tracks/domain/track_groups.h"
#include "features/tracks/presentation/track_groups_controller.h"
#include "l10n/app_localizations.h"

#include <QSet>
#include <QtTest>

#include <algorithm>

using namespace moravine;

namespace {

Track track(const QString &id, std::optional<QString> artist, std::optional<QString> album,
            std::optional<int> disc = std::nullopt, std::optional<int> number = std::nullopt) {
    Track t(id, QStringLiteral("Song ") + id);
    t.artist = std::move(artist);
    t.album = std::move(album);
    t.discNumber = disc;
    t.trackNumber = number;
    return t;
}

// "name:id,id|name:id" for compact comparison.
QString describe(const QList<TrackGroup> &groups) {
    QStringList parts;
    for (const TrackGroup &group : groups) {
        QStringList ids;
        for (const Track &t : group.tracks) ids << t.id;
        parts << group.name + QLatin1Char(':') + ids.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('|'));
}

QString describeRows(const QVariantList &rows) {
    QStringList parts;
    for (const QVariant &value : rows) {
        const QVariantMap row = value.toMap();
        if (row.value("kind") == "disc")
            parts << QStringLiteral("[disc %1: %2]").arg(row.value("disc").toInt()).arg(row.value("count").toInt());
        else
            parts << row.value("trackId").toString() + QLatin1Char('@') + QString::number(row.value("queueIndex").toInt());
    }
    return parts.join(QLatin1Char(' '));
}

// The lists' entries in the same form, each with its track count, first
// track and unique artists (albums): "name:count:first:value/value|...".
QString describe(const QList<TrackGroupEntry> &entries) {
    QStringList parts;
    for (const TrackGroupEntry &entry : entries)
        parts << QStringLiteral("%1:%2:%3:%4").arg(entry.name).arg(entry.trackCount).arg(entry.first.id,
                                                                                           entry.uniqueValues.join('/'));
    return parts.join(QLatin1Char('|'));
}

// The same, made from the groups and the summaries' unique values.
QString describeAsGrouped(const QList<Track> &tracks, TrackGroupType type) {
    QList<TrackGroupEntry> entries;
    for (const TrackGroup &group : groupTracks(tracks, type)) {
        QList<std::optional<QString>> values;
        for (const Track &t : group.tracks) values << (type == TrackGroupType::album ? t.artist : t.album);
        entries << TrackGroupEntry{group.name, group.tracks.first(), uniqueGroupValues(values), group.tracks.size()};
    }
    return describe(entries);
}

const std::nullopt_t none = std::nullopt;

}  // namespace

class TrackGroupsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("en")); }

    void grouping_data() {
        QTest::addColumn<QList<Track>>("tracks");
        QTest::addColumn<QString>("albums");
        QTest::addColumn<QString>("artists");
        QTest::newRow("case and blanks join, first form names the group")
            << QList<Track>{track("1", "Blue", "Kind"), track("2", "blue ", "kind"), track("3", "Red", none)}
            << "Kind:1,2" << "Blue:1,2|Red:3";
        QTest::newRow("case-insensitive order")
            << QList<Track>{track("1", "beta", "beta"), track("2", "Alpha", "Alpha"), track("3", "alpha2", "alpha2")}
            << "Alpha:2|alpha2:3|beta:1" << "Alpha:2|alpha2:3|beta:1";
        QTest::newRow("digits before Latin before CJK")
            << QList<Track>{track("1", "夜空", "夜空"), track("2", "zed", "zed"), track("3", "99", "99")}
            << "99:3|zed:2|夜空:1" << "99:3|zed:2|夜空:1";
        QTest::newRow("blank and missing names are left out")
            << QList<Track>{track("1", "  ", ""), track("2", none, none), track("3", " BLUE", " Kind ")}
            << "Kind:3" << "BLUE:3";
        QTest::newRow("values repeat across groups in other forms")
            << QList<Track>{track("1", "Blue", "Kind"), track("2", " Red", "Sky"), track("3", "red", "KIND "),
                            track("4", "BLUE", "sky"), track("5", "", "Kind"), track("6", "Blue", "Kind")}
            << "Kind:1,3,5,6|Sky:2,4" << "Blue:1,4,6|Red:2,3";
        QTest::newRow("no tracks") << QList<Track>{} << "" << "";
    }
    void grouping() {
        QFETCH(QList<Track>, tracks);
        QFETCH(QString, albums);
        QFETCH(QString, artists);
        QCOMPARE(describe(groupTracks(tracks, TrackGroupType::album)), albums);
        QCOMPARE(describe(groupTracks(tracks, TrackGroupType::artist)), artists);
        // The lists' entries (made in one pass, off the window's thread)
        // name, order, count and summarise the same groups.
        for (const TrackGroupType type : {TrackGroupType::album, TrackGroupType::artist})
            QCOMPARE(describe(TrackGroupsController::groupEntries(tracks, type)), describeAsGrouped(tracks, type));
    }

    // The lists' compact form of a library: every id in order, each text
    // once, the whole first track of each text, and no data shared with
    // the list it was made from (that list is freed on another thread).
    void theCompactIndexKeepsIdsTextsAndFirstTracksOfItsOwn() {
        QList<Track> tracks{track("1", "Blue", "Kind"), track("2", "Blue", "Sky"), track("3", "Kind", none),
                            track("4", none, "Sky")};
        tracks[1].path = QStringLiteral("/music/sky/2.flac");
        tracks[1].genres = {QStringLiteral("Jazz")};
        const LibraryGroupIndex index = LibraryGroupIndex::fromTracks(tracks);
        QCOMPARE(index.size(), 4);
        QStringList ids;
        for (qsizetype row = 0; row < index.size(); ++row) ids << index.idAt(row);
        QCOMPARE(ids, (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(index.texts, (QStringList{"Blue", "Kind", "Sky"}));
        QCOMPARE(index.textAt(index.rows.at(2).artist), std::optional<QString>(QStringLiteral("Kind")));
        QCOMPARE(index.rows.at(2).album, LibraryGroupIndex::none);
        QCOMPARE(index.rows.at(0).album, index.rows.at(2).artist);
        // Rows 0 (Blue, Kind) and 1 (Sky) are the first of a text; 2 and 3 are not.
        QCOMPARE(index.firstTracks.keys().size(), 2);
        QVERIFY(index.firstTracks.contains(0) && index.firstTracks.contains(1));
        const Track &sky = index.firstTracks.value(1, Track({}, {}));
        QCOMPARE(sky.path, tracks[1].path);
        QCOMPARE(sky.genres, tracks[1].genres);
        QVERIFY(sky.path->constData() != tracks[1].path->constData());
        QVERIFY(sky.album->constData() != tracks[1].album->constData());
        QVERIFY(index.texts.at(0).constData() != tracks[0].artist->constData());
    }

    // Read straight from a reply's bytes, the compact form holds what the
    // one made from the records holds: the same ids, rows and texts (each
    // once), and the whole first record of each text; small replies (one
    // reader) and large ones (cut between several readers) alike.
    void theCompactFormReadFromTheBytesMatchesTheRecords_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("texts, nulls, a numeric id, no id, not a map")
            << QByteArray(R"({"total":5,"tracks":[)"
                          R"({"id":"a1","title":"One","artist":"Blue","album":"Kind","genres":["Jazz"],"path":"/m/1.flac"},)"
                          R"({"id":" a2 ","artist":"Blue","album":null,"duration":61},)"
                          R"({"id":17,"album":"Blue","artist":"Red","track_number":"3"},)"
                          R"({"title":"no id","artist":"Green"}, 4, )"
                          R"({"artist":"Kind","id":"a5","extra":{"x":[1,2]},"album":"Kind"}]})");
        QTest::newRow("no tracks") << QByteArray(R"({"total":0,"tracks":[]})");
        QTest::newRow("names and values in other forms")
            << QByteArray(R"({"tracks":[{"id":"1","artist":"Blue","album":"Kind"},{"id":"2","artist":" Red","album":"Sky"},)"
                          R"({"id":"3","artist":"red","album":"KIND "},{"id":"4","artist":"BLUE","album":"sky"},)"
                          R"({"id":"5","artist":"","album":"Kind"},{"id":"6","artist":"Blue","album":"Kind"}]})");
        // Over 4 MiB: read by several readers, whose texts repeat across
        // their stretches.
        QByteArray large = R"({"tracks":[)";
        for (int i = 0; i < 30000; ++i) {
            if (i) large += ',';
            // Names written in other forms here and there, across the
            // readers' stretches.
            const QString artist = (i % 3 == 0 ? QStringLiteral("ARTIST %1 ") : QStringLiteral("Artist %1")).arg(i % 37);
            const QString album = (i % 4 == 1 ? QStringLiteral(" album %1") : QStringLiteral("Album %1")).arg(i % 211);
            large += QStringLiteral(R"({"id":"t%1","title":"Track %1 with a long enough title to fill the reply","artist":"%2","album":"%3","genres":["Pop"],"path":"/music/library/%4/%5/%1.flac","size_bytes":%1})")
                         .arg(i).arg(artist, album).arg(i % 37).arg(i % 211).toUtf8();
        }
        large += R"(],"total":30000})";
        QVERIFY(large.size() > 4 * 1024 * 1024);
        QTest::newRow("large") << large;
        // A text written plainly, with escapes, in other letter cases and
        // blanks, in Chinese, blank, and past the length a record keeps
        // (two such that differ only beyond it are one text), across the
        // readers' stretches: each text once, under its first form.
        QByteArray spelled = R"({"tracks":[)";
        const QByteArray longName(1200, 'L');
        for (int i = 0; i < 30000; ++i) {
            if (i) spelled += ',';
            const QByteArray n = QByteArray::number(i % 53);
            QByteArray album;
            switch (i % 6) {
            case 0: album = "Caf\xc3\xa9 " + n; break;
            case 1: album = "Caf\\u00e9 " + n; break;
            case 2: album = "CAF\\u00c9 " + n + ' '; break;
            case 3: album = "\xe5\xa4\x9c\xe7\xa9\xba/" + n; break;
            case 4: album = "\\u591c\\u7a7a\\/" + n; break;
            default: album = i % 12 == 5 ? QByteArray("  ") : longName + QByteArray::number(i % 2); break;
            }
            const QByteArray artist = (i % 2 ? "\\u6797 A" : "\xe6\x9e\x97 a") + QByteArray::number(i % 7);
            spelled += "{\"id\":\"s" + QByteArray::number(i) +
                       "\",\"title\":\"A title long enough to fill the reply past four mebibytes\",\"artist\":\"" +
                       artist + "\",\"album\":\"" + album + "\",\"path\":\"/music/" + QByteArray::number(i) + ".flac\"}";
        }
        spelled += R"(],"total":30000})";
        QVERIFY(spelled.size() > 4 * 1024 * 1024);
        QTest::newRow("texts in other spellings, large") << spelled;
    }

    void theCompactFormReadFromTheBytesMatchesTheRecords() {
        QFETCH(QByteArray, body);
        const std::optional<LibraryGroupIndex> read = LibraryGroupIndex::fromJsonBody(body);
        QVERIFY(read);
        const QList<Track> tracks = TrackList::fromJsonBody(body, [](const QByteArray &) { return QJsonValue(); }).tracks;
        const LibraryGroupIndex expected = LibraryGroupIndex::fromTracks(tracks);
        QCOMPARE(read->size(), expected.size());
        QCOMPARE(read->texts, expected.texts);
        QCOMPARE(QSet<QString>(read->texts.begin(), read->texts.end()).size(), read->texts.size());
        for (qsizetype row = 0; row < read->size(); ++row) {
            QCOMPARE(read->idAt(row), expected.idAt(row));
            QCOMPARE(read->rows.at(row).artist, expected.rows.at(row).artist);
            QCOMPARE(read->rows.at(row).album, expected.rows.at(row).album);
        }
        QList<qint32> firstRows = read->firstRows(), expectedRows = expected.firstRows();
        std::sort(firstRows.begin(), firstRows.end());
        std::sort(expectedRows.begin(), expectedRows.end());
        QCOMPARE(firstRows, expectedRows);
        // The groups tallied as the stretches were read and joined are
        // those of the records.
        QVERIFY(read->groups);
        for (const TrackGroupType type : {TrackGroupType::album, TrackGroupType::artist})
            QCOMPARE(describe(TrackGroupsController::groupEntries(*read, type)), describeAsGrouped(tracks, type));
        for (const qint32 row : firstRows) {
            const std::optional<Track> record = read->firstTrack(row);
            QVERIFY(record);
            const Track &got = *record;
            const Track &want = expected.firstTracks.value(row, Track({}, {}));
            QCOMPARE(got.id, want.id);
            QCOMPARE(got.title, want.title);
            QCOMPARE(got.artist, want.artist);
            QCOMPARE(got.album, want.album);
            QCOMPARE(got.genres, want.genres);
            QCOMPARE(got.path, want.path);
            QCOMPARE(got.durationSeconds, want.durationSeconds);
            QCOMPARE(got.trackNumber, want.trackNumber);
            QCOMPARE(got.sizeBytes, want.sizeBytes);
        }
    }

    // Bodies the byte reader does not take are left to the whole list's
    // reader (which gives their error): nothing, never a partial form.
    void theCompactFormLeavesOtherBodiesToTheWholeReader_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray whole = R"({"tracks":[{"id":"a1","artist":"Blue"},{"id":"a2","artist":"Red"}],"total":2})";
        QTest::newRow("cut off inside an item") << whole.left(whole.indexOf("a2") + 1);
        QTest::newRow("cut off after an item") << whole.left(whole.indexOf("},{") + 2);
        QTest::newRow("an artist that is a number") << QByteArray(R"({"tracks":[{"id":"a1","artist":7}]})");
        QTest::newRow("an album that is a list") << QByteArray(R"({"tracks":[{"id":"a1","album":["Kind"]}]})");
        QTest::newRow("a repeated id") << QByteArray(R"({"tracks":[{"id":"a1","id":"a2"}]})");
        QTest::newRow("trailing bytes") << QByteArray(R"({"tracks":[]} x)");
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>");
    }

    void theCompactFormLeavesOtherBodiesToTheWholeReader() {
        QFETCH(QByteArray, body);
        QVERIFY(!LibraryGroupIndex::fromJsonBody(body));
    }

    // A group's first item is read into a record only when its card shows:
    // one that does not read as a record (a field of the wrong type) leaves
    // its group with its name, its count and the track's id; a group whose
    // first item reads shows that record.
    void aFirstItemThatIsNoRecordLeavesItsGroupWithItsIdAlone() {
        const QByteArray body = R"({"tracks":[{"id":"a1","artist":"Blue","album":"Kind","title":5},)"
                                R"({"id":"a2","artist":"Red","album":"Kind","title":"Two"},)"
                                R"({"id":"a3","artist":"Red","album":"Sky","title":"Three"}]})";
        const std::optional<LibraryGroupIndex> index = LibraryGroupIndex::fromJsonBody(body);
        QVERIFY(index);
        QCOMPARE(index->size(), 3);
        QVERIFY(!index->firstTrack(0));
        const QList<TrackGroupEntry> albums = TrackGroupsController::groupEntries(*index, TrackGroupType::album);
        QCOMPARE(describe(albums), QStringLiteral("Kind:2:a1:Blue/Red|Sky:1:a3:Red"));
        QCOMPARE(albums.at(0).firstTrack().id, QStringLiteral("a1"));
        QCOMPARE(albums.at(0).firstTrack().title, QString());
        QCOMPARE(albums.at(1).firstTrack().title, QStringLiteral("Three"));
    }

    void aGroupIsFoundByItsNormalisedName() {
        const QList<Track> tracks{track("1", "Blue", "Kind"), track("2", "blue ", "kind"), track("3", "Red", none)};
        QCOMPARE(tracksOfGroup(tracks, TrackGroupType::album, QStringLiteral("  KIND")).size(), 2);
        QCOMPARE(tracksOfGroup(tracks, TrackGroupType::album, QStringLiteral("Kind of")).size(), 0);
        QCOMPARE(tracksOfGroup(tracks, TrackGroupType::album, QStringLiteral(" ")).size(), 0);
    }

    void summaries_data() {
        QTest::addColumn<QList<Track>>("tracks");
        QTest::addColumn<QString>("album");
        QTest::addColumn<QString>("artist");
        QTest::newRow("artists joined, first forms")
            << QList<Track>{track("1", "Blue", "Kind"), track("2", "blue ", "kind"), track("3", "Red", "Kind")}
            << "Blue · Red · 3 tracks" << "1 album · 3 tracks";
        QTest::newRow("no artist: only the count")
            << QList<Track>{track("1", none, none), track("2", " ", " ")} << "2 tracks" << "0 albums · 2 tracks";
        QTest::newRow("one track") << QList<Track>{track("1", "Blue", "Kind")} << "Blue · 1 track" << "1 album · 1 track";
    }
    void summaries() {
        QFETCH(QList<Track>, tracks);
        QFETCH(QString, album);
        QFETCH(QString, artist);
        QCOMPARE(TrackGroupsController::albumSummary(tracks), album);
        QCOMPARE(TrackGroupsController::artistSummary(tracks), artist);
    }

    void discSplit_data() {
        QTest::addColumn<QList<Track>>("tracks");
        QTest::addColumn<bool>("separate");
        QTest::addColumn<QString>("rows");
        const QList<Track> twoDiscs{track("a", "X", "K", 2, 1), track("b", "X", "K", none, 3),
                                    track("c", "X", "K", 0, none), track("d", "X", "K", 1, 1)};
        QTest::newRow("discs ascend; numbered first, unnumbered last; queue index is library order")
            << twoDiscs << true << "[disc 1: 3] d@3 b@1 c@2 [disc 2: 1] a@0";
        QTest::newRow("preference off: library order") << twoDiscs << false << "a@0 b@1 c@2 d@3";
        QTest::newRow("one disc: no headers, library order")
            << QList<Track>{track("a", "X", "K", 1, 3), track("b", "X", "K", 1, none), track("c", "X", "K", 1, 1)}
            << true << "a@0 b@1 c@2";
        QTest::newRow("equal numbers keep library order")
            << QList<Track>{track("a", "X", "K", 1, 2), track("b", "X", "K", 2, 1), track("c", "X", "K", 1, 2)}
            << true << "[disc 1: 2] a@0 c@2 [disc 2: 1] b@1";
    }
    void discSplit() {
        QFETCH(QList<Track>, tracks);
        QFETCH(bool, separate);
        QFETCH(QString, rows);
        QCOMPARE(describeRows(TrackGroupsController::detailRows(tracks, TrackGroupType::album, separate, {})), rows);
    }

    void artistPagesNeverSplitByDisc() {
        const QList<Track> tracks{track("a", "X", "K", 2, 1), track("b", "X", "K", 1, 1)};
        QCOMPARE(describeRows(TrackGroupsController::detailRows(tracks, TrackGroupType::artist, true, {})), "a@0 b@1");
    }

    void uniqueValuesKeepFirstForms() {
        QCOMPARE(uniqueGroupValues({QStringLiteral(" Blue"), std::nullopt, QStringLiteral("BLUE "), QStringLiteral(""),
                                    QStringLiteral("Red")}),
                 (QStringList{"Blue", "Red"}));
    }
};

QTEST_MAIN(TrackGroupsTest)
#include "tst_track_groups.moc"
