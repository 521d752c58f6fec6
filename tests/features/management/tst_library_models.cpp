// Reading the library records: the strict library and directory readers
// (a wrong type fails the whole record), the lenient status, watcher and
// scan readers (numeric text, "TRUE", camelCase fallbacks, a scan without a
// time refused), root listings, the kind helpers (one normalised form) and
// the library selection rule.

#include "core/json/json_text.h"
#include "features/management/domain/library_admin_models.h"
#include "library/domain/library_summary.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace moravine;

namespace {

// Wraps the value under "v" because a QJsonDocument holds only an object or a list at the top,
// while the readers must also be tried with text, numbers and null. Malformed text or a missing
// "v" gives an undefined value.
QJsonValue parse(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object().value("v"); }
// Malformed text gives an empty object and no error, so a typo in a literal shows up as default
// values in the record.
QJsonObject object(const char *json) { return QJsonDocument::fromJson(QByteArray(json)).object(); }

// Meant for well-formed lists. An item that is no object becomes an empty library here, whereas
// readLibrarySummaries() skips it.
QList<LibrarySummary> list(const char *json) {
    QList<LibrarySummary> libraries;
    for (const QJsonValue &item : QJsonDocument::fromJson(QByteArray(json)).array())
        libraries.append(LibrarySummary::fromJson(item.toObject()));
    return libraries;
}

}  // namespace

// Feeds JSON literals to the record readers and helper functions and compares the resulting
// fields. Nothing is shared between the tests and no server is involved, so they can run in any
// order. A strict reader reports a wrong type by throwing LibraryFormatError; a lenient one falls
// back to a default, and the tables pin down which input gets which treatment.
class LibraryModelsTest : public QObject {
    Q_OBJECT

private slots:
    // Rows that are to fail fill the remaining columns with placeholders; summaryReading() returns
    // before it looks at them.
    void summaryReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("trackCount");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("directories");
        // A number is taken as text for id and name, and 12.9 is cut to 12, not rounded to 13. The
        // kind keeps its blanks and capitals, since only the kind helpers normalise it.
        QTest::newRow("numbers as text") << QByteArray(R"({"id":7,"name":12,"track_count":12.9,"kind":" Music_Video "})")
                                         << false << "7" << "12" << 12 << " Music_Video " << 0;
        // Null counts as missing in every field, the directory list included, and gives the empty
        // default.
        QTest::newRow("nulls") << QByteArray(R"({"id":null,"name":null,"track_count":null,"directories":null})") << false
                               << "" << "" << 0 << "" << 0;
        // List items that are no objects (1 and "x") are skipped without an error, so one
        // directory is left of three items.
        QTest::newRow("directories, junk skipped")
            << QByteArray(R"({"id":"a","directories":[1,"x",{"id":3,"path":"/m","missing":true,"sort_order":2,"library_id":"a"}]})")
            << false << "a" << "" << 0 << "" << 1;
        // The strict reader refuses numeric text; the status reader accepts the same kind of
        // value.
        QTest::newRow("track count as text") << QByteArray(R"({"id":"a","track_count":"12"})") << true << "" << "" << 0
                                             << "" << 0;
        QTest::newRow("directories not a list") << QByteArray(R"({"id":"a","directories":{"id":1}})") << true << "" << ""
                                                << 0 << "" << 0;
        // A wrong type inside one directory fails the whole library, not just that directory.
        QTest::newRow("directory id as text") << QByteArray(R"({"directories":[{"id":"3"}]})") << true << "" << "" << 0
                                              << "" << 0;
        QTest::newRow("sort order as text") << QByteArray(R"({"directories":[{"id":3,"sort_order":"1"}]})") << true << ""
                                            << "" << 0 << "" << 0;
    }

    void summaryReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, fails);
        const QJsonObject map = QJsonDocument::fromJson(json).object();
        if (fails) {
            // A reader that filled in defaults instead of throwing would fail here.
            QVERIFY_THROWS_EXCEPTION(LibraryFormatError, LibrarySummary::fromJson(map));
            return;
        }
        const LibrarySummary library = LibrarySummary::fromJson(map);
        QTEST(library.id, "id");
        QTEST(library.name, "name");
        QTEST(library.trackCount, "trackCount");
        QTEST(library.kind, "kind");
        // The size is cast because QTEST needs the same type as the column, which is int.
        QTEST(int(library.directories.size()), "directories");
    }

    void directoryFlags() {
        // The id 4.7 is cut to 4 and the number 9 becomes text, but the text "true" does not set
        // the flag: only a JSON true does. The next check also shows that a directory without id
        // and path is read without an error.
        const LibraryDirectory text = LibraryDirectory::fromJson(object(R"({"id":4.7,"path":9,"missing":"true"})"));
        QCOMPARE(text.id, 4);
        QCOMPARE(text.path, QStringLiteral("9"));
        QVERIFY(!text.missing);
        QVERIFY(LibraryDirectory::fromJson(object(R"({"missing":true})")).missing);
    }

    void librariesList() {
        // Null and a missing value both mean an empty list. A value of another type, such as the
        // text below, throws.
        QCOMPARE(readLibrarySummaries(QJsonValue()).size(), 0);
        QCOMPARE(readLibrarySummaries(QJsonValue(QJsonValue::Undefined)).size(), 0);
        // Items that are no objects are skipped, but an object with a wrong field type throws. The
        // two cases must stay apart, or a damaged record would silently vanish from the list.
        const QList<LibrarySummary> read = readLibrarySummaries(parse(R"({"v":[1,"x",{"id":3}]})"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().id, QStringLiteral("3"));
        QVERIFY_THROWS_EXCEPTION(LibraryFormatError, readLibrarySummaries(QJsonValue(QStringLiteral("x"))));
        // One bad record fails the whole list.
        QVERIFY_THROWS_EXCEPTION(LibraryFormatError,
                                 readLibrarySummaries(parse(R"({"v":[{"id":1},{"id":2,"track_count":"3"}]})")));
    }

    void kindsAndSelection() {
        // Covers each way a kind can arrive: plain, with blanks and capitals, another kind, blank,
        // missing, and in capitals.
        const QList<LibrarySummary> libraries = list(
            R"([{"id":"1","kind":"music"},{"id":"2","kind":" Music_Video "},{"id":"12","kind":"audiobook"},
                {"id":"4","kind":"  "},{"id":"5"},{"id":"6","kind":"MUSIC"}])");
        QCOMPARE(normalizedLibraryKind(QStringLiteral(" Music_Video ")), QStringLiteral("music_video"));
        // A blank kind counts as music, so libraries "4" and "5" appear in the music list below.
        QCOMPARE(normalizedLibraryKind(QStringLiteral("  ")), QStringLiteral("music"));
        QVERIFY(isMusicVideoLibrary(libraries.at(1)));
        QCOMPARE(libraries.at(1).kind, QStringLiteral(" Music_Video "));  // kept as received
        QStringList music;
        for (const LibrarySummary &library : musicLibraries(libraries)) music << library.id;
        // The order of the input is kept. Library "12", an audiobook one, is in neither the music
        // nor the music video list.
        QCOMPARE(music, (QStringList{"1", "4", "5", "6"}));
        QCOMPARE(musicVideoLibraries(libraries).size(), 1);
        // The id is trimmed before the lookup, so " 2 " finds library "2". A star, a blank id and
        // no id at all match no library and give false.
        QVERIFY(isMusicVideoLibraryId(QStringLiteral(" 2 "), libraries));
        QVERIFY(!isMusicVideoLibraryId(QStringLiteral("1"), libraries));
        QVERIFY(!isMusicVideoLibraryId(QStringLiteral("*"), libraries));
        QVERIFY(!isMusicVideoLibraryId(QStringLiteral("  "), libraries));
        QVERIFY(!isMusicVideoLibraryId(std::nullopt, libraries));
    }

    void selection_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("expected");
        // The result is the trimmed id as the library has it, not the text passed in.
        QTest::newRow("trimmed music id") << " 12 " << false << "12";
        // This library exists but is not a music one, so the selection falls back to "all", just
        // as for an unknown id. The video row works the same way.
        QTest::newRow("audiobook id") << "ab" << false << "all";
        QTest::newRow("video id") << "v" << false << "all";
        QTest::newRow("unknown id") << "99" << false << "all";
        QTest::newRow("ALL") << "ALL" << false << "all";
        QTest::newRow("star") << "*" << false << "all";
        QTest::newRow("__all__") << "__all__" << false << "all";
        QTest::newRow("empty") << "" << false << "all";
        // The id column is ignored here; selection() passes no id at all when missing is set.
        QTest::newRow("missing") << "" << true << "all";
        // The list has "lib", and library ids are compared exactly, so "Lib" is unknown.
        QTest::newRow("case-sensitive id") << "Lib" << false << "all";
    }

    void selection() {
        QFETCH(QString, id);
        QFETCH(bool, missing);
        // "lib" has no kind and therefore counts as music, so only its letter case can keep the
        // "Lib" row from selecting it.
        const QList<LibrarySummary> libraries =
            list(R"([{"id":"12","kind":"music"},{"id":"lib"},{"id":"ab","kind":"audiobook"},{"id":"v","kind":"music_video"}])");
        // The optional is spelled out because std::nullopt and a QString have no common type for
        // the conditional.
        QTEST(resolveMusicLibrarySelection(missing ? std::nullopt : std::optional<QString>(id), libraries), "expected");
    }

    void statusReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("trackCount");
        QTest::addColumn<bool>("scanning");
        QTest::addColumn<QString>("lastError");  // "-" for none
        QTest::addColumn<bool>("hasTime");
        QTest::newRow("count as text") << QByteArray(R"({"track_count":"42"})") << 42 << false << "-" << false;
        // Text has to be a whole number: "42.5" gives 0, while the JSON number 42.9 in the next
        // row is cut to 42.
        QTest::newRow("count as real text") << QByteArray(R"({"track_count":"42.5"})") << 0 << false << "-" << false;
        QTest::newRow("count as real") << QByteArray(R"({"track_count":42.9})") << 42 << false << "-" << false;
        // Null under the first name does not end the search; the camelCase name is tried next and
        // gives 7.
        QTest::newRow("null count falls back") << QByteArray(R"({"track_count":null,"trackCount":7})") << 7 << false << "-"
                                               << false;
        // As text, "true" is matched in any letter case but is not trimmed, so " true" below gives
        // false. The number 1 is not taken as true either.
        QTest::newRow("TRUE") << QByteArray(R"({"scanning":"TRUE"})") << 0 << true << "-" << false;
        QTest::newRow("number 1") << QByteArray(R"({"scanning":1})") << 0 << false << "-" << false;
        QTest::newRow("blank before true") << QByteArray(R"({"scanning":" true"})") << 0 << false << "-" << false;
        // A blank message counts as no error, and so does one that is not text. A real message is
        // trimmed, as the "camel error" row shows.
        QTest::newRow("blank error") << QByteArray(R"({"last_error":"   "})") << 0 << false << "-" << false;
        QTest::newRow("numeric error") << QByteArray(R"({"last_error":5})") << 0 << false << "-" << false;
        QTest::newRow("camel error") << QByteArray(R"({"lastError":" disk full "})") << 0 << false << "disk full" << false;
        QTest::newRow("time") << QByteArray(R"({"last_scanned_at":"2024-05-01T10:00:00Z"})") << 0 << false << "-" << true;
        // A blank instead of the T, six decimal places and no zone are all accepted. A blank in
        // front of the time is not: the next row reads as no time.
        QTest::newRow("time with blank separator") << QByteArray(R"({"lastScannedAt":"2024-05-01 10:00:00.123456"})") << 0
                                                   << false << "-" << true;
        QTest::newRow("time with blanks around") << QByteArray(R"({"last_scanned_at":" 2024-05-01T10:00:00Z"})") << 0
                                                 << false << "-" << false;
        QTest::newRow("not a time") << QByteArray(R"({"last_scanned_at":"yesterday"})") << 0 << false << "-" << false;
        // A body that is no object gives a status of defaults and does not throw.
        QTest::newRow("a list body") << QByteArray(R"([1,2])") << 0 << false << "-" << false;
        QTest::newRow("a text body") << QByteArray(R"("busy")") << 0 << false << "-" << false;
    }

    void statusReading() {
        QFETCH(QByteArray, json);
        QFETCH(QString, lastError);
        QFETCH(bool, hasTime);
        // Wrapped under "v" like in parse(), so that the rows with a list or a text as the whole
        // body reach the reader as well.
        const QJsonDocument document = QJsonDocument::fromJson("{\"v\":" + json + "}");
        const LibraryStatus status = LibraryStatus::fromJson(document.object().value("v"));
        QTEST(status.trackCount, "trackCount");
        QTEST(status.scanning, "scanning");
        QCOMPARE(status.lastError.value_or(QStringLiteral("-")), lastError);
        QCOMPARE(status.lastScannedAt.has_value(), hasTime);
        // Holds for every row, since none of them has a directory or libraries.
        QCOMPARE(status.directory, QString());
        QVERIFY(status.libraries.isEmpty());
    }

    void statusLibraries() {
        // Within a status the library's count may be camelCase and text ("3" gives 3), which
        // LibrarySummary::fromJson() refuses for track_count. The stray 7 in the list is skipped.
        const LibraryStatus status = LibraryStatus::fromJson(parse(
            R"({"v":{"directory":"/music","libraries":[{"id":1,"name":"A","trackCount":"3","directories":[{"id":1,"path":"/m/a","missing":true}]},7]}})"));
        QCOMPARE(status.directory, QStringLiteral("/music"));
        QCOMPARE(status.libraries.size(), 1);
        QCOMPARE(status.libraries.first().name, QStringLiteral("A"));
        QCOMPARE(status.libraries.first().trackCount, 3);
        QVERIFY(status.libraries.first().directories.first().missing);
        // Lenient reading has its limit: an object where the list of libraries belongs still
        // throws.
        QVERIFY_THROWS_EXCEPTION(LibraryFormatError, LibraryStatus::fromJson(parse(R"({"v":{"libraries":{}}})")));
        // A directory that is not text is not shown as one.
        QCOMPARE(LibraryStatus::fromJson(parse(R"({"v":{"directory":5}})")).directory, QString());
    }

    void scanResult() {
        const LibraryScanResult result = LibraryScanResult::fromJson(
            parse(R"({"v":{"tracks":[{"id":"t1","title":"A"},3,{"id":"t2"}],"scannedAt":"2024-05-01T10:00:00Z"}})"));
        // The item 3 is no object and is skipped, leaving "t1" and "t2".
        QCOMPARE(result.tracks.size(), 2);
        QCOMPARE(result.total, 2);  // missing total: the tracks read
        QCOMPARE(result.scannedAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
        // Tracks of a wrong type count as none, yet a given total is used even as text. The result
        // is therefore 9 and not the 0 tracks read.
        QCOMPARE(LibraryScanResult::fromJson(parse(R"({"v":{"tracks":"x","total":"9","scanned_at":"2024-05-01T10:00:00Z"}})"))
                     .total,
                 9);
        // No time, an unreadable time and a body that is no object all have to end in the same
        // error, because a scan result without a time is not accepted.
        for (const char *json : {R"({"v":{"tracks":[{"id":"t1"}],"total":1}})",
                                 R"({"v":{"tracks":[],"scanned_at":"soon"}})", R"({"v":[1]})"}) {
            // Caught by hand because the error's text is checked too. QFAIL is reached only when
            // nothing was thrown, and it names the body at fault.
            try {
                LibraryScanResult::fromJson(parse(json));
                QFAIL(json);
            } catch (const LibraryFormatError &error) {
                QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("Invalid library scan timestamp"));
            }
        }
    }

    void watchStatus() {
        // last_error is null, so lastError is used and trimmed to "x". The text "True" switches
        // enabled on, as in the status reader.
        const LibraryWatchStatus status =
            LibraryWatchStatus::fromJson(parse(R"({"v":{"enabled":"True","active":true,"last_error":null,"lastError":" x "}})"));
        QVERIFY(status.enabled);
        QVERIFY(status.active);
        QCOMPARE(status.lastError, std::optional<QString>(QStringLiteral("x")));
        // A bare number is no status object, and the watcher then reads as disabled.
        QVERIFY(!LibraryWatchStatus::fromJson(QJsonValue(3)).enabled);
    }

    void rootsAndListings() {
        // A numeric id becomes text, and a null name becomes an empty one.
        const LibraryRoot root = LibraryRoot::fromJson(object(R"({"id":4,"name":null})"));
        QCOMPARE(root.id, QStringLiteral("4"));
        QCOMPARE(root.name, QString());
        // Flags are strict in listings: for "B" neither the text "true" nor the number 1 sets a
        // flag. The last item, "x", is no object and is skipped, which leaves three entries.
        const LibraryRootBrowse browse = LibraryRootBrowse::fromJson(object(
            R"({"root":"r","path":"","occupied":true,"library_name":"Jazz","directories":[
                {"name":"A","path":"A","has_children":true},{"name":"B","path":"B","occupied":"true","has_children":1},
                {"name":"C","path":"C","occupied":true,"library_name":null},"x"]})"));
        QVERIFY(browse.occupied);
        QCOMPARE(browse.libraryName, std::optional<QString>(QStringLiteral("Jazz")));
        QCOMPARE(browse.entries.size(), 3);
        QVERIFY(browse.entries.at(0).hasChildren);
        QVERIFY(!browse.entries.at(1).occupied);
        QVERIFY(!browse.entries.at(1).hasChildren);
        QVERIFY(browse.entries.at(2).occupied);
        // An entry can be occupied without a library name; null reads as no name and not as an
        // empty one.
        QVERIFY(!browse.entries.at(2).libraryName);
        // A null list is an empty folder, while a text in its place throws.
        QVERIFY(LibraryRootBrowse::fromJson(object(R"({"directories":null})")).entries.isEmpty());
        QVERIFY_THROWS_EXCEPTION(LibraryFormatError, LibraryRootBrowse::fromJson(object(R"({"directories":"A"})")));
    }

    void selectionJsonKeepsItsOrder() {
        // Compared as bytes because the order is part of the request. "root" comes before "path",
        // the reverse of the sorted order a QJsonObject would write, and the empty path is still
        // included.
        QCOMPARE(LibraryDirectorySelection({QStringLiteral("r1"), QString()}).toJson().toCompactJson(),
                 QByteArray(R"({"root":"r1","path":""})"));
    }
};

MORAVINE_TEST_CORE_MAIN(LibraryModelsTest)
#include "tst_library_models.moc"
