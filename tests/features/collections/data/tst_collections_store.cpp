// Collections records and their store: the lenient readers (blank and
// repeated ids, revisions given as text, bad playlists and outbox items),
// the owner keys, the signed-out keys and the one-time adoption of
// signed-out data by the first signed-in owner.

#include "features/collections/data/collections_repository.h"

#include "core/storage/preference_store.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;

namespace {

// Malformed text, or JSON that is not an object, comes back as an empty object without an error. A
// typo in a test's JSON therefore looks to the reader like input with no fields at all.
QJsonObject parse(const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

CollectionsScope user(const QString &base, const QString &name) { return CollectionsScope{base, name, true}; }

AuthSession session(const QString &base, const QString &name) {
    AuthSession s;
    s.serverBaseUrl = base;
    s.username = name;
    s.token = QStringLiteral("t");
    return s;
}

}  // namespace

class CollectionsStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    // The repository in _repository writes through this same store, so a test can plant raw values
    // under its keys before a load and inspect what a save or load left behind.
    std::shared_ptr<PreferenceStore> _prefs;
    std::shared_ptr<StoredCollectionsRepository> _repository;

private slots:
    // Runs before each test function, and again before each data row. The file is named after the
    // function, so one function's owner key or cached data can't reach another. That matters for
    // the adoption tests, which only work while no owner is recorded. Rows of one function share a
    // file name, but the data-driven tests here never touch the store.
    void init() {
        _prefs = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        _repository = std::make_shared<StoredCollectionsRepository>(_prefs);
    }

    void snapshotReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("favorites");
        QTest::addColumn<QStringList>("playlistIds");
        QTest::addColumn<QString>("revision");  // empty: none
        // " a " is trimmed to "a", the second "a" is then a repeat, and the empty text and the
        // number 5 are dropped, which leaves a and b in their first-seen order.
        QTest::newRow("blank and repeated favourites")
            << R"({"favorite_track_ids": [" a ", "a", "", 5, "b"]})" << QStringList{"a", "b"} << QStringList{} << "";
        // The camel-case spelling is the one a stored cache uses, so the same reader has to take
        // both spellings.
        QTest::newRow("stored favourites key")
            << R"({"favoriteTrackIds": ["x"], "revision": 3})" << QStringList{"x"} << QStringList{} << "3";
        QTest::newRow("revision as text") << R"({"revision": " 12 "})" << QStringList{} << QStringList{} << "12";
        // Text that can't be read as a number gives no revision at all, not 0, which would pass
        // for a real one.
        QTest::newRow("revision text that is no number") << R"({"revision": "x"})" << QStringList{} << QStringList{} << "";
        // 1.5 is not rounded or cut to 1: a fraction also counts as no revision.
        QTest::newRow("revision with a fraction") << R"({"revision": 1.5})" << QStringList{} << QStringList{} << "";
        // Of the six entries, the second p repeats an id, q has no name, the next has a blank id
        // and 7 is not an object. One bad entry doesn't spoil the list: p and r remain, in order.
        QTest::newRow("duplicate playlist ids: first wins, nameless skipped")
            << R"({"playlists": [{"id": "p", "name": "One"}, {"id": "p", "name": "Two"},
                                 {"id": "q"}, {"id": " ", "name": "n"}, 7, {"id": "r", "name": " R "}]})"
            << QStringList{} << QStringList{"p", "r"} << "";
        QTest::newRow("playlists not a list") << R"({"playlists": {"id": "p"}})" << QStringList{} << QStringList{} << "";
    }
    void snapshotReader() {
        QFETCH(QString, json);
        QFETCH(QStringList, favorites);
        QFETCH(QStringList, playlistIds);
        QFETCH(QString, revision);
        const CollectionsSnapshot snapshot = CollectionsSnapshot::fromJson(parse(json));
        QCOMPARE(snapshot.favoriteTrackIds, favorites);
        QStringList ids;
        for (const Playlist &p : snapshot.playlists) ids << p.id;
        QCOMPARE(ids, playlistIds);
        // Presence is compared before the value, so a revision of 0 could not be mistaken for a
        // missing one. The number is compared as text because the column needs an empty value to
        // mean none.
        QCOMPARE(snapshot.revision.has_value(), !revision.isEmpty());
        if (snapshot.revision) QCOMPARE(QString::number(*snapshot.revision), revision);
    }

    void playlistReader_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QStringList>("tracks");
        QTest::addColumn<QString>("createdAt");  // empty: none
        // Only a list counts as given here: null under the snake-case key is treated like a
        // missing key, so the camel-case list is used.
        QTest::newRow("null snake list falls back to camel")
            << R"({"id": "p", "name": "n", "track_ids": null, "trackIds": ["x"]})" << QStringList{"x"} << "";
        // An empty list is a real answer, meaning a playlist without tracks. Falling back here
        // would bring "x" back into a playlist that had been emptied.
        QTest::newRow("empty snake list wins")
            << R"({"id": "p", "name": "n", "track_ids": [], "trackIds": ["x"]})" << QStringList{} << "";
        // 10:00 at two hours ahead of UTC is 08:00 UTC. The formatter writes three fraction digits
        // even when they are zero; the next row shows that it writes six when there are
        // microseconds to keep.
        QTest::newRow("offset time to UTC")
            << R"({"id": "p", "name": "n", "created_at": "2024-05-01T10:00:00+02:00"})" << QStringList{}
            << "2024-05-01T08:00:00.000Z";
        QTest::newRow("space for T, microseconds")
            << R"({"id": "p", "name": "n", "createdAt": "2024-05-01 10:00:00.123456Z"})" << QStringList{}
            << "2024-05-01T10:00:00.123456Z";
        // A number is not taken as seconds since the epoch; like unparsable text it leaves the
        // time unset, and the playlist itself is still read.
        QTest::newRow("number time") << R"({"id": "p", "name": "n", "created_at": 1714550400})" << QStringList{} << "";
        QTest::newRow("unparsable time") << R"({"id": "p", "name": "n", "created_at": "soon"})" << QStringList{} << "";
    }
    void playlistReader() {
        QFETCH(QString, json);
        QFETCH(QStringList, tracks);
        QFETCH(QString, createdAt);
        const Playlist playlist = Playlist::fromJson(parse(json));
        QCOMPARE(playlist.trackIds, tracks);
        QCOMPARE(playlist.createdAt ? formatCollectionsTime(*playlist.createdAt) : QString(), createdAt);
    }

    // Both fields are bad in this input, so the message about the id shows which check comes
    // first.
    void playlistReaderRefusesBlankIdFirst() {
        try {
            Playlist::fromJson(parse(R"({"id": " ", "name": ""})"));
            QFAIL("no error");
        } catch (const CollectionsFormatError &error) {
            QCOMPARE(error.message, QStringLiteral("Playlist id must be a non-empty string."));
        }
        // Read on its own, a playlist with an unusable name throws. The snapshot reader instead
        // skips such an entry, as the nameless q in snapshotReader_data shows.
        QVERIFY_THROWS_EXCEPTION(CollectionsFormatError, Playlist::fromJson(parse(R"({"id": "p", "name": 3})")));
    }

    void cacheReaderSkipsBadOutboxItems() {
        // Only o3 survives. The action of o1 differs in case, and action names must match exactly;
        // o2 has a time that can't be parsed, the fourth item a blank id, and "o5" is not an
        // object. A missing trackId is no reason to skip, so o3 is kept with that field unset.
        const CollectionsCache cache = CollectionsCache::fromJson(parse(R"({
            "snapshot": {"favoriteTrackIds": ["a"]},
            "outbox": [
                {"id": "o1", "action": "AddFavorite", "createdAt": "2024-01-01T00:00:00Z", "trackId": "t"},
                {"id": "o2", "action": "addFavorite", "createdAt": "yesterday", "trackId": "t"},
                {"id": "o3", "action": "addFavorite", "createdAt": "2024-01-01T00:00:00Z"},
                {"id": " ", "action": "addFavorite", "createdAt": "2024-01-01T00:00:00Z"},
                "o5"
            ],
            "playlistIdMappings": {"p1": " s1 ", "p2": "", "p3": 4}
        })"));
        QCOMPARE(cache.outbox.size(), 1);
        QCOMPARE(cache.outbox.first().id, QStringLiteral("o3"));
        QVERIFY(!cache.outbox.first().trackId);
        QVERIFY(cache.legacyImported);  // absent reads as true
        // Mapped ids are trimmed, so " s1 " becomes "s1"; a blank target (p2) or one that is not
        // text (p4's kind, here p3) drops the pair.
        QCOMPARE(cache.playlistIdMappings, (QList<std::pair<QString, QString>>{{"p1", "s1"}}));
    }

    void cacheRoundTrip() {
        CollectionsCache cache;
        cache.snapshot.revision = 7;
        cache.snapshot.favoriteTrackIds = {"a", "b"};
        Playlist p;
        p.id = QStringLiteral("playlist_1_a");
        p.name = QStringLiteral("Road");
        p.trackIds = {"t1"};
        // The last three digits are below a millisecond, so the round trip fails if times are ever
        // cut to milliseconds.
        p.createdAt = UtcTimestamp(std::chrono::microseconds(1714550400123456));
        cache.snapshot.playlists << p;
        CollectionsOutboxItem item;
        item.id = QStringLiteral("outbox_1_x");
        item.action = CollectionsOutboxAction::renamePlaylist;
        item.createdAt = UtcTimestamp(std::chrono::microseconds(1714550400000000));
        item.playlistId = p.id;
        item.playlistName = QStringLiteral("Trip");
        cache.outbox << item;
        // Must be false here: a missing field reads as true, so a writer that forgot this one
        // would go unnoticed with true.
        cache.legacyImported = false;
        cache.legacyImportSnapshot = cache.snapshot;
        cache.playlistIdMappings = {{p.id, QStringLiteral("srv-1")}};
        QCOMPARE(CollectionsCache::fromJson(cache.toJson()), cache);
        const QJsonObject json = cache.toJson();
        QCOMPARE(json.value("outbox").toArray().at(0).toObject().value("action").toString(),
                 QStringLiteral("renamePlaylist"));
        QCOMPARE(json.value("snapshot").toObject().value("playlists").toArray().at(0).toObject().value("createdAt"),
                 QJsonValue(QStringLiteral("2024-05-01T08:00:00.123456Z")));
        // An empty mapping list and an unset import snapshot are left out of the JSON instead of
        // being written as empty values.
        QVERIFY(!CollectionsCache().toJson().contains("playlistIdMappings"));
        QVERIFY(!CollectionsCache().toJson().contains("legacyImportSnapshot"));
    }

    void storageKeys_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("key");
        // The first and third rows expect the same key, because the base URL is put in lower case
        // before the key is built. The second differs only in the user name's case and gets
        // another key, so c and C are separate owners.
        QTest::newRow("example") << "AB" << "c" << "YWIAYw";
        QTest::newRow("user name keeps its case") << "AB" << "C" << "YWIAQw";
        QTest::newRow("base URL in lower case") << "ab" << "c" << "YWIAYw";
    }
    void storageKeys() {
        QFETCH(QString, base);
        QFETCH(QString, name);
        QFETCH(QString, key);
        QCOMPARE(user(base, name).storageKey(), key);
        QCOMPARE(CollectionsScope::signedOut().storageKey(), QStringLiteral("local"));
    }

    // Both parts are trimmed before use. A name of blanks is empty after that and is refused with
    // an argument error, so no scope without a user name comes out of a session.
    void scopeFromSession() {
        const auto scope = CollectionsScope::fromSession(session(QStringLiteral(" http://h "), QStringLiteral(" Ann ")));
        QCOMPARE(scope, user(QStringLiteral("http://h"), QStringLiteral("Ann")));
        try {
            CollectionsScope::fromSession(session(QStringLiteral("http://h"), QStringLiteral("  ")));
            QFAIL("no error");
        } catch (const CollectionsArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("session"));
            QCOMPARE(error.message, QStringLiteral("Invalid auth session."));
        }
    }

    void idForms() {
        const QString playlistId = _repository->createPlaylistId();
        QVERIFY2(QRegularExpression(QStringLiteral("^playlist_\\d{16,}_[0-9a-z]{1,7}$")).match(playlistId).hasMatch(),
                 qPrintable(playlistId));
        // Two ids asked for right after each other must still differ.
        QVERIFY(_repository->createPlaylistId() != playlistId);
    }

    void signedOutScopeUsesTheSignedOutKeys() {
        CollectionsCache cache;
        cache.snapshot.favoriteTrackIds = {"a", "b"};
        Playlist p;
        p.id = QStringLiteral("p");
        p.name = QStringLiteral("P");
        cache.snapshot.playlists << p;
        awaitTask(_repository->save(CollectionsScope::signedOut(), cache));
        // Signed-out data never goes under the per-account cache prefix. It lives under its own
        // plain keys, which is where the adoption by a first owner looks for it.
        QVERIFY(_prefs->keys(QStringLiteral("collections.cache.v2.")).isEmpty());
        QCOMPARE(_prefs->getStringList(StoredCollectionsRepository::signedOutFavoritesKey), QStringList({"a", "b"}));
        const CollectionsCache loaded = awaitTask(_repository->load(CollectionsScope::signedOut()));
        QCOMPARE(loaded.snapshot.favoriteTrackIds, QStringList({"a", "b"}));
        QCOMPARE(loaded.snapshot.playlists.size(), 1);
    }

    void firstSignedInOwnerAdoptsSignedOutDataOnce() {
        _prefs->set(StoredCollectionsRepository::signedOutFavoritesKey, QStringList{" a ", "a", "b"});
        // Unreadable playlists count as none and must not stop the favourites beside them from
        // being adopted.
        _prefs->set(StoredCollectionsRepository::signedOutPlaylistsKey, QStringLiteral("not json"));
        const auto ann = user(QStringLiteral("http://h"), QStringLiteral("ann"));
        const CollectionsCache adopted = awaitTask(_repository->load(ann));
        QCOMPARE(adopted.snapshot.favoriteTrackIds, QStringList({"a", "b"}));
        // Adopted data is marked as not yet imported, and a copy of it is kept in
        // legacyImportSnapshot beside the working snapshot.
        QVERIFY(!adopted.legacyImported);
        QVERIFY(adopted.legacyImportSnapshot);
        QCOMPARE(adopted.legacyImportSnapshot->favoriteTrackIds, QStringList({"a", "b"}));
        QCOMPARE(_prefs->getString(StoredCollectionsRepository::legacyOwnerKey), ann.storageKey());
        // Both signed-out keys go, even the unreadable playlists. The load has already written
        // ann's cache, so the data now lives there.
        QVERIFY(!_prefs->contains(StoredCollectionsRepository::signedOutFavoritesKey));
        QVERIFY(!_prefs->contains(StoredCollectionsRepository::signedOutPlaylistsKey));
        QVERIFY(_prefs->contains(StoredCollectionsRepository::cacheKey(ann)));

        // Loaded again: the stored cache, not a second adoption.
        QCOMPARE(awaitTask(_repository->load(ann)), adopted);
        // Another account afterwards starts empty, even with new signed-out data.
        _prefs->set(StoredCollectionsRepository::signedOutFavoritesKey, QStringList{"c"});
        // The recorded owner decides, not whether signed-out data exists: ann is already stored,
        // so bob gets an empty cache with nothing to import, and "c" stays where it was.
        const CollectionsCache bob = awaitTask(_repository->load(user(QStringLiteral("http://h"), QStringLiteral("bob"))));
        QVERIFY(bob.snapshot.isEmpty());
        QVERIFY(bob.legacyImported);
        QVERIFY(!bob.legacyImportSnapshot);
        QCOMPARE(_prefs->getStringList(StoredCollectionsRepository::signedOutFavoritesKey), QStringList{"c"});
    }

    // With nothing to adopt, legacyImported is true at once, yet the owner is still recorded.
    // Signed-out data made later is then not handed to the next account that signs in.
    void firstOwnerWithNothingSignedOutStillBecomesOwner() {
        const auto ann = user(QStringLiteral("http://h"), QStringLiteral("ann"));
        const CollectionsCache cache = awaitTask(_repository->load(ann));
        QVERIFY(cache.snapshot.isEmpty());
        QVERIFY(cache.legacyImported);
        QCOMPARE(_prefs->getString(StoredCollectionsRepository::legacyOwnerKey), ann.storageKey());
    }

    void unreadableCacheCountsAsNone() {
        const auto ann = user(QStringLiteral("http://h"), QStringLiteral("ann"));
        // Another owner on record rules out adoption, so an empty result can only come from the
        // unreadable cache.
        _prefs->set(StoredCollectionsRepository::legacyOwnerKey, QStringLiteral("someone"));
        // Valid JSON, but a list where the cache must be an object.
        _prefs->set(StoredCollectionsRepository::cacheKey(ann), QStringLiteral("[1,2]"));
        const CollectionsCache cache = awaitTask(_repository->load(ann));
        QVERIFY(cache.snapshot.isEmpty());
        // The load also replaces the bad text with a fresh cache, which starts with a brace where
        // the list started with a bracket.
        QCOMPARE(_prefs->getString(StoredCollectionsRepository::cacheKey(ann))->left(1), QStringLiteral("{"));
    }
};

MORAVINE_TEST_CORE_MAIN(CollectionsStoreTest)
#include "tst_collections_store.moc"
