// The music-video API and the video management API against the fake
// server: the request of every operation (parameters in order, bodies with
// their keys in order, ids as one path segment), answers of odd shapes,
// failures as ApiError with their status (403 kept), the subtitle text that
// never fails, and the list providers shared by equal queries.

#include "features/music_videos/application/music_video_providers.h"
#include "features/music_videos/data/music_videos_api.h"

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/demo_library.h"
#include "support/fake_video_routes.h"

#include <QJsonArray>
#include <QtTest>

// Declared before its first use (the data table below): declared after one,
// the optimised build refuses the specialisation.
Q_DECLARE_METATYPE(moravine::MusicVideoListRequest)

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

// Runs the task to its end and hands back the ApiError it threw, by value so that it outlives the
// catch block. An exception of another type passes straight through, and a task that completes
// normally ends in the runtime_error below, so a call that unexpectedly succeeds cannot slip by.
// The result type T is free because the result itself is dropped.
template <typename T>
ApiError apiErrorOf(QCoro::Task<T> task) {
    try {
        // The task has to be moved, since a QCoro task cannot be copied.
        awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error;
    }
    throw std::runtime_error("no ApiError");
}

}  // namespace

// QtTest calls init and cleanup around each test function and each data row, so routes replaced or
// backend records edited in one test are gone in the next. The tests therefore do not depend on
// their order.
class MusicVideosApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // The state behind the registered routes. Tests edit it after registration, and the next
    // request is answered from the edited records.
    std::shared_ptr<test::FakeVideoBackend> _backend;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<HttpMusicVideosApi> _api;
    std::shared_ptr<HttpMvAdminApi> _admin;

    // Builds a client with nothing but the base URL set, so the server must already be listening.
    // The provider test calls it again for a second client on the same server.
    std::shared_ptr<HttpClient> plainClient() const {
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        return std::make_shared<HttpClient>(options);
    }

private slots:
    // The order matters: the server listens before its URL is read, and the client exists before
    // the two APIs that share it. If listening fails, QVERIFY leaves init and QtTest skips the
    // test function.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = test::registerVideoRoutes(*_server);
        _client = plainClient();
        _api = std::make_shared<HttpMusicVideosApi>(_client);
        _admin = std::make_shared<HttpMvAdminApi>(_client);
    }
    // Tears down in reverse: the APIs drop their hold on the client, then the client goes, and
    // last the server it talks to.
    void cleanup() {
        _api.reset();
        _admin.reset();
        _client.reset();
        _server.reset();
    }

    // Each row pairs a request with the exact target it must produce and the number of videos the
    // fake backend then returns. Comparing the whole target pins parameter order, escaping and the
    // absence of unset parameters in one check.
    void listParameters_data() {
        QTest::addColumn<MusicVideoListRequest>("request");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<int>("count");

        // Padding is trimmed, so "  neon " becomes q=neon, and an artist of blanks only counts as
        // not given and is left out. The offset is sent even though it is 0.
        MusicVideoListRequest rock;
        rock.search = QStringLiteral("  neon ");
        rock.limit = 30;
        rock.ktvOnly = true;
        rock.artist = QStringLiteral("   ");
        QTest::newRow("search and ktv") << rock << QByteArray("/api/v1/mv/list?q=neon&ktv_only=true&limit=30&offset=0") << 1;

        // With all filters set, the library id and sort are trimmed too, while spaces inside a
        // value stay and become %20. The limit is untouched here and goes out as its default of
        // 200.
        MusicVideoListRequest all;
        all.libraryId = QStringLiteral(" 3 ");
        all.artist = QStringLiteral("Aster Vale");
        all.album = QStringLiteral("Night Drive");
        all.search = QStringLiteral("rain");
        all.ktvOnly = true;
        all.unlinkedOnly = true;
        all.sort = QStringLiteral(" added_desc ");
        QTest::newRow("every parameter")
            << all
            << QByteArray("/api/v1/mv/list?library_id=3&artist=Aster%20Vale&album=Night%20Drive&q=rain&ktv_only=true"
                          "&unlinked_only=true&sort=added_desc&limit=200&offset=0")
            << 0;

        MusicVideoListRequest unlinked;
        unlinked.unlinkedOnly = true;
        QTest::newRow("unlinked") << unlinked << QByteArray("/api/v1/mv/list?unlinked_only=true&limit=200&offset=0") << 1;
    }
    // QTEST compares with the column of the same name in the current row and needs the same type
    // on both sides, hence the cast of the size to int.
    void listParameters() {
        QFETCH(MusicVideoListRequest, request);
        const MusicVideoListPage page = awaitTask(_api->list(request));
        QTEST(_server->lastRequest().target, "target");
        QTEST(int(page.items.size()), "count");
    }

    // Each route call replaces the answer of the one before. A missing items key is tolerated as
    // an empty list, whereas an items value of the wrong type is an error.
    void oddListAnswers() {
        _server->route("GET", "/api/v1/mv/list", HttpResponse::json(QJsonObject{{"total", 0}}));
        QVERIFY(awaitTask(_api->list({})).items.isEmpty());
        // A bare array is not the expected object, so it reads as an empty page although it holds
        // an entry.
        _server->route("GET", "/api/v1/mv/list", HttpResponse::json(QJsonArray{QJsonObject{{"id", "x"}}}));
        QVERIFY(awaitTask(_api->list({})).items.isEmpty());
        _server->route("GET", "/api/v1/mv/list", HttpResponse::json(QJsonObject{{"items", "x"}}));
        const ApiError unreadable = apiErrorOf(_api->list({}));
        // No status tells an answer that arrived but could not be read from one the server
        // refused, as in the 500 case that follows.
        QVERIFY(!unreadable.statusCode());
        _server->route("GET", "/api/v1/mv/list", HttpResponse::error(500, "library offline"));
        const ApiError down = apiErrorOf(_api->list({}));
        QCOMPARE(down.statusCode(), std::optional<int>(500));
        QCOMPARE(down.message(), QStringLiteral("library offline"));
    }

    // One detail call makes two requests in a fixed order: the video record first, then its
    // subtitle listing. The padded id is trimmed before either path is built.
    void detailTrimsAndAsksForSubtitles() {
        const MusicVideoDetail detail = awaitTask(_api->detail(QStringLiteral(" mv-1 ")));
        QCOMPARE(detail.video.title, QStringLiteral("Neon Rain"));
        QCOMPARE(detail.audioStreams.size(), 2);
        QCOMPARE(detail.audioStreams.at(1).role, QStringLiteral("accompaniment"));
        const QList<test::RecordedRequest> requests = _server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests.at(0).target, QByteArray("/api/v1/mv/mv-1"));
        QCOMPARE(requests.at(1).target, QByteArray("/api/v1/mv/mv-1/subtitles"));

        // The listing failing does not matter.
        _server->route("GET", "/api/v1/mv/:id/subtitles", HttpResponse::error(500, "broken"));
        QCOMPARE(awaitTask(_api->detail(QStringLiteral("mv-2"))).video.versionTag, std::optional<QString>("Live"));
    }

    // Covers three sources of failure: a blank id stopped before any request is sent, a 404 from
    // the server, and a successful answer with a bad field.
    void detailFailures() {
        _server->clearRequests();
        const ApiError blank = apiErrorOf(_api->detail(QStringLiteral("  ")));
        QCOMPARE(blank.message(), QStringLiteral("mv_id is required"));
        QVERIFY(!blank.statusCode());
        QCOMPARE(_server->requestCount(), 0);

        QCOMPARE(apiErrorOf(_api->detail(QStringLiteral("nope"))).statusCode(), std::optional<int>(404));

        // The stream index is text here instead of a number. The server still answers normally, so
        // the error carries no status, but its message names the offending field.
        _backend->video("mv-1")->audioStreams = {QJsonObject{{"stream_index", "1"}}};
        const ApiError unreadable = apiErrorOf(_api->detail(QStringLiteral("mv-1")));
        QVERIFY(!unreadable.statusCode());
        QVERIFY(unreadable.message().contains(QStringLiteral("stream_index")));
    }

    // Unescaped, the slash would split the id into two segments, the question mark would start a
    // query and the hash a fragment. These ids match no record, so the calls fail; only the target
    // matters.
    void idsAreOnePathSegment() {
        apiErrorOf(_api->detail(QStringLiteral("a/b c")));
        QCOMPARE(_server->requests().first().target, QByteArray("/api/v1/mv/a%2Fb%20c"));
        apiErrorOf(_api->unlink(QStringLiteral("t?1"), QStringLiteral("m#2")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/t%3F1/mvs/link/m%232"));

        // Dot segments consist of characters that escaping leaves alone, so a URL could resolve
        // them as steps in the path. They are refused before sending, which the request count of 0
        // proves, also for the second id of unlink.
        _server->clearRequests();
        QCOMPARE(apiErrorOf(_api->detail(QStringLiteral(".."))).message(), QStringLiteral("Invalid video id."));
        apiErrorOf(_admin->linkedTracks(QStringLiteral(".")));
        apiErrorOf(_api->unlink(QStringLiteral("t"), QStringLiteral("..")));
        QCOMPARE(_server->requestCount(), 0);
    }

    // Where the other calls throw, this one turns each failure into nullopt: no text, line breaks
    // only, an unknown video, content that is a number, and a dropped connection.
    void subtitleTextNeverFails() {
        QCOMPARE(awaitTask(_api->subtitleText(QStringLiteral("mv-1"))), std::optional<QString>(_backend->video("mv-1")->subtitleText));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/mv/mv-1/subtitles?include=text"));
        QCOMPARE(awaitTask(_api->subtitleText(QStringLiteral("mv-2"))), std::nullopt);
        _backend->video("mv-2")->subtitleText = QStringLiteral("\n\n");
        QCOMPARE(awaitTask(_api->subtitleText(QStringLiteral("mv-2"))), std::nullopt);
        QCOMPARE(awaitTask(_api->subtitleText(QStringLiteral("missing"))), std::nullopt);
        _server->route("GET", "/api/v1/mv/:id/subtitles", HttpResponse::json(QJsonObject{{"content", 5}}));
        QCOMPARE(awaitTask(_api->subtitleText(QStringLiteral("mv-1"))), std::nullopt);
        _server->route("GET", "/api/v1/mv/:id/subtitles", HttpResponse::drop());
        QCOMPARE(awaitTask(_api->subtitleText(QStringLiteral("mv-1"))), std::nullopt);
    }

    // Follows one track's links through creation, change and removal; later checks build on the
    // backend state left by earlier calls. A blank track id gives an empty list without a request,
    // unlike detail, which throws.
    void trackLinksAndChanges() {
        _server->clearRequests();
        QVERIFY(awaitTask(_api->trackLinks(QStringLiteral("  "))).isEmpty());
        QCOMPARE(_server->requestCount(), 0);

        QList<MusicVideoLink> links = awaitTask(_api->trackLinks(QStringLiteral(" trk-000001 ")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/trk-000001/mvs"));
        QCOMPARE(links.size(), 2);
        QVERIFY(links.at(0).isPrimary);
        QCOMPARE(links.at(1).matchSource, QStringLiteral("manual"));
        QCOMPARE(links.at(1).syncOffsetMs, qint64(250));
        QCOMPARE(links.at(1).video->versionTag, std::optional<QString>("Live"));

        const MusicVideoLink made = awaitTask(_api->link(QStringLiteral("trk-000002"), QStringLiteral("mv-3")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/trk-000002/mvs/link"));
        // The call names neither flag nor offset, so both go out with their defaults. Bodies are
        // compared byte for byte; QJsonObject sorts its keys, so building this body with one would
        // put is_primary before mv_id and fail here.
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"mv_id":"mv-3","is_primary":true,"sync_offset_ms":0})"));
        QVERIFY(made.isPrimary);
        QCOMPARE(made.mvId, QStringLiteral("mv-3"));

        // A nullopt argument is left out of the body, so a change touches just the fields given.
        // With both absent, an empty object is still sent.
        awaitTask(_api->updateLink(QStringLiteral("trk-000001"), QStringLiteral("mv-2"), true, std::nullopt));
        QCOMPARE(_server->lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"is_primary":true})"));
        const MusicVideoLink shifted =
            awaitTask(_api->updateLink(QStringLiteral("trk-000001"), QStringLiteral("mv-2"), std::nullopt, -120));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"sync_offset_ms":-120})"));
        QCOMPARE(shifted.syncOffsetMs, qint64(-120));
        // Still primary from the PATCH before: changing the offset alone did not reset the flag.
        QVERIFY(shifted.isPrimary);
        awaitTask(_api->updateLink(QStringLiteral("trk-000001"), QStringLiteral("mv-2"), std::nullopt, std::nullopt));
        QCOMPARE(_server->lastRequest().body, QByteArray("{}"));

        // Making mv-2 primary took the flag from the track's other link, which was primary at the
        // start.
        links = awaitTask(_api->trackLinks(QStringLiteral("trk-000001")));
        QVERIFY(!links.at(0).isPrimary);

        awaitTask(_api->unlink(QStringLiteral("trk-000001"), QStringLiteral("mv-2")));
        QCOMPARE(_server->lastRequest().method, QByteArray("DELETE"));
        QVERIFY(_server->lastRequest().body.isEmpty());
        // Removing the same link a second time is an error, not a silent success.
        QCOMPARE(apiErrorOf(_api->unlink(QStringLiteral("trk-000001"), QStringLiteral("mv-2"))).statusCode(),
                 std::optional<int>(404));
        QCOMPARE(awaitTask(_api->trackLinks(QStringLiteral("trk-000001"))).size(), 1);
    }

    // An absent library id and a blank one both drop the parameter. A given one is trimmed, and a
    // library without videos yields a total of 0 rather than an error.
    void overview() {
        MusicVideoOverview all = awaitTask(_api->overview(std::nullopt));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/mv/overview"));
        QCOMPARE(all.total, qint64(3));
        QCOMPARE(all.ktvCount, qint64(2));
        QCOMPARE(all.unlinkedCount, qint64(1));
        QCOMPARE(all.standalone.first().mvId, QStringLiteral("mv-3"));
        QCOMPARE(all.artists.size(), 2);
        QCOMPARE(all.artists.first().count, qint64(2));
        awaitTask(_api->overview(QStringLiteral("  ")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/mv/overview"));
        all = awaitTask(_api->overview(QStringLiteral(" 9 ")));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/mv/overview?library_id=9"));
        QCOMPARE(all.total, qint64(0));
    }

    void management() {
        const QList<MvLinkedTrack> tracks = awaitTask(_admin->linkedTracks(QStringLiteral("mv-2")));
        QCOMPARE(tracks.size(), 1);
        QVERIFY(tracks.first().isManual());
        // The song by its own title and artist (sent padded, kept trimmed).
        QCOMPARE(tracks.first().track->title, test::DemoLibrary(1).track(0).value("title").toString());
        QCOMPARE(tracks.first().track->artist, test::DemoLibrary(1).track(0).value("artist").toString());
        QVERIFY(!tracks.first().track->artist.startsWith(QLatin1Char(' ')));

        // A blank title is omitted instead of being sent empty, leaving the limit of 10 alone in
        // the body.
        MvCandidateSearchResult found = awaitTask(_admin->searchCandidates(QStringLiteral("mv-1"), QStringLiteral("   ")));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"limit":10})"));
        QVERIFY(found.configured);
        QCOMPARE(found.items.size(), 2);
        found = awaitTask(_admin->searchCandidates(QStringLiteral("mv-1"), QStringLiteral(" Neon Rain ")));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"title":"Neon Rain","limit":10})"));

        // This candidate comes without a year, which reads as 0. Applying it sends the complete
        // candidate back, with absent fields as empty strings or zeros.
        const MvCandidate bare = found.items.at(1);
        QCOMPARE(bare.year, 0);
        const MusicVideo applied = awaitTask(_admin->applyCandidate(QStringLiteral("mv-1"), bare));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/mv/mv-1/scrape/apply"));
        // The raw strings need the x delimiter because the title ends in a bracket followed by a
        // quote, which would close a plain raw string early. The confidence must keep its decimal
        // point as 0.0.
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"x({"candidate":{"provider":"demo-db","title":"Neon Rain (Remix)","artist":"Aster Vale",)x"
                            R"x("album":"","year":0,"confidence":0.0,"external_id":""}})x"));
        QCOMPARE(applied.title, QStringLiteral("Neon Rain (Remix)"));

        // Text goes out exactly as typed, padding included, and empty strings are sent as values.
        // Only the year is optional: nullopt leaves its key out.
        awaitTask(_admin->updateMetadata(QStringLiteral("mv-3"), QStringLiteral(" T "), QString(), QStringLiteral("A"),
                                         QStringLiteral("Live"), std::nullopt));
        QCOMPARE(_server->lastRequest().method, QByteArray("PATCH"));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"title":" T ","artist":"","album":"A","version_tag":"Live"})"));
        const MusicVideo edited = awaitTask(_admin->updateMetadata(QStringLiteral("mv-3"), QStringLiteral("T"), QString(),
                                                                   QString(), QString(), 2019));
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"title":"T","artist":"","album":"","version_tag":"","release_year":2019})"));
        QCOMPARE(edited.releaseYear, std::optional<int>(2019));
    }

    // Marking the video read-only makes the backend refuse all four operations. Even a
    // default-built candidate and empty metadata reach the server, since the 403 comes from there.
    void managementFailuresKeepTheirStatus() {
        _backend->readOnly.insert(QStringLiteral("mv-1"));
        QCOMPARE(apiErrorOf(_admin->linkedTracks(QStringLiteral("mv-1"))).statusCode(), std::optional<int>(403));
        QCOMPARE(apiErrorOf(_admin->searchCandidates(QStringLiteral("mv-1"), QString())).statusCode(), std::optional<int>(403));
        QCOMPARE(apiErrorOf(_admin->applyCandidate(QStringLiteral("mv-1"), MvCandidate())).statusCode(), std::optional<int>(403));
        QCOMPARE(apiErrorOf(_admin->updateMetadata(QStringLiteral("mv-1"), {}, {}, {}, {}, std::nullopt)).statusCode(),
                 std::optional<int>(403));
        // The year is text instead of a number, so the search fails while reading a successful
        // answer and has no status.
        _server->route("POST", "/api/v1/mv/:id/scrape/search",
                       HttpResponse::json(QJsonObject{{"items", QJsonArray{QJsonObject{{"year", "2019"}}}}}));
        QVERIFY(!apiErrorOf(_admin->searchCandidates(QStringLiteral("mv-2"), QString())).statusCode());
    }

    // The override must be in place before the first read, as the providers take their client from
    // the container. Two separately built queries with equal contents must yield the same provider
    // object and a single request.
    void listProvidersShareEqualQueries() {
        ProviderContainer container;
        container.overrideWithValue(httpClientProvider, plainClient());
        MusicVideoQuery query;
        query.query = QStringLiteral("neon");
        MusicVideoQuery same;
        same.query = QStringLiteral("neon");
        auto first = container.read(musicVideoListProvider(query));
        auto second = container.read(musicVideoListProvider(same));
        QCOMPARE(first.get(), second.get());
        QCOMPARE(awaitTask(first->future()).items.size(), 2);
        QCOMPARE(_server->requestCount("/api/v1/mv/list"), 1);
        // The query sets no sort, yet added_desc is sent: the provider supplies it, while a plain
        // list call leaves sort out.
        QCOMPARE(_server->lastRequest("/api/v1/mv/list").target,
                 QByteArray("/api/v1/mv/list?q=neon&sort=added_desc&limit=200&offset=0"));

        // After a scan every cached list is fetched again.
        _backend->videos.removeFirst();
        // Without this, the container would go on serving the cached two videos. Afterwards the
        // same query fetches again and finds one, because the first match was removed from the
        // backend.
        invalidateMusicVideoLists(container);
        auto again = container.read(musicVideoListProvider(query));
        QCOMPARE(awaitTask(again->future()).items.size(), 1);
        QCOMPARE(_server->requestCount("/api/v1/mv/list"), 2);

        auto links = container.read(trackMusicVideosProvider(QStringLiteral("trk-000001")));
        QCOMPARE(awaitTask(links->future()).size(), 2);
        auto detail = container.read(musicVideoDetailProvider(QStringLiteral("nope")));
        // The future throws the ApiError to whoever awaits it, and the provider keeps the error as
        // its state too. Awaiting first ensures the load has finished before hasError is checked.
        apiErrorOf(detail->future());
        QVERIFY(detail->hasError());
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(MusicVideosApiTest)
#include "tst_music_videos_api.moc"
