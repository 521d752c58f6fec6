// The paged all-tracks window against the fake server's demo library: first
// page, paging forward and back with de-duplication, initial jumps, the page
// cache and its eviction, overtaken results, local previews of a new query,
// the unpaged fallback of an old server and failures.

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "library/application/paginated_tracks_controller.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::DemoLibrary;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

const QString kTracks = QStringLiteral("/api/v1/tracks");

// Comparing ids checks both the content and the order of a window, and a failure prints a short
// list.
QStringList idsOf(const QList<Track> &tracks) {
    QStringList ids;
    for (const Track &t : tracks) ids << t.id;
    return ids;
}

// A jump target without an anchor track: the page at `offset` is taken as it is.
TrackInitialCount at(int offset) { return TrackInitialCount{QStringLiteral("?"), 1, offset, std::nullopt}; }

}  // namespace

// Each case gets its own server, library and client from init(). Expected windows are computed
// from the same library object that answers the requests, and request counts tell whether a page
// came from the cache or the network.
class TstPaginatedTracksController : public QObject {
    Q_OBJECT

    FakeMoravineServer *_server = nullptr;
    // Shared, because route handlers installed by a case keep their own reference and answer from
    // the same library.
    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<TracksApi> _api;

    // The demo library's ids for a query, sorted as the server sorts them.
    QStringList expectedIds(int from, int count, const QString &query = {}, const QString &sort = "title",
                            const QString &order = "asc") const {
        const QList<int> selected = _library->select(QString(), query, sort, order);
        QStringList ids;
        // Stops at the end of the selection, so asking for 100 ids when fewer tracks match gives
        // the shorter list that the server's page would also hold.
        for (int i = from; i < from + count && i < selected.size(); ++i) ids << DemoLibrary::trackId(selected[i]);
        return ids;
    }

    // Returns after the first page has settled, so a case starts with one page request already
    // counted. A route replaced before this call affects the first page; one replaced afterwards
    // affects just the later requests.
    std::unique_ptr<PaginatedTracksController> builtController() {
        auto controller = std::make_unique<PaginatedTracksController>(_api, QStringLiteral("all"));
        controller->build();
        awaitTask(controller->settled());
        return controller;
    }

    int pageRequests() const { return _server->requestCount(kTracks); }

private slots:
    void init() {
        _server = new FakeMoravineServer(this);
        QVERIFY(_server->listen());
        // 450 tracks make four full pages of 100 and a last one of 50.
        _library = test::registerDemoLibraryRoutes(*_server, 450);
        HttpClientOptions options;
        // Read after listen(), when the server has an address to connect to.
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<TracksApi>(std::make_shared<HttpClient>(options));
    }

    void cleanup() {
        // The client goes before the server it talks to.
        _api.reset();
        // The test object is the server's parent and would keep it until the whole run ends.
        // Deleting it here ends it with the case, and a deleted QObject leaves its parent's list,
        // so it is not deleted twice.
        delete _server;
        _server = nullptr;
    }

    void firstPageWithDefaults() {
        // Built by hand and not through builtController(), because the loading status has to be
        // seen before the first page arrives.
        auto controller = std::make_unique<PaginatedTracksController>(_api, QStringLiteral("all"));
        controller->build();
        QCOMPARE(controller->status(), PaginatedTracksController::Status::loading);
        awaitTask(controller->settled());
        QCOMPARE(controller->status(), PaginatedTracksController::Status::data);
        const PaginatedTracksState &state = *controller->value();
        QCOMPARE(idsOf(state.tracks), expectedIds(0, 100));
        QCOMPARE(state.total, 450);
        QCOMPARE(state.offset, 0);
        QCOMPARE(state.sort, QStringLiteral("title"));
        QCOMPARE(state.order, QStringLiteral("asc"));
        QCOMPARE(state.libraryId, QStringLiteral("all"));
        QVERIFY(!state.isFallback && !state.isLoadingMore && state.hasMore() && !state.hasPrevious());
        // Comparing the whole query string also shows what is left out: no library_id for "all"
        // and no query parameter for an empty search.
        QCOMPARE(_server->lastRequest(kTracks).query.toString(),
                 QStringLiteral("limit=100&offset=0&sort=title&order=asc"));
    }

    void libraryIsSentWhenOneIsSelected() {
        PaginatedTracksController controller(_api, QStringLiteral("2"));
        controller.build();
        awaitTask(controller.settled());
        QCOMPARE(controller.value()->libraryId, QStringLiteral("2"));
        // Library 2 holds 90 of the 450 tracks, so the total shows that the server did filter.
        QCOMPARE(controller.value()->total, 90);
        QCOMPARE(_server->lastRequest(kTracks).queryValue("library_id"), QStringLiteral("2"));
    }

    void loadMoreAppendsUntilTheEnd() {
        auto controller = builtController();
        // The first page is there already. Four more add 100 + 100 + 100 + 50 and bring the window
        // to 450.
        for (int page = 1; page <= 4; ++page) awaitTask(controller->loadMore());
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(0, 450));
        QVERIFY(!controller->value()->hasMore());
        const int requests = pageRequests();
        awaitTask(controller->loadMore());  // offset + length == total: nothing
        QCOMPARE(pageRequests(), requests);
        QCOMPARE(controller->value()->tracks.size(), 450);
    }

    void skippedTracksWithoutIdStillReachTheEnd() {
        // 250 entries, every tenth without an id: the window skips those,
        // while total and offsets count them.
        _server->route("GET", kTracks, [](const RecordedRequest &request) {
            const int offset = request.queryValue("offset").toInt();
            const int limit = request.queryValue("limit").toInt();
            QJsonArray page;
            // The page at offset 200 ends at 250 and so holds 50 entries.
            for (int i = offset; i < std::min(250, offset + limit); ++i) {
                QJsonObject entry{{"title", QStringLiteral("Track %1").arg(i)}};
                // Numbers 0, 10, 20 and so on get no id, which makes 10 unusable entries in a full
                // page of 100.
                if (i % 10 != 0) entry.insert("id", QStringLiteral("t%1").arg(i));
                page.append(entry);
            }
            return HttpResponse::json(QJsonObject{{"tracks", page}, {"total", 250}});
        });
        auto controller = builtController();
        QCOMPARE(controller->value()->tracks.size(), 90);
        // The next offset counts the entries the server sent, not the 90 kept. Starting from 90
        // would ask for ten entries a second time.
        QCOMPARE(controller->value()->nextOffset, 100);
        for (int i = 0; i < 2; ++i) awaitTask(controller->loadMore());
        // 90 + 90 + 45 tracks. The window stays 25 short of the total, so the end can't be found
        // by comparing its length with 250.
        QCOMPARE(controller->value()->tracks.size(), 225);
        QVERIFY(!controller->value()->hasMore());
        QCOMPARE(_server->lastRequest(kTracks).queryValue("offset"), QStringLiteral("200"));
        const int requests = pageRequests();
        awaitTask(controller->loadMore());
        QCOMPARE(pageRequests(), requests);
    }

    void emptyPageEndsTheList() {
        // A server whose total promises more than its pages hold.
        _server->route("GET", kTracks, [](const RecordedRequest &request) {
            QJsonArray page;
            // Every offset but 0 gets an empty page, while the total keeps saying 500.
            if (request.queryValue("offset").toInt() == 0)
                for (int i = 0; i < 100; ++i) page.append(QJsonObject{{"id", QStringLiteral("t%1").arg(i)}});
            return HttpResponse::json(QJsonObject{{"tracks", page}, {"total", 500}});
        });
        auto controller = builtController();
        awaitTask(controller->loadMore());
        QCOMPARE(controller->value()->tracks.size(), 100);
        // The empty page settles it, although 100 is below the total. Otherwise a list view would
        // go on asking for the same page.
        QVERIFY(!controller->value()->hasMore());
    }

    void loadPreviousFromOffset150() {
        auto controller = builtController();
        // The jump returns the id of the track now shown first, so a caller knows where to scroll.
        QCOMPARE(awaitTask(controller->loadAtInitialAnchor(at(150))), std::optional<QString>(expectedIds(150, 1).first()));
        QCOMPARE(controller->value()->offset, 150);
        QVERIFY(awaitTask(controller->loadPrevious()));
        // 150 - 100 = 50. The page from 50 to 149 joins the one from 150 to 249, giving 200 tracks
        // without a gap.
        QCOMPARE(controller->value()->offset, 50);
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(50, 200));
        QVERIFY(!controller->value()->isLoadingMore);
    }

    // From offset 30 the previous page starts at 0 and overlaps the window:
    // tracks 30 to 99 are listed once.
    void loadPreviousFromOffset30MergesTheOverlap() {
        auto controller = builtController();
        awaitTask(controller->loadAtInitialAnchor(at(30)));
        QVERIFY(awaitTask(controller->loadPrevious()));
        // 30 - 100 would be negative, so the page starts at 0. Its tracks 0 to 99 and the window's
        // 30 to 129 merge into 130.
        QCOMPARE(controller->value()->offset, 0);
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(0, 130));
        QVERIFY(!awaitTask(controller->loadPrevious()));  // already at the start
    }

    // The same page twice among the last 24 distinct pages costs one request;
    // the 25th distinct page evicts the least recently used one.
    void pageCacheKeepsTheLast24Pages() {
        // Replaces the routes with a larger library, so that offset 2400 is still a full page. The
        // member has to be replaced as well, because expectedIds() reads from it.
        _library = test::registerDemoLibraryRoutes(*_server, 2600);
        auto controller = builtController();  // page 0
        QCOMPARE(pageRequests(), 1);
        // Offsets 100 to 2300 are 23 pages. With page 0 from the first load the cache is exactly
        // full at 24.
        for (int page = 1; page < 24; ++page) awaitTask(controller->loadAtInitialAnchor(at(page * 100)));
        QCOMPARE(pageRequests(), 24);
        QCOMPARE(controller->cachedPageCount(), 24);

        awaitTask(controller->loadAtInitialAnchor(at(0)));  // a hit; page 0 is now the most recent
        QCOMPARE(pageRequests(), 24);
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(0, 100, {}, "title", "asc"));

        awaitTask(controller->loadAtInitialAnchor(at(2400)));  // the 25th distinct page evicts page 100
        QCOMPARE(pageRequests(), 25);
        QCOMPARE(controller->cachedPageCount(), 24);
        // Still a hit, thanks to the jump to 0 before the eviction. Without that use, page 0 would
        // have been the oldest and the one to go.
        awaitTask(controller->loadAtInitialAnchor(at(0)));
        QCOMPARE(pageRequests(), 25);
        // The evicted page has to be fetched again, which raises the count to 26.
        awaitTask(controller->loadAtInitialAnchor(at(100)));
        QCOMPARE(pageRequests(), 26);
        QCOMPARE(_server->lastRequest(kTracks).queryValue("offset"), QStringLiteral("100"));
    }

    // A page whose result comes after a newer operation has started is
    // dropped: only the second query's page is shown.
    void overtakenResultIsDropped() {
        std::shared_ptr<DemoLibrary> library = _library;
        _server->route("GET", kTracks, [library](const RecordedRequest &request) {
            HttpResponse response = library->answerTracks(request);
            // The delay makes the first query's answer arrive after the second's, the reverse of
            // the order in which they were asked.
            if (request.queryValue("query") == QLatin1StringView("rivers")) response.withDelay(300);
            return response;
        });
        auto controller = builtController();
        // Both updates are started before either is awaited, so the second overtakes the first
        // while its request is still on the way.
        QCoro::Task<void> slow = controller->updateQuery("asc", "rivers", "title");
        QCoro::Task<void> fast = controller->updateQuery("desc", "lights", "artist");
        awaitTask(std::move(fast));
        QCOMPARE(controller->value()->query, QStringLiteral("lights"));
        awaitTask(std::move(slow));  // its page arrives now and must change nothing
        const PaginatedTracksState &state = *controller->value();
        QCOMPARE(state.query, QStringLiteral("lights"));
        QCOMPARE(state.sort, QStringLiteral("artist"));
        QCOMPARE(idsOf(state.tracks), expectedIds(0, 100, "lights", "artist", "desc"));
        // The first load, "rivers" and "lights". The overtaken request was really sent and
        // answered, so its page was discarded on arrival.
        QCOMPARE(_server->requestsTo(kTracks).size(), 3);
    }

    void sameQueryDoesNothing() {
        auto controller = builtController();
        // The arguments are order, query and sort, here equal to the defaults of the first load.
        awaitTask(controller->updateQuery("asc", "", "title"));
        QCOMPARE(pageRequests(), 1);
    }

    // The local preview filters and orders the current tracks at once; sort
    // "created" previews by title until the server's page arrives.
    void newQueryShowsALocalPreviewFirst() {
        std::shared_ptr<DemoLibrary> library = _library;
        _server->route("GET", kTracks, [library](const RecordedRequest &request) {
            // Only requests with a search are delayed, so the first page comes at once and the
            // preview can be observed before the server's answer.
            return library->answerTracks(request).withDelay(request.query.hasQueryItem("query") ? 200 : 0);
        });
        auto controller = builtController();
        const QList<Track> before = controller->value()->tracks;
        QCoro::Task<void> update = controller->updateQuery("desc", "  AMBER ", "created");
        // A copy, because the controller's value is replaced when the server's page arrives.
        const PaginatedTracksState preview = *controller->value();
        // The query is kept as typed, while the matching below ignores its outer spaces and its
        // case.
        QCOMPARE(preview.query, QStringLiteral("  AMBER "));
        QCOMPARE(preview.sort, QStringLiteral("created"));
        // The preview knows just the loaded tracks, so the total stays at the old value until the
        // server reports a new one.
        QCOMPARE(preview.total, 450);
        QVERIFY(!preview.tracks.isEmpty());
        QStringList titles;
        for (const Track &t : preview.tracks) {
            QVERIFY(t.title.contains("amber", Qt::CaseInsensitive) || t.artist->contains("amber", Qt::CaseInsensitive) ||
                    t.album->contains("amber", Qt::CaseInsensitive));
            titles << t.title.toLower();
        }
        QStringList descending = titles;
        // Titles are compared in lower case, and the requested order "desc" applies to the preview
        // too.
        std::sort(descending.begin(), descending.end(), std::greater<>());
        QCOMPARE(titles, descending);

        // Paging waits for the new query's first page.
        awaitTask(controller->loadMore());
        awaitTask(std::move(update));
        // Exactly the first page of the new query: the loadMore() called in between has added
        // nothing to it.
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(0, 100, "  AMBER ", "created", "desc"));
        QCOMPARE(controller->value()->offset, 0);
    }

    void refreshDropsTheSearch() {
        auto controller = builtController();
        awaitTask(controller->updateQuery("desc", "rivers", "artist"));
        const int requests = pageRequests();
        awaitTask(controller->refresh());
        // The default page was cached by the first load, so without emptying the cache this
        // refresh would have cost no request at all.
        QCOMPARE(pageRequests(), requests + 1);  // the cache was emptied
        const PaginatedTracksState &state = *controller->value();
        QCOMPARE(state.query, QString());
        QCOMPARE(state.sort, QStringLiteral("title"));
        QCOMPARE(state.order, QStringLiteral("asc"));
        QCOMPARE(idsOf(state.tracks), expectedIds(0, 100));
    }

    // The anchor still heads its page: that page is used (from the cache)
    // without asking for the initials.
    void jumpToAnUnmovedAnchor() {
        auto controller = builtController();
        // Brings the page at offset 100 into the cache, where the jump finds it.
        awaitTask(controller->loadMore());
        const QString anchor = expectedIds(100, 1).first();
        // Counted over all routes, so a request for the initials would show up as well.
        const int requests = _server->requestCount();
        const std::optional<QString> shown =
            awaitTask(controller->loadAtInitialAnchor(TrackInitialCount{"H", 40, 100, anchor}));
        QCOMPARE(shown, std::optional<QString>(anchor));
        QCOMPARE(_server->requestCount(), requests);
        QCOMPARE(controller->value()->offset, 100);
        // A jump replaces the window: 100 tracks from offset 100, not the 200 that were loaded
        // before.
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(100, 100));
    }

    // The anchor moved: the initials tell where the letter starts now.
    void jumpToAMovedAnchor() {
        auto controller = builtController();
        const QList<int> selected = _library->select(QString(), QString(), "title", "asc");
        // Finds the first title filed under D in the server's order, the place the jump has to end
        // up at.
        int firstD = -1;
        for (int i = 0; i < selected.size() && firstD < 0; ++i)
            if (DemoLibrary::initialOf(_library->sortValue(selected[i], "title")) == QLatin1StringView("D")) firstD = i;
        // Excludes -1 for not found and also 0, where the result would look the same as the first
        // page that is already shown.
        QVERIFY(firstD > 0);
        // The target is stale on purpose: its offset is 7 too far and its anchor id does not head
        // the page there, so the jump must ask where D starts now.
        const std::optional<QString> shown = awaitTask(
            controller->loadAtInitialAnchor(TrackInitialCount{"D", 5, firstD + 7, QStringLiteral("trk-moved")}));
        QCOMPARE(shown, std::optional<QString>(DemoLibrary::trackId(selected[firstD])));
        QCOMPARE(controller->value()->offset, firstD);
        QCOMPARE(_server->requestCount("/api/v1/tracks/initials"), 1);
    }

    void jumpToAVanishedInitial() {
        auto controller = builtController();
        // Copied before the jump, to compare the window afterwards.
        const PaginatedTracksState before = *controller->value();
        const std::optional<QString> shown =
            awaitTask(controller->loadAtInitialAnchor(TrackInitialCount{"Ж", 3, 200, QStringLiteral("trk-gone")}));
        // No track has this initial, so there is nowhere to jump to. The result is empty, the old
        // window stays and the loading mark is taken back.
        QCOMPARE(shown, std::nullopt);
        QCOMPARE(controller->value()->offset, before.offset);
        QCOMPARE(idsOf(controller->value()->tracks), idsOf(before.tracks));
        QVERIFY(!controller->value()->isLoadingMore);
    }

    // An old server without paging: the whole library, and no further paging.
    void fallbackWindowIsFinal() {
        std::shared_ptr<DemoLibrary> library = _library;
        _server->route("GET", kTracks, [library](const RecordedRequest &request) {
            // The limit parameter tells the two kinds of request apart: a paged one gets a 404,
            // the same request without it the whole library.
            if (request.query.hasQueryItem("limit")) return HttpResponse::error(404, "Not found");
            return library->answerTracks(request);
        });
        auto controller = builtController();
        QVERIFY(controller->value()->isFallback);
        QCOMPARE(controller->value()->tracks.size(), 450);
        QVERIFY(!controller->value()->hasMore());
        const int requests = pageRequests();
        awaitTask(controller->loadMore());
        QVERIFY(!awaitTask(controller->loadPrevious()));
        // Even a jump asks the server for nothing, since the window already holds the whole
        // library.
        QCOMPARE(awaitTask(controller->loadAtInitialAnchor(at(100))), std::nullopt);
        QCOMPARE(pageRequests(), requests);
        // Fallback results are never cached.
        awaitTask(controller->updateQuery("asc", "x", "title"));
        awaitTask(controller->updateQuery("asc", "", "title"));
        // Each query costs two requests, the refused paged one and the unpaged one. The second
        // query is the same as the first load's, so a cached result would have made the difference
        // smaller than 4.
        QCOMPARE(pageRequests(), requests + 4);
    }

    // A 400 is the caller's own fault: it becomes the error state, and no
    // unfiltered library is shown in its place.
    void badRequestBecomesTheErrorState() {
        _server->route("GET", kTracks, HttpResponse::error(400, "limit out of range"));
        auto controller = builtController();
        QCOMPARE(controller->status(), PaginatedTracksController::Status::error);
        QVERIFY(!controller->value());
        try {
            // The error is stored as an exception pointer, and rethrowing is the way to get at its
            // type. Another type would escape the handler and fail the case.
            std::rethrow_exception(controller->error());
        } catch (const ApiError &error) {
            QCOMPARE(error.statusCode(), std::optional<int>(400));
        }
        // One request means that no unpaged attempt followed, unlike after the 404 of an old
        // server.
        QCOMPARE(pageRequests(), 1);
        QVERIFY(DiagLog::exportText().contains("action=page_fetch_failed"));
    }

    void failedPageKeepsTheWindow() {
        auto controller = builtController();
        // Replaced after the first page has loaded, so the failure hits the paging request and
        // there is a window to keep.
        _server->route("GET", kTracks, HttpResponse::error(500, "down"));
        // The failure stays inside the controller: the task ends normally, the tracks remain, and
        // the loading mark is cleared so that paging can be tried again.
        awaitTask(controller->loadMore());
        QCOMPARE(idsOf(controller->value()->tracks), expectedIds(0, 100));
        QVERIFY(!controller->value()->isLoadingMore);
        QVERIFY(DiagLog::exportText().contains("action=fallback_after_error"));
    }

    void failedSearchKeepsThePreview() {
        auto controller = builtController();
        _server->route("GET", kTracks, HttpResponse::error(500, "down"));
        awaitTask(controller->updateQuery("asc", "amber", "title"));
        // A failure with tracks on display leaves the status at data. In the 400 case nothing had
        // been loaded yet, and the error became the status.
        QCOMPARE(controller->status(), PaginatedTracksController::Status::data);
        QCOMPARE(controller->value()->query, QStringLiteral("amber"));
        // The preview is drawn from the first 100 tracks, so this relies on one of them matching
        // "amber".
        QVERIFY(!controller->value()->tracks.isEmpty());
    }
};

MORAVINE_TEST_CORE_MAIN(TstPaginatedTracksController)
#include "tst_paginated_tracks_controller.moc"
