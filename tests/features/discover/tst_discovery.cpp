// Discovery: reading the server's lists under each of their keys, filling
// empty lists from the library pool, the daily cap, the search location,
// the API against the fake server, and the /discover page in the signed-in
// shell (kept as a screenshot), with its fallback after a failed request.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "features/discover/application/discovery_providers.h"
#include "features/discover/data/discovery_api.h"
#include "features/discover/domain/discovery_data.h"
#include "features/discover/presentation/discover_page_model.h"
#include "features/player/application/player_controller.h"
#include "features/shortcuts/presentation/shortcut_host.h"
#include "library/application/tracks_providers.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_discovery_routes.h"
#include "support/router_scene.h"
#include "support/shell_items.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlProperty>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Title and artist are built from the id, so a test names only ids and can still tell tracks apart
// on a screenshot. Nothing else is sent, in particular no artwork.
QJsonObject trackJson(const QString &id) {
    return QJsonObject{{"id", id}, {"title", "Song " + id}, {"artist", "Artist " + id}};
}

// Keeps the order and any repeats of `ids`, so a reply made here can be compared member by member
// with what the page shows.
QJsonArray trackArray(const QStringList &ids) {
    QJsonArray list;
    for (const QString &id : ids) list.append(trackJson(id));
    return list;
}

// The tests compare lists by id alone: a failed comparison then names the track that is missing or
// out of place, and order and repeats count.
QStringList idsOf(const QList<Track> &tracks) {
    QStringList ids;
    for (const Track &track : tracks) ids.append(track.id);
    return ids;
}

// The last argument is how many, not where to stop: numbered("p", 4, 12) runs from p4 to p15. A
// count of 0 gives an empty list.
QStringList numbered(const QString &prefix, int from, int count) {
    QStringList ids;
    for (int i = from; i < from + count; ++i) ids.append(prefix + QString::number(i));
    return ids;
}

// Numbered from 1 like the ids of numbered(), so pool(50) starts with exactly numbered("p", 1, 30)
// and expected rails can be written as ranges.
QList<Track> pool(int count) {
    QList<Track> tracks;
    for (int i = 1; i <= count; ++i) tracks.append(Track(QStringLiteral("p%1").arg(i), QStringLiteral("Pool %1").arg(i)));
    return tracks;
}

// The text is wrapped in a list and its first member taken out again, so a bare text such as
// "hello" can be a body too, not just a map or a list. Malformed JSON would not stop here: it
// gives an undefined value.
QJsonValue parse(const char *json) {
    const QByteArray bytes(json);
    return QJsonDocument::fromJson("[" + bytes + "]").array().at(0);
}


}  // namespace

// Qt Test calls each void slot without arguments as a test, once for every row of the slot of the
// same name ending in _data. Each test that needs a server or a scene makes its own, so no
// signed-in state or recorded request passes from one row to the next.
class DiscoveryTest : public QObject {
    Q_OBJECT

private slots:
    // Which list each field takes from the reply.
    void readsEachFieldUnderItsKeys_data() {
        // `field` is a short name used just by this test, mapped to a member of DiscoveryData in
        // the test body; `ids` is the exact list expected there, in order.
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("ids");
        // Keeps each case on about one line: the reply as JSON text, the field to look at and the
        // ids it must hold.
        const auto row = [](const char *name, const char *json, const char *field, QStringList ids) {
            QTest::newRow(name) << parse(json) << QString::fromLatin1(field) << ids;
        };
        // Both keys feed the same field; the earlier one is used alone and the lists are not
        // joined, so b does not turn up after a.
        row("first key", R"({"guess_you_like":[{"id":"a"}],"for_you":[{"id":"b"}]})", "guess", {"a"});
        row("later key when first absent", R"({"personalized":[{"id":"c"}]})", "guess", {"c"});
        row("null key skipped", R"({"for_you":null,"recommendations":[{"id":"d"}]})", "guess", {"d"});
        // A list that is present but empty ends the search for a key, unlike null in the row
        // above. The field stays empty here, and filling it from the pool is left to the resolve
        // step.
        row("empty list wins over later key", R"({"daily_recommendations":[],"daily":[{"id":"x"}]})", "daily", {});
        row("map with items", R"({"guess_you_like":{"items":[{"id":"i1"},{"id":"i2"}]}})", "guess", {"i1", "i2"});
        row("map with tracks before items", R"({"daily":{"tracks":[{"id":"t"}],"items":[{"id":"i"}]}})", "daily", {"t"});
        // A map counts as found only if it holds a list; this one has just a name, so reading goes
        // on to daily_tracks.
        row("map without a list tries next key", R"({"daily":{"name":"x"},"daily_tracks":[{"id":"n"}]})", "daily", {"n"});
        // When a member carries a nested track, the nested id is taken and the outer one ignored.
        row("wrapped track", R"({"recently_added":[{"track":{"id":"w"},"id":"outer"}]})", "recent", {"w"});
        // Four members go: the id spelled "null", the blank id, the bare number and the one
        // without an id. The two equal ids both stay, so reading does not remove duplicates.
        row("dropped members", R"({"hot_tracks":[{"id":"null"},{"id":"  "},7,{"title":"no id"},{"id":"ok"},{"id":"ok"}]})",
            "more", {"ok", "ok"});
        row("hot tracks before more", R"({"hot_tracks":[{"id":"h"}],"more_recommendations":[{"id":"m"}]})", "more", {"h"});
        row("data member", R"({"data":{"based_on_recent":[{"id":"r"}]}})", "basedOnRecent", {"r"});
        // A number is accepted as an id and turned into text, while a number as a title, two rows
        // down, drops the whole member.
        row("numeric id", R"({"recent_recommendations":[{"id":42}]})", "basedOnRecent", {"42"});
        // One bad member costs only itself: b after it is still read, so a single odd track cannot
        // empty a rail.
        row("wrong type drops one member", R"({"for_you":[{"id":"a","title":5},{"id":"b"}]})", "guess", {"b"});
        // A body that is not a map gives empty lists instead of an error; the next row does the
        // same with a text.
        row("body a list", R"([{"id":"a"}])", "guess", {});
        row("body a text", R"("hello")", "daily", {});
    }
    void readsEachFieldUnderItsKeys() {
        QFETCH(QJsonValue, body);
        QFETCH(QString, field);
        QFETCH(QStringList, ids);
        const DiscoveryData data = DiscoveryData::fromJson(body);
        // The last branch takes whatever name is left, so "more" has no test of its own and a
        // misspelled field in a row would be compared with moreRecommendations. The reference
        // points into `data`, which has to outlive it.
        const QList<Track> &list = field == u"guess"           ? data.guessYouLike
                                   : field == u"daily"         ? data.dailyRecommendations
                                   : field == u"recent"        ? data.recentlyAdded
                                   : field == u"basedOnRecent" ? data.recentListeningRecommendations
                                                               : data.moreRecommendations;
        QCOMPARE(idsOf(list), ids);
    }

    // What each rail shows for a library pool and the server's lists.
    void resolvesRailsFromThePool_data() {
        // The pool is given by its size alone, since pool() numbers its tracks; the five list
        // columns are the rails in the order they are checked below.
        QTest::addColumn<int>("poolSize");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QStringList>("madeForYou");
        QTest::addColumn<QStringList>("daily");
        QTest::addColumn<QStringList>("basedOnRecent");
        QTest::addColumn<QStringList>("recentlyAdded");
        QTest::addColumn<QStringList>("moreSongs");
        // With five tracks the rails show where each starts: made for you and daily at the first,
        // based on recent after skipping three (p4, p5), more songs after skipping six, which
        // leaves none. Recently added is not filled from the pool.
        QTest::newRow("five pool tracks, empty reply")
            << 5 << QJsonValue(QJsonObject{}) << numbered("p", 1, 5) << numbered("p", 1, 5)
            << QStringList{"p4", "p5"} << QStringList{} << QStringList{};
        // Here the caps show: 12 for made for you, 30 for daily, 12 for based on recent (p4 to
        // p15) and 16 for more songs (p7 to p22).
        QTest::newRow("large pool: only its first 30 count")
            << 50 << QJsonValue(QJsonObject{}) << numbered("p", 1, 12) << numbered("p", 1, 30)
            << numbered("p", 4, 12) << QStringList{} << numbered("p", 7, 16);
        // A rail the server filled takes nothing from the pool. The 40 and 25 tracks pass whole,
        // though the pool would give made for you just 12, while the 45 daily ones are cut to d1
        // to d30.
        QTest::newRow("server lists win, uncapped except daily")
            << 50
            << QJsonValue(QJsonObject{{"guess_you_like", trackArray(numbered("g", 1, 40))},
                                      {"daily", trackArray(numbered("d", 1, 45))},
                                      {"based_on_recent", trackArray({"r1"})},
                                      {"recently_added", trackArray(numbered("n", 1, 25))},
                                      {"more_tracks", trackArray({"m1"})}})
            << numbered("g", 1, 40) << numbered("d", 1, 30) << QStringList{"r1"} << numbered("n", 1, 25)
            << QStringList{"m1"};
        // Both steps together: the empty first key hides x when the reply is read, and the empty
        // list is then filled with the eight pool tracks. Based on recent gets p4 to p8, more
        // songs p7 and p8.
        QTest::newRow("empty daily list beside a full one takes the pool")
            << 8 << parse(R"({"daily_recommendations":[],"daily":[{"id":"x"}]})") << numbered("p", 1, 8)
            << numbered("p", 1, 8) << numbered("p", 4, 5) << QStringList{} << QStringList{"p7", "p8"};
        // The default value stands for a reply that never came: with the pool empty too, every
        // rail must come out empty.
        QTest::newRow("no pool, no reply") << 0 << QJsonValue() << QStringList{} << QStringList{} << QStringList{}
                                           << QStringList{} << QStringList{};
    }
    // Runs the reply through the same reading step as the page's data, so the rows cover reading
    // and filling as one. QTEST compares with the column of that name in the current row.
    void resolvesRailsFromThePool() {
        QFETCH(int, poolSize);
        QFETCH(QJsonValue, body);
        const DiscoveryRecommendations lists =
            DiscoveryRecommendations::resolve(DiscoveryData::fromJson(body), pool(poolSize));
        QTEST(idsOf(lists.madeForYou), "madeForYou");
        QTEST(idsOf(lists.daily), "daily");
        QTEST(idsOf(lists.basedOnRecent), "basedOnRecent");
        QTEST(idsOf(lists.recentlyAdded), "recentlyAdded");
        QTEST(idsOf(lists.moreSongs), "moreSongs");
    }

    // The text is trimmed before it is judged and encoded: blank input leads to the plain library
    // without a q, and " a b " keeps just its inner space, as %20.
    void searchLocation_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("location");
        QTest::newRow("blank") << "  " << "/tracks";
        QTest::newRow("empty") << "" << "/tracks";
        QTest::newRow("two words") << " a b " << "/tracks?q=a%20b";
        // Without encoding, & would begin another parameter and # would cut off the rest as a
        // fragment; as %26, %3D and %23 they remain part of q.
        QTest::newRow("query characters stay in the value") << "x&y=1#z" << "/tracks?q=x%26y%3D1%23z";
        // One character becomes three escapes because its UTF-8 form has three bytes, E9 9B A8.
        QTest::newRow("non-ASCII") << "雨" << "/tracks?q=%E9%9B%A8";
    }
    void searchLocation() {
        QFETCH(QString, text);
        QTEST(discoverySearchLocation(text), "location");
    }

    // The real client and API class against the local fake, without a page: first a good reply,
    // then the same call failing. `backend` stays linked to the routes, so changing its fields
    // changes the next answer.
    void apiReadsTheReplyAndReportsFailures() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto backend = registerDiscoveryRoutes(server);
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        DiscoveryApi api(std::make_shared<HttpClient>(options));

        // The lists sit under "data" and under a second-choice key, so the reading rules are seen
        // to hold for a reply that came over HTTP too.
        backend->discoveryBody = QJsonObject{{"data", QJsonObject{{"for_you", trackArray({"a", "b"})}}}};
        const DiscoveryData data = awaitTask(api.fetchDiscovery());
        QCOMPARE(idsOf(data.guessYouLike), (QStringList{"a", "b"}));
        QCOMPARE(server.lastRequest().target, QByteArray("/api/v1/discovery"));

        // Only the status changes; the good body from above stays set, so the failure has to come
        // from the status and not from a body that cannot be read.
        backend->discoveryStatus = 503;
        try {
            awaitTask(api.fetchDiscovery());
            // Reached only if the call returned normally. Without this line a swallowed error
            // would let the test pass with no check made.
            QFAIL("no failure");
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(503));
            QCOMPARE(error.message(), QStringLiteral("Fake failure"));
        }
    }

    // One story on one scene, and each stage builds on the last: a good reply, a reply without
    // recent tracks, a failed refresh, a failed fetch from outside, then leaving the page by its
    // links. Moving a stage changes what the page still holds when the next begins.
    void pageShowsRailsAndFallsBackToTheLibrary() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 5);
        auto backend = registerDiscoveryRoutes(scene.server());
        backend->discoveryBody = QJsonObject{
            {"guess_you_like", trackArray({"trk-000001", "trk-000002", "trk-000003"})},
            {"daily_recommendations", trackArray(numbered("d", 1, 45))},
            {"recently_added", trackArray({"trk-000004"})},
        };
        // The middle entry has another shape: flat, with track_id in place of a nested track and
        // its plays as a text. All three must still become rows, which is why the ranking is
        // expected to have three.
        backend->reportBody = QJsonObject{
            {"top_tracks", QJsonArray{QJsonObject{{"track", trackJson("trk-000001")}, {"play_count", 9}},
                                      QJsonObject{{"track_id", "trk-000002"}, {"title", "Second"}, {"plays", "7"}},
                                      QJsonObject{{"track", trackJson("trk-000003")}, {"play_count", 2}}}}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 1300));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-page")), 20000);
        auto *model = scene.find(QStringLiteral("discover-page"))->findChild<DiscoverPageModel *>();
        QVERIFY(model);
        // The ranking comes from the report's reply and not from the discovery one, so it is
        // waited for by its size as well as the page's loading.
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading() && model->ranking().size() == 3, 20000);
        // The pool (the five demo tracks, in the library's order) fills what
        // the server left empty.
        QTRY_COMPARE_WITH_TIMEOUT(model->lists().basedOnRecent.size(), 2, 20000);
        // Held until the end of the test: after the failed outside fetch below, the same pool is
        // what the page must show.
        const auto library = scene.container().read(discoveryLibraryPoolProvider);
        QVERIFY(library->value());
        // Based on recent skips the first three pool tracks, so of the five the fourth and fifth
        // remain.
        QCOMPARE(idsOf(model->lists().basedOnRecent), idsOf(library->value()->mid(3)));
        // The pool is one page of the library, never the whole list (which a
        // large library would send as tens of megabytes).
        {
            // Requests by `ids` are allowed, as they name the tracks they want. Those with
            // limit=30 are counted as the pool's page, and exactly one is expected, so a second
            // fetch of the pool would show up here.
            int pages = 0;
            for (const RecordedRequest &request : scene.server().requestsTo(QStringLiteral("/api/v1/tracks"))) {
                QVERIFY2(request.query.hasQueryItem(QStringLiteral("limit")) || request.query.hasQueryItem(QStringLiteral("ids")),
                         request.target.constData());
                if (request.queryValue(QStringLiteral("limit")) == QLatin1String("30")) ++pages;
            }
            QCOMPARE(pages, 1);
            QCOMPARE(scene.server().requestCount(QStringLiteral("/api/v1/tracks/ids")), 0);
        }
        QCOMPARE(idsOf(model->lists().madeForYou), (QStringList{"trk-000001", "trk-000002", "trk-000003"}));
        // 45 were sent and the daily cap leaves 30. The number shown with a track counts from 1,
        // so the last one, at index 29, reads 30.
        QCOMPARE(model->daily().size(), 30);
        QCOMPARE(model->daily().last().toMap().value("number").toString(), QStringLiteral("30"));
        // The server sent no such list and a pool of five has nothing after its sixth track, so
        // this rail stays empty without being a failure.
        QVERIFY(model->lists().moreSongs.isEmpty());
        QVERIFY(!model->showsFallback());
        const QVariantList ranking = model->ranking();
        // The second row came from the flat entry, so its id proves that track_id was read.
        QCOMPARE(ranking.at(1).toMap().value("id").toString(), QStringLiteral("trk-000002"));
        QVERIFY(ranking.at(2).toMap().value("accent").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-ranking-row-2")), 10000);
        QVERIFY(!scene.findVisible(QStringLiteral("discover-fallback-notice")));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/discover_page.png")));

        // An empty "recently added" list is never said to be an empty library.
        backend->discoveryBody = QJsonObject{
            {"guess_you_like", trackArray({"trk-000001", "trk-000002", "trk-000003"})},
            {"daily_recommendations", trackArray(numbered("d", 1, 45))},
        };
        {
            // The spy is set up before the refresh starts, so a quick answer cannot be missed. The
            // reply now lacks recently_added altogether, which must read like an empty list.
            QSignalSpy refreshed(model, &DiscoverPageModel::refreshFinished);
            model->refresh();
            QTRY_COMPARE_WITH_TIMEOUT(refreshed.count(), 1, 20000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene.findVisible(QStringLiteral("discover-rail-recentlyAdded-empty"))),
                                  QStringLiteral("Nothing has been added to the library lately."), 10000);

        // A failed refresh keeps the last good lists and shows the notice.
        backend->discoveryStatus = 500;
        // A new spy starts at zero again, so a count of 1 means this refresh and not the one
        // before.
        QSignalSpy finished(model, &DiscoverPageModel::refreshFinished);
        model->refresh();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The notice alone does not tell which lists are shown; the next check does: three tracks
        // are the server's earlier answer, the pool would give five.
        QVERIFY(model->showsFallback());
        QCOMPARE(idsOf(model->lists().madeForYou), (QStringList{"trk-000001", "trk-000002", "trk-000003"}));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(scene.findVisible(QStringLiteral("discover-fallback-text"))),
                                  QStringLiteral("Showing picks from your music library while discovery refreshes."),
                                  10000);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/discover_page_fallback.png")));

        // Fetched again from outside (as at a sign-in) and failing: the
        // earlier lists may be another listener's, so the library stands in.
        scene.container().invalidate(discoveryProvider);
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading(), 20000);
        QVERIFY(model->showsFallback());
        // All five fit under the rail's cap of twelve, so the rail equals the whole pool.
        QCOMPARE(idsOf(model->lists().madeForYou), idsOf(*library->value()));

        // "View all" of the ranking replaces the location with the report.
        auto *viewAll = scene.findVisible(QStringLiteral("discover-viewall-ranking"));
        QVERIFY(viewAll);
        // Emits the button's signal directly instead of clicking at a point, so it does not matter
        // whether the button is scrolled into the window.
        QMetaObject::invokeMethod(viewAll, "clicked");
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/report"), 10000);
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-search-field")), 10000);

        // Searching leads to the track library with the query.
        auto *field = scene.findVisible(QStringLiteral("discover-search-field"));
        QVERIFY(field);
        // The text is set and the field's accepted signal emitted, without real keys; typing and
        // pressing Return are covered by the keyboard tests. The outer spaces must be gone from
        // the location.
        QQmlProperty::write(field, "text", QStringLiteral(" a b "));
        QMetaObject::invokeMethod(field, "accepted");
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), QStringLiteral("/tracks?q=a%20b"), 10000);
    }

    // Without the mouse: Tab reaches each rail, the daily list and the
    // ranking in turn, the page scrolling to show the ringed tile; the
    // arrows move the ring along (a rail scrolls to keep it in sight) and
    // Return plays the ringed track as a click does.
    // The discover page the keyboard tests walk, signed in and loaded:
    // twelve tracks made for you, ten daily ones and a ranking of `ranked`
    // tracks.
    static bool openDiscoverForKeys(RouterScene &scene, int ranked) {
        // A helper, not a test, although it stands among the slots: it returns bool and takes
        // arguments. QVERIFY cannot be used in it because that macro returns no value, so failures
        // come back as false and the caller checks them.
        registerDemoLibraryRoutes(scene.server(), 20);
        auto backend = registerDiscoveryRoutes(scene.server());
        QStringList made, daily;
        for (int i = 0; i < 12; ++i) made << DemoLibrary::trackId(i);
        // Daily overlaps made for you in tracks 8 to 11 but starts elsewhere, so the same position
        // in the two lists means a different track and a key that plays from the wrong list is
        // noticed.
        for (int i = 8; i < 18; ++i) daily << DemoLibrary::trackId(i);
        backend->discoveryBody = QJsonObject{{"guess_you_like", trackArray(made)}, {"daily_recommendations", trackArray(daily)}};
        QJsonArray top;
        // Play counts fall by three per place, 9, 6, 3, so the order is clear; more than three
        // ranked tracks would bring them to zero and below. The ranking begins at the second demo
        // track and so differs from made for you at every position.
        for (int i = 0; i < ranked; ++i)
            top.append(QJsonObject{{"track", trackJson(DemoLibrary::trackId(i + 1))}, {"play_count", 9 - 3 * i}});
        backend->reportBody = QJsonObject{{"top_tracks", top}};
        if (!scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")) || !scene.show(1100, 700)) return false;
        scene.router().go(QStringLiteral("/discover"));
        return QTest::qWaitFor(
            [&scene, ranked] {
                // Looked up anew on each poll, since the page may not exist yet at the first ones.
                QQuickItem *page = scene.findVisible(QStringLiteral("discover-page"));
                auto *model = page ? page->findChild<DiscoverPageModel *>() : nullptr;
                // The reply names no based-on-recent tracks, so that rail fills only once the
                // library pool has arrived; waiting for it covers the third source besides the
                // discovery reply and the report.
                return model && !model->loading() && model->ranking().size() == ranked &&
                       !model->lists().basedOnRecent.isEmpty();
            },
            20000);
    }

    void tilesAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("list");  // the page model's list
        QTest::addColumn<QString>("viewName");
        QTest::addColumn<QString>("tileName");
        // How many arrow presses to make, and so the index of the tile that Return plays. It must
        // stay below the list's length: 9 of 12 made for you, 6 of 10 daily, 2 of 3 ranked.
        QTest::addColumn<int>("steps");
        QTest::newRow("made for you") << QStringLiteral("madeForYou") << QStringLiteral("discover-rail-madeForYou-list")
                                      << QStringLiteral("discover-poster-madeForYou-") << 9;
        QTest::newRow("daily") << QStringLiteral("daily") << QStringLiteral("discover-daily-list")
                               << QStringLiteral("discover-daily-tile-") << 6;
        QTest::newRow("ranking") << QStringLiteral("ranking") << QStringLiteral("discover-ranking-list")
                                 << QStringLiteral("discover-ranking-row-") << 2;
        QTest::newRow("based on recent") << QStringLiteral("basedOnRecent") << QStringLiteral("discover-rail-basedOnRecent-list")
                                         << QStringLiteral("discover-poster-basedOnRecent-") << 1;
    }
    void tilesAnswerTheKeyboard() {
        QFETCH(QString, list);
        QFETCH(QString, viewName);
        QFETCH(QString, tileName);
        QFETCH(int, steps);
        RouterScene scene;
        // Bound before the page is opened, so the page and this test work with the same player.
        std::shared_ptr<PlayerController> player = bindScriptedPlayer(scene);
        QVERIFY(openDiscoverForKeys(scene, 3));
        auto *model = scene.find(QStringLiteral("discover-page"))->findChild<DiscoverPageModel *>();
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(tileName + QStringLiteral("0")), 20000);
        scene.settle(300);

        QQuickItem *view = scene.findVisible(viewName);
        QQuickItem *page = scene.findVisible(QStringLiteral("discover-list"));
        QVERIFY(view && page);
        // The view itself holds the focus, not its tiles. The limit of 30 makes a broken Tab order
        // fail at the next check instead of looping for ever.
        for (int i = 0; i < 30 && !view->hasActiveFocus(); ++i) QTest::keyClick(&scene.window(), Qt::Key_Tab);
        QVERIFY(view->hasActiveFocus());
        // The tile is looked up on every call because scrolling can create and remove tiles. A
        // missing tile counts as not ringed, and a ring that exists but is hidden does too.
        const auto ringed = [&](int index) {
            QQuickItem *tile = scene.findVisible(tileName + QString::number(index));
            auto *ring = tile ? tile->findChild<QQuickItem *>(QStringLiteral("focus-ring")) : nullptr;
            return ring && RouterScene::effectivelyVisible(ring);
        };
        // The ringed tile lies inside its view and inside the page's.
        const auto inSight = [&](int index) {
            QQuickItem *tile = scene.findVisible(tileName + QString::number(index));
            // Mapped into the view and the page, the tile's place already includes how far each is
            // scrolled, so 0 to the width or height is what can be seen. Sideways the view
            // decides, up and down the page, each with one pixel of slack. The tile is used
            // unchecked, so ask ringed() first.
            const QRectF inView = tile->mapRectToItem(view, QRectF(0, 0, tile->width(), tile->height()));
            const QRectF inPage = tile->mapRectToItem(page, QRectF(0, 0, tile->width(), tile->height()));
            return inView.left() >= -1 && inView.right() <= view->width() + 1 && inPage.top() >= -1
                   && inPage.bottom() <= page->height() + 1;
        };
        // Reaching the view by Tab is enough to ring its first tile, before any arrow is pressed.
        QTRY_VERIFY(ringed(0));
        QTRY_VERIFY(inSight(0));
        const bool across = list != QLatin1String("ranking");
        // The window's shortcuts leave the arrows that walk the view to it
        // (a rail takes Left and Right only: Up and Down stay the volume's).
        QCOMPARE(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Right), across);
        // The ranking is the one list that runs downwards, so the two answers swap there: Down
        // belongs to it and Right does not.
        QCOMPARE(ShortcutHost::arrowKeyTaken(&scene.window(), Qt::Key_Down), !across);
        // One press per step, and the ring must arrive before the next. Only then is the previous
        // tile checked, so two rings at once or a skipped tile fail at the step where they happen.
        for (int i = 1; i <= steps; ++i) {
            QTest::keyClick(&scene.window(), across ? Qt::Key_Right : Qt::Key_Down);
            QTRY_VERIFY2(ringed(i), qPrintable(QString::number(i)));
            QVERIFY(!ringed(i - 1));
            QTRY_VERIFY2(inSight(i), qPrintable(QString::number(i)));
        }
        // A list view may move its origin as tiles come and go, so the distance scrolled is
        // contentX less originX. Only the row with nine steps goes far enough to demand it.
        if (steps > 6) QVERIFY(view->property("contentX").toReal() - view->property("originX").toReal() > 0);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/discover_keyboard_%1.png").arg(list)));
        QTest::keyClick(&scene.window(), Qt::Key_Return);
        // The row's list name doubles as the name of the model's property. The expected tracks are
        // demo track 9 for made for you, 14 for daily (8 + 6) and 3 for the ranking (1 + 2).
        const QString chosen = QQmlProperty::read(model, list.toLatin1().constData()).toList().at(steps).toMap().value("id").toString();
        // A misspelled list or key would give an empty id; it is caught here rather than as a
        // timeout in the wait for the player.
        QVERIFY(!chosen.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(player->state().currentTrack && player->state().currentTrack->id == chosen, 20000);
        player->dispose();
    }

    // Without the mouse: Tab goes from the search field to its button and
    // on to every section's "View all", each ringed and scrolled into
    // sight; Space or Return on one goes where a click does (the search
    // button with what was typed).
    void buttonsAnswerTheKeyboard_data() {
        QTest::addColumn<QString>("button");
        // Held as an int for the table and turned back into a Qt::Key for the press; the same
        // value is put to the shortcut host first.
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("location");
        QTest::newRow("search, Return") << QStringLiteral("discover-search-open") << int(Qt::Key_Return)
                                        << QStringLiteral("/tracks?q=neon");
        QTest::newRow("ranking, Space") << QStringLiteral("discover-viewall-ranking") << int(Qt::Key_Space)
                                        << QStringLiteral("/report");
        QTest::newRow("more songs, Return") << QStringLiteral("discover-viewall-moreSongs") << int(Qt::Key_Return)
                                            << QStringLiteral("/tracks");
    }
    // Walks the page by Tab from wherever the focus starts to the row's button, noting each button
    // passed, then presses the key there. One ranked track is enough, as only the section's button
    // matters.
    void buttonsAnswerTheKeyboard() {
        QFETCH(QString, button);
        QFETCH(int, key);
        QFETCH(QString, location);
        RouterScene scene;
        QVERIFY(openDiscoverForKeys(scene, 1));
        scene.settle(300);
        QQuickItem *page = scene.findVisible(QStringLiteral("discover-list"));
        QQuickItem *field = scene.findVisible(QStringLiteral("discover-search-field"));
        QVERIFY(page && field);
        const auto inSight = [&](QQuickItem *item) {
            const QRectF box = item->mapRectToItem(page, QRectF(0, 0, item->width(), item->height()));
            return box.top() >= -1 && box.bottom() <= page->height() + 1;
        };

        // Every button on the way is ringed and in sight while it has the keys.
        const QStringList expected{QStringLiteral("discover-search-open"),     QStringLiteral("discover-viewall-madeForYou"),
                                   QStringLiteral("discover-viewall-recentlyAdded"), QStringLiteral("discover-viewall-ranking"),
                                   QStringLiteral("discover-viewall-basedOnRecent"), QStringLiteral("discover-viewall-moreSongs")};
        // Fills in the order of the Tab walk, so comparing it with the start of `expected` shows a
        // button that was skipped, swapped or visited twice.
        QStringList reached;
        QQuickItem *target = scene.findVisible(button);
        QVERIFY(target);
        for (int i = 0; i < 60 && !target->hasActiveFocus(); ++i) {
            QTest::keyClick(&scene.window(), Qt::Key_Tab);
            QQuickItem *focused = scene.window().activeFocusItem();
            // Typed with real keys as the focus passes the field, and not again once the text is
            // there, so a second pass would not make it neonneon. It is done in every row, but
            // only the search button's location shows it.
            if (focused == field && !field->property("text").toString().contains(QLatin1String("neon")))
                for (const char letter : {'n', 'e', 'o', 'n'}) QTest::keyClick(&scene.window(), letter);
            // Tab also stops at the field and at the tile views; those are passed over here.
            if (!focused || !expected.contains(focused->objectName())) continue;
            reached << focused->objectName();
            // visualFocus is true only for focus that came by the keyboard, so this checks the
            // ring's condition and not just that the button has the focus.
            QVERIFY2(focused->property("visualFocus").toBool(), qPrintable(focused->objectName()));
            QTRY_VERIFY2(inSight(focused), qPrintable(focused->objectName()));
        }
        QVERIFY(target->hasActiveFocus());
        // Up to and including the target: for the ranking button, at index 3, the first four
        // names.
        QCOMPARE(reached, expected.mid(0, expected.indexOf(button) + 1));
        // Asked while the button still has the focus, before the press leads away from the page.
        QVERIFY(ShortcutHost::activationKeyTaken(&scene.window(), key));
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/discover_keyboard_%1.png").arg(button)));
        QTest::keyClick(&scene.window(), Qt::Key(key));
        QTRY_COMPARE_WITH_TIMEOUT(scene.router().location(), location, 10000);
    }

    // A start on a large library: the landing page with every rail left to
    // the pool, then the tracks page. Neither asks for the whole track list
    // (tens of megabytes at 100,000 tracks); the pool is one page.
    // A poster of a rail fills the rail's height: the artwork takes all of
    // it above the title and the artist, which end at the rail's foot, so
    // no empty band is left under the rail before the next section.
    void postersFillTheirRail() {
        // The checks follow the poster from top to bottom: artwork at its top edge, title below
        // it, artist below that, and the artist's end close to the rail's.
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 5);
        auto backend = registerDiscoveryRoutes(scene.server());
        backend->discoveryBody = QJsonObject{{"guess_you_like", trackArray({"trk-000001", "trk-000002"})}};
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-poster-madeForYou-0")), 20000);
        scene.settle();
        QQuickItem *rail = scene.findVisible(QStringLiteral("discover-rail-madeForYou"));
        QQuickItem *poster = scene.findVisible(QStringLiteral("discover-poster-madeForYou-0"));
        QVERIFY(rail && poster);
        QQuickItem *title = poster->findChild<QQuickItem *>(QStringLiteral("discover-poster-title"));
        QQuickItem *artist = poster->findChild<QQuickItem *>(QStringLiteral("discover-poster-artist"));
        // The tracks of this reply carry no artwork, so the placeholder is the item that takes up
        // the artwork's area.
        QQuickItem *art = poster->findChild<QQuickItem *>(QStringLiteral("library-artwork-placeholder"));
        QVERIFY(title && artist && art);
        // The items have different parents, so their own coordinates cannot be compared; in the
        // scene's they can.
        const auto box = [](QQuickItem *item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
        QVERIFY2(box(rail).bottom() - box(artist).bottom() <= 6,
                 qPrintable(QStringLiteral("the artist ends at %1, the rail at %2").arg(box(artist).bottom()).arg(box(rail).bottom())));
        QCOMPARE(box(art).top(), box(poster).top());
        // The gap between artwork and title is 8 pixels, give or take one for rounding: artwork
        // ending at 300 allows a title from 307 to 309.
        QVERIFY(qAbs(box(title).top() - box(art).bottom() - 8) <= 1);
        QVERIFY(box(artist).top() >= box(title).bottom());
        // Written as a double because QCOMPARE wants the same type on both sides. A fixed width
        // catches artwork that fills the height but changes its shape.
        QCOMPARE(box(art).width(), 138.0);
        QVERIFY(scene.grab().save(artifactsDir() + QStringLiteral("/discover_posters.png")));
    }

    // 600 tracks are far more than one pool page, so a request for everything differs clearly from
    // a page. The discovery reply is left as the fake has it, and the made-for-you rail must still
    // fill.
    void aStartAsksForNoWholeList() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 600);
        registerDiscoveryRoutes(scene.server());
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(1100, 900));
        // No location is set first: signing in alone must land on the discovery page.
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-page")), 20000);
        auto *model = scene.find(QStringLiteral("discover-page"))->findChild<DiscoverPageModel *>();
        QVERIFY(model);
        QTRY_VERIFY_WITH_TIMEOUT(!model->loading() && !model->lists().madeForYou.isEmpty(), 20000);
        QVERIFY(model->lists().madeForYou.size() <= kDiscoveryPoolSize);

        scene.router().go(QStringLiteral("/tracks"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("all-tracks-view")), 20000);
        // Gives late requests time to reach the server; counted at once, a whole-list request sent
        // after the first rows would be missed.
        scene.settle(1000);
        QStringList wholeListAsks;
        int pages = 0;
        // Sorts every request to the list in three: with a limit it is a page, with ids it asks
        // for named tracks, and with neither it would return the whole list and its target is kept
        // for the comparison.
        for (const RecordedRequest &request : scene.server().requestsTo(QStringLiteral("/api/v1/tracks"))) {
            if (request.query.hasQueryItem(QStringLiteral("limit"))) ++pages;
            else if (!request.query.hasQueryItem(QStringLiteral("ids"))) wholeListAsks << QString::fromUtf8(request.target);
        }
        QCOMPARE(wholeListAsks, QStringList());
        QVERIFY(pages >= 2);  // the pool and the tracks page's first rows
        // Checked in the container as well as at the server: after both pages this provider has
        // still not been created.
        QVERIFY(!scene.container().exists(tracksProvider));
    }

    // Unlike the failed refresh above there is no earlier good reply to keep, so the pool has to
    // fill the rails from the start. The report fails too, and that must empty only the ranking.
    void failedFirstRequestShowsThePool() {
        RouterScene scene;
        registerDemoLibraryRoutes(scene.server(), 5);
        auto backend = registerDiscoveryRoutes(scene.server());
        backend->discoveryStatus = 502;
        backend->reportStatus = 500;
        QVERIFY(scene.signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        QVERIFY(scene.show(960, 900));
        scene.router().go(QStringLiteral("/discover"));
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-page")), 20000);
        auto *model = scene.find(QStringLiteral("discover-page"))->findChild<DiscoverPageModel *>();
        QVERIFY(model);
        // Both are waited for together, because the failure and the pool come from separate
        // requests and either may be first.
        QTRY_VERIFY_WITH_TIMEOUT(model->showsFallback() && model->lists().madeForYou.size() == 5, 20000);
        QCOMPARE(model->lists().daily.size(), 5);
        QVERIFY(model->ranking().isEmpty());
        // The pool has no play counts to rank by, so the ranking shows its empty state and borrows
        // no tracks.
        QTRY_VERIFY_WITH_TIMEOUT(scene.findVisible(QStringLiteral("discover-ranking-empty")), 10000);
    }
};

// The class is declared in this .cpp with Q_OBJECT, so the generated moc code has to be included
// after it, as the next line does.
MORAVINE_TEST_MAIN(DiscoveryTest)
#include "tst_discovery.moc"
