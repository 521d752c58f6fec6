// The tracks API against the fake server on 127.0.0.1: request parameters,
// id batches, the unpaged fallback of an old server, errors reaching the
// caller, id and initials replies, lyric search, hidden tracks and
// playback-failure reports.

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_transport.h"
#include "library/data/tracks_api.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QJsonObject>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::DemoLibrary;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;
using namespace std::chrono_literals;

// Sends TracksApi calls through a real HttpClient and checks both ends: the requests the fake
// server recorded, and the tracks or errors the caller receives. init() starts each test with
// standard demo routes and an interceptor that notes time limits; a test replaces a route before
// the call it wants to disturb. Successful calls are awaited directly, while expected failures go
// through apiErrorOf(), which turns the exception into a value. The diagnostic log is shared by
// the whole run, so tests count matching lines before and after a call and compare the growth.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Remembers the time limits of every request the client sends.
class TimeoutRecorder : public HttpInterceptor {
public:
    // Optional, because a request may leave a limit unset, and that must stay different from a
    // limit of zero.
    struct Limits {
        std::optional<std::chrono::milliseconds> connect, send, receive;
    };
    // Hands the request on unchanged, so recording does not alter what the server sees.
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        limits.append({request.connectTimeout, request.sendTimeout, request.receiveTimeout});
        co_return request;
    }
    QList<Limits> limits;
};

QStringList idsOf(const QList<Track> &tracks) {
    QStringList ids;
    for (const Track &t : tracks) ids << t.id;
    return ids;
}

// Covers from up to but not including from + count: idRange(50, 50) is tracks 50 to 99.
QStringList idRange(int from, int count) {
    QStringList ids;
    for (int i = from; i < from + count; ++i) ids << DemoLibrary::trackId(i);
    return ids;
}

// Matches anywhere in the line, so a longer action name that starts with the given one is counted
// too.
QStringList logLines(const QString &action) {
    return DiagLog::exportText().split(u'\n').filter(QStringLiteral("action=") + action);
}

// The ApiError a task fails with; fails the test when it does not fail so.
template <typename T>
std::optional<ApiError> apiErrorOf(QCoro::Task<T> task) {
    // Success and a foreign exception both end in nullopt, so a caller's QVERIFY(error) fails for
    // either; the warning tells the two apart. The ApiError handler stands first because the first
    // matching handler takes the exception.
    try {
        awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error;
    } catch (const std::exception &other) {
        qWarning() << "failed with another error:" << other.what();
    }
    return std::nullopt;
}

}  // namespace

// Each test gets its own server with 150 demo tracks and an empty request record, so request
// counts can be exact numbers.
class TstTracksApi : public QObject {
    Q_OBJECT

    FakeMoravineServer *_server = nullptr;
    std::shared_ptr<DemoLibrary> _library;
    // Kept beside the API because the playback-failure reports are sent through the same client.
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<TimeoutRecorder> _timeouts;
    std::unique_ptr<TracksApi> _api;

private slots:
    void init() {
        _server = new FakeMoravineServer(this);
        QVERIFY(_server->listen());
        _library = test::registerDemoLibraryRoutes(*_server, 150);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _timeouts = std::make_shared<TimeoutRecorder>();
        // Added before any request goes out, so the recorder's list has one entry for each request
        // sent through the client.
        _client->addInterceptor(_timeouts);
        _api = std::make_unique<TracksApi>(_client);
    }

    void cleanup() {
        // The API and the client go before the server they are connected to.
        _api.reset();
        _client.reset();
        delete _server;
        _server = nullptr;
    }

    void pageParameters_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<QString>>("sort");
        QTest::addColumn<std::optional<QString>>("order");
        QTest::addColumn<std::optional<QString>>("libraryId");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> none;
        // The query keeps its leading blank, encoded as %20, while the library id " 1 " is
        // trimmed.
        QTest::newRow("everything") << " Rivers" << std::optional<QString>("artist") << std::optional<QString>("desc")
                                    << std::optional<QString>(" 1 ")
                                    << "limit=100&offset=200&query=%20Rivers&sort=artist&order=desc&library_id=1";
        // Blank values are left out entirely; a parameter with an empty value is never sent.
        QTest::newRow("blank query and sort") << "   " << std::optional<QString>(" ") << none << none
                                              << "limit=100&offset=200";
        // Three spellings for every library, in this row and the two below. Blanks and letter case
        // do not matter here, and no library_id is sent.
        QTest::newRow("ALL with a space") << "" << none << none << std::optional<QString>("ALL ") << "limit=100&offset=200";
        QTest::newRow("star") << "" << none << none << std::optional<QString>("*") << "limit=100&offset=200";
        QTest::newRow("__all__") << "" << none << none << std::optional<QString>("__all__") << "limit=100&offset=200";
    }
    void pageParameters() {
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, sort);
        QFETCH(std::optional<QString>, order);
        QFETCH(std::optional<QString>, libraryId);
        QFETCH(QString, expected);
        const TracksPageResult result =
            awaitTask(_api->fetchTracksPage(TrackPageRequest{100, 200, query, sort, order, libraryId}));
        QVERIFY(!result.isFallback);
        QCOMPARE(_server->requestCount(QStringLiteral("/api/v1/tracks")), 1);
        // Comparing the encoded text pins the order and the escaping of the parameters as well as
        // their values.
        QCOMPARE(_server->lastRequest().query.toString(QUrl::FullyEncoded), expected);
    }

    void pageIsRead() {
        const TracksPageResult result = awaitTask(
            _api->fetchTracksPage(TrackPageRequest{10, 20, QString(), QStringLiteral("title"), QStringLiteral("asc"), {}}));
        // The total is that of the whole library, not the 10 tracks on this page.
        QCOMPARE(result.trackList.total, 150);
        QCOMPARE(result.trackList.tracks.size(), 10);
        const QList<int> expected = _library->select(QString(), QString(), QStringLiteral("title"), QStringLiteral("asc"));
        // With an offset of 20 the page begins at the entry with index 20 of the sorted library.
        QCOMPARE(result.trackList.tracks.first().id, DemoLibrary::trackId(expected[20]));
    }

    // An old server answers the paged request with 404, 405 or 501: the whole
    // unfiltered library comes back instead, marked as a fallback. A 400 is a
    // bad parameter: it reaches the caller and nothing else is asked.
    void pagedRequestFailures_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("404") << 404 << true;
        QTest::newRow("405") << 405 << true;
        QTest::newRow("501") << 501 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("500") << 500 << false;
        QTest::newRow("403") << 403 << false;
    }
    void pagedRequestFailures() {
        QFETCH(int, status);
        QFETCH(bool, fallback);
        const QJsonArray all{QJsonObject{{"id", "x1"}}, QJsonObject{{"id", "x2"}}, QJsonObject{{"id", "x3"}}};
        // The limit parameter tells the two requests apart: the paged one gets the row's status,
        // the unpaged one a list of three tracks without a total.
        _server->route("GET", QStringLiteral("/api/v1/tracks"), [status, all](const RecordedRequest &request) {
            if (request.query.hasQueryItem(QStringLiteral("limit")))
                return HttpResponse::error(status, QStringLiteral("says %1").arg(status));
            return HttpResponse::json(QJsonObject{{"tracks", all}});
        });
        // Every filter is set, so the check on the second request can show that query, sort and
        // order are dropped while the library stays.
        const TrackPageRequest request{100, 100, QStringLiteral("rivers"), QStringLiteral("artist"),
                                       QStringLiteral("desc"), QStringLiteral("7")};
        if (fallback) {
            const TracksPageResult result = awaitTask(_api->fetchTracksPage(request));
            QVERIFY(result.isFallback);
            QCOMPARE(idsOf(result.trackList.tracks), (QStringList{"x1", "x2", "x3"}));
            // The reply names no total, so the number of tracks read stands in for it.
            QCOMPARE(result.trackList.total, 3);
            QCOMPARE(_server->requestCount(), 2);
            // The unpaged request carries the library and nothing of the page.
            QCOMPARE(_server->lastRequest().query.toString(QUrl::FullyEncoded), QStringLiteral("library_id=7"));
        } else {
            // No second request is tried for these statuses; the server's own status and message
            // reach the caller.
            const std::optional<ApiError> error = apiErrorOf(_api->fetchTracksPage(request));
            QVERIFY(error);
            QCOMPARE(error->statusCode(), std::optional<int>(status));
            QCOMPARE(error->message(), QStringLiteral("says %1").arg(status));
            QCOMPARE(_server->requestCount(), 1);
        }
    }

    void demoServerRejectsBadPage() {
        // The client does not check sort names itself: "loudness" goes out as given and the server
        // turns it down.
        const std::optional<ApiError> error =
            apiErrorOf(_api->fetchTracksPage(TrackPageRequest{100, 0, QString(), QStringLiteral("loudness"), {}, {}}));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(400));
        QCOMPARE(error->message(), QStringLiteral("Unknown sort or order"));
    }

    void failingFallbackIsReported() {
        _server->route("GET", QStringLiteral("/api/v1/tracks"), [](const RecordedRequest &request) {
            if (request.query.hasQueryItem(QStringLiteral("limit"))) return HttpResponse::error(404, "no paging");
            return HttpResponse::error(503, "busy");
        });
        const std::optional<ApiError> error = apiErrorOf(_api->fetchTracksPage(TrackPageRequest{}));
        QVERIFY(error);
        // The caller sees the failure of the second request, not the 404 that led to it.
        QCOMPARE(error->statusCode(), std::optional<int>(503));
    }

    // A page holds at most its limit: a server that sends more is refused
    // rather than shown (its extra rows would also throw the offsets off).
    void aPageOverItsLimitIsRefused_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the limit") << 10 << true;
        QTest::newRow("one more") << 11 << false;
        // The negative number is this table's sign for eleven entries whose first is the number 7
        // instead of an object. It must be refused too: the limit applies to the entries sent, not
        // to the ten that could be read as tracks.
        QTest::newRow("one more that is no map") << -11 << false;
    }
    void aPageOverItsLimitIsRefused() {
        QFETCH(int, entries);
        QFETCH(bool, accepted);
        QJsonArray items;
        for (int i = 0; i < std::abs(entries); ++i)
            items.append(entries < 0 && i == 0 ? QJsonValue(7) : QJsonValue(QJsonObject{{"id", QString::number(i)}}));
        _server->route("GET", QStringLiteral("/api/v1/tracks"), HttpResponse::json(QJsonObject{{"tracks", items}}));
        if (accepted) {
            const TracksPageResult result = awaitTask(_api->fetchTracksPage(TrackPageRequest{10, 0, {}, {}, {}, {}}));
            QCOMPARE(result.trackList.tracks.size(), 10);
            return;
        }
        const std::optional<ApiError> error = apiErrorOf(_api->fetchTracksPage(TrackPageRequest{10, 0, {}, {}, {}, {}}));
        QVERIFY(error);
        // The message names the number of entries received.
        QVERIFY2(error->message().contains(QStringLiteral("11")), qPrintable(error->message()));
    }

    // A large reply (a page the server filled with 20,000 tracks, or the
    // unpaged list an old server sends) is read on a worker: the window's
    // thread keeps turning meanwhile, with pauses far shorter than reading
    // the same bytes takes here.
    void largeTrackListsAreReadOffTheWindowThread_data() {
        QTest::addColumn<bool>("fallback");
        QTest::newRow("page") << false;
        QTest::newRow("no paging") << true;
    }
    void largeTrackListsAreReadOffTheWindowThread() {
        QFETCH(bool, fallback);
        QJsonArray items;
        for (int i = 0; i < 20000; ++i)
            items.append(QJsonObject{{"id", QString::number(i)},
                                     {"title", QStringLiteral("A title of some length %1").arg(i)},
                                     {"artist", QStringLiteral("Artist %1").arg(i % 97)},
                                     {"album", QStringLiteral("Album %1").arg(i % 301)},
                                     {"duration", 200 + i % 100},
                                     {"genres", QJsonArray{QStringLiteral("Pop"), QStringLiteral("Rock")}}});
        const QByteArray body = QJsonDocument(QJsonObject{{"tracks", items}, {"total", 20000}}).toJson(QJsonDocument::Compact);
        // Without fallback the paged request gets the large body at once. With it, that request
        // fails first and the unpaged one gets the same bytes.
        _server->route("GET", QStringLiteral("/api/v1/tracks"), [fallback, body](const RecordedRequest &request) {
            if (fallback && request.query.hasQueryItem(QStringLiteral("limit"))) return HttpResponse::error(404, "no paging");
            return HttpResponse::bytes(body, "application/json");
        });
        QElapsedTimer clock;
        clock.start();
        // Reading the same bytes on this thread gives the yardstick, so the allowed pause grows
        // and shrinks with the speed of the machine.
        const TrackList direct = TrackList::fromJsonBody(body, decodeJsonBody);
        const qint64 readingHere = clock.elapsed();
        QCOMPARE(direct.tracks.size(), 20000);

        qint64 longestPause = 0;
        // Minus one means no beat yet, so the time before the first beat is not taken for a pause.
        qint64 last = -1;
        QTimer beat;
        beat.setInterval(2);
        // A blocked event loop delays the beat, so the widest gap between two beats shows how long
        // this thread stood still.
        connect(&beat, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsed();
            if (last >= 0) longestPause = std::max(longestPause, now - last);
            last = now;
        });
        beat.start();
        // The limit equals the number of entries, so the check against overfull pages lets the
        // reply through.
        const TracksPageResult result = awaitTask(_api->fetchTracksPage(TrackPageRequest{20000, 0, {}, {}, {}, {}}));
        beat.stop();
        QCOMPARE(result.isFallback, fallback);
        QCOMPARE(result.trackList.tracks.size(), 20000);
        qInfo().noquote() << QStringLiteral("reading 20,000 tracks here: %1 ms; longest pause of this thread meanwhile: %2 ms")
                                 .arg(readingHere)
                                 .arg(longestPause);
        // The longest gap must stay under half the time of a direct reading: if that took 200 ms,
        // a pause of 100 ms would already fail.
        QVERIFY2(longestPause * 2 < readingHere,
                 qPrintable(QStringLiteral("longest pause %1 ms, reading here %2 ms").arg(longestPause).arg(readingHere)));
    }

    void unreadablePageIsLoggedAndReported() {
        _server->route("GET", QStringLiteral("/api/v1/tracks"),
                       HttpResponse::json(QJsonObject{{"tracks", QJsonArray{QJsonObject{{"id", "a"}, {"title", 5}}}}}));
        const qsizetype before = logLines("operation_failed").size();
        // The request itself succeeds; reading fails because a title is a number. The error
        // therefore has no status code, but it names the field, and one line is logged.
        const std::optional<ApiError> error = apiErrorOf(_api->fetchTracksPage(TrackPageRequest{}));
        QVERIFY(error);
        QVERIFY(!error->statusCode());
        QVERIFY2(error->message().contains(QStringLiteral("title")), qPrintable(error->message()));
        QCOMPARE(logLines("operation_failed").size(), before + 1);
    }

    // 120 ids: three requests of 50, 50 and 20 ids, one after another, each
    // with 9-second time limits.
    void idsAreFetchedInSequentialBatches() {
        int inFlight = 0;
        int maxInFlight = 0;
        std::shared_ptr<DemoLibrary> library = _library;
        _server->routeDeferred("GET", QStringLiteral("/api/v1/tracks"),
                               [&inFlight, &maxInFlight, library](const RecordedRequest &request, HttpResponder responder) {
                                   // Counted on arrival and taken back just before the reply. If
                                   // two batches overlapped, the second would arrive during the 20
                                   // ms wait and the maximum would become 2.
                                   maxInFlight = std::max(maxInFlight, ++inFlight);
                                   QJsonArray tracks;
                                   for (const QString &id : request.queryValue(QStringLiteral("ids")).split(u','))
                                       if (const auto index = library->indexOf(id)) tracks.append(library->track(*index));
                                   QTimer::singleShot(20, [&inFlight, responder, tracks]() mutable {
                                       // Lowered before the reply goes out, since the next batch
                                       // may arrive as soon as this one is answered.
                                       --inFlight;
                                       responder.reply(HttpResponse::json(QJsonObject{{"tracks", tracks}}));
                                   });
                               });
        QStringList ids = idRange(0, 120);
        // One padded id shows that ids are trimmed before they are joined; the first request below
        // must match the plain ids.
        ids[3] = QStringLiteral("  ") + ids[3] + QStringLiteral(" ");
        const QList<Track> tracks = awaitTask(_api->fetchTracksByIds(ids));
        QCOMPARE(idsOf(tracks), idRange(0, 120));
        const QList<RecordedRequest> requests = _server->requests();
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests[0].queryValue("ids"), idRange(0, 50).join(u','));
        QCOMPARE(requests[1].queryValue("ids"), idRange(50, 50).join(u','));
        QCOMPARE(requests[2].queryValue("ids"), idRange(100, 20).join(u','));
        // The ids travel alone, without any page or filter parameters.
        for (const RecordedRequest &request : requests) QCOMPARE(request.query.queryItems().size(), 1);
        QCOMPARE(maxInFlight, 1);
        QCOMPARE(_timeouts->limits.size(), 3);
        for (const auto &limit : _timeouts->limits) {
            QCOMPARE(limit.connect, std::optional<std::chrono::milliseconds>(9s));
            QCOMPARE(limit.send, std::optional<std::chrono::milliseconds>(9s));
            QCOMPARE(limit.receive, std::optional<std::chrono::milliseconds>(9s));
        }
    }

    void blankIdsSendNothing() {
        // Nothing is left after blank ids are dropped, so an empty list comes back without a
        // request. An empty ids parameter would otherwise go to the server.
        QVERIFY(awaitTask(_api->fetchTracksByIds({" ", "", "\t"})).isEmpty());
        QVERIFY(awaitTask(_api->fetchAllTracksByIds({" "})).isEmpty());
        QCOMPARE(_server->requestCount(), 0);
    }

    void failingBatchEndsTheCall() {
        int calls = 0;
        _server->route("GET", QStringLiteral("/api/v1/tracks"), [&calls](const RecordedRequest &) {
            // An empty object is an acceptable reply for the first batch and simply holds no
            // tracks. The second batch fails.
            return ++calls == 2 ? HttpResponse::error(500, "second batch broke") : HttpResponse::json(QJsonObject{});
        });
        const std::optional<ApiError> error = apiErrorOf(_api->fetchTracksByIds(idRange(0, 120)));
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("second batch broke"));
        // The third batch is never asked for, and the caller gets the error instead of the tracks
        // gathered so far.
        QCOMPARE(calls, 2);
    }

    void allTracksByIdsKeepsIdOrder() {
        const QString a = DemoLibrary::trackId(0), b = DemoLibrary::trackId(1);
        // The repeated b is removed before the request goes out. The unknown id is still asked
        // for, and it leaves no gap or error in the result.
        const QList<Track> tracks = awaitTask(_api->fetchAllTracksByIds({b, a, b, QStringLiteral("ghost")}));
        QCOMPARE(idsOf(tracks), (QStringList{b, a}));
        QCOMPARE(_server->requestCount(), 1);
        QCOMPARE(_server->lastRequest().queryValue("ids"), QStringList({b, a, QStringLiteral("ghost")}).join(u','));
    }

    // The whole library in one request, its repeated texts shared.
    void allTracksInOneRequest() {
        const TrackList list = awaitTask(_api->fetchAllTracks(QStringLiteral("1")));
        const QList<int> expected = _library->select(QStringLiteral("1"), QString(), "title", "asc");
        QCOMPARE(list.tracks.size(), expected.size());
        // The total agrees with the number of tracks that the same library and order select.
        QCOMPARE(list.total, int(expected.size()));
        QCOMPARE(_server->requestCount(), 1);
        QCOMPARE(_server->lastRequest().query.toString(), QStringLiteral("library_id=1"));
        // Two tracks of one album hold one string, not two copies.
        for (const Track &a : list.tracks) {
            for (const Track &b : list.tracks) {
                // Skips the track itself, tracks without an album and differing albums, so the
                // first pair that gets through has equal album texts.
                if (&a == &b || !a.album || a.album != b.album) continue;
                // Compares addresses, not letters: equal pointers mean that both strings use one
                // buffer. constData() is used because it does not detach a shared QString.
                QCOMPARE(a.album->constData(), b.album->constData());
                return;
            }
        }
        // Reached when no pair was compared, so the test cannot pass without having checked
        // anything.
        QFAIL("no two tracks of one album");
    }

    // A server without the unpaged list: the id list and its batches.
    void allTracksFollowTheIdListWithoutAnUnpagedList() {
        // The 404 is given just to requests without ids, so the batches that follow are still
        // answered from the demo library.
        _server->route("GET", QStringLiteral("/api/v1/tracks"), [library = _library](const RecordedRequest &request) {
            if (!request.query.hasQueryItem(QStringLiteral("ids"))) return HttpResponse::error(404, "no", "not_found");
            return library->answerTracks(request);
        });
        _server->route("GET", QStringLiteral("/api/v1/tracks/ids"),
                       HttpResponse::json(QJsonObject{{"ids", QJsonArray{DemoLibrary::trackId(4), "gone", DemoLibrary::trackId(2)}}}));
        const TrackList list = awaitTask(_api->fetchAllTracks(QStringLiteral("1")));
        QCOMPARE(idsOf(list.tracks), (QStringList{DemoLibrary::trackId(4), DemoLibrary::trackId(2)}));
        // The total counts the three listed ids, although "gone" has no track and two come back.
        QCOMPARE(list.total, 3);
        QCOMPARE(_server->requestsTo("/api/v1/tracks/ids").first().query.toString(), QStringLiteral("library_id=1"));

        _server->route("GET", QStringLiteral("/api/v1/tracks/ids"), HttpResponse::json(QJsonArray{}));
        // An empty id list is a valid answer and gives an empty library, not an error.
        const TrackList empty = awaitTask(_api->fetchAllTracks());
        QVERIFY(empty.tracks.isEmpty());
        QCOMPARE(empty.total, 0);
    }

    // Any other failure of the unpaged list is the list's failure.
    void allTracksFailWithTheServer() {
        _server->route("GET", QStringLiteral("/api/v1/tracks"), HttpResponse::error(503, "busy", "unavailable"));
        QVERIFY_THROWS_EXCEPTION(ApiError, awaitTask(_api->fetchAllTracks()));
        // A 503 does not mean that the list is unknown to the server, so the id list is not tried
        // as it is after a 404.
        QVERIFY(_server->requestsTo("/api/v1/tracks/ids").isEmpty());
    }

    void trackIdReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("ids");
        // Texts are trimmed, the empty text and null are dropped, and the number 7 becomes "7".
        QTest::newRow("bare list") << QByteArray(R"(["a", " b ", "", 7, null])") << QStringList{"a", "b", "7"};
        // When both keys hold lists, "ids" is taken and "track_ids" is ignored; the lists are not
        // merged.
        QTest::newRow("ids") << QByteArray(R"({"ids": ["a"], "track_ids": ["b"]})") << QStringList{"a"};
        QTest::newRow("only track_ids") << QByteArray(R"({"track_ids": [12, 13.5]})") << QStringList{"12", "13.5"};
        // A null under "ids" counts as absent, so the second key gets its turn.
        QTest::newRow("null ids") << QByteArray(R"({"ids": null, "track_ids": ["b"]})") << QStringList{"b"};
        // A text in place of the list gives no ids; it is not split at its commas.
        QTest::newRow("not a list") << QByteArray(R"({"ids": "a,b"})") << QStringList();
    }
    void trackIdReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, ids);
        _server->route("GET", QStringLiteral("/api/v1/tracks/ids"), HttpResponse::bytes(reply, "application/json"));
        QCOMPARE(awaitTask(_api->fetchTrackIds(QStringLiteral("all"), QStringLiteral(" x "), QStringLiteral(" "),
                                               QStringLiteral("desc"))),
                 ids);
        // "all" and the blank sort are left out, while the query keeps its blanks.
        QCOMPARE(_server->lastRequest().query.toString(QUrl::FullyEncoded), QStringLiteral("query=%20x%20&order=desc"));
    }

    void initialsReply() {
        _server->route("GET", QStringLiteral("/api/v1/tracks/initials"), HttpResponse::json(QJsonObject{
            {"ready", "true"},
            {"initials", QJsonArray{QJsonObject{{"initial", "A"}, {"count", 3.9}, {"offset", 0}, {"track_id", 11}},
                                    QJsonObject{{"initial", ""}, {"count", 2}},
                                    QJsonObject{{"initial", "B"}, {"count", 0}},
                                    "C",
                                    QJsonObject{{"initial", "  "}, {"count", 1}, {"offset", 7}},
                                    QJsonObject{{"initial", "D"}, {"count", 1}}}}}));
        const TrackInitialsResponse response = awaitTask(
            _api->fetchTrackInitials(QStringLiteral("*"), QStringLiteral("asc"), QStringLiteral("  ab "), QStringLiteral("title")));
        // The reply holds the text "true", which is not taken for the boolean.
        QVERIFY(!response.ready);
        // Three of the six entries remain: A, the two blanks and D. The empty initial, the count
        // of 0 and the bare "C" are dropped.
        QCOMPARE(response.initials.size(), 3);
        QCOMPARE(response.initials[0].initial, QStringLiteral("A"));
        // The fraction is cut off, not rounded: 3.9 becomes 3.
        QCOMPARE(response.initials[0].count, 3);
        QCOMPARE(response.initials[0].offset, std::optional<int>(0));
        QCOMPARE(response.initials[0].trackId, std::optional<QString>(QStringLiteral("11")));
        // An initial made of blanks is kept as it came; only the empty one is dropped.
        QCOMPARE(response.initials[1].initial, QStringLiteral("  "));
        QCOMPARE(response.initials[1].offset, std::optional<int>(7));
        // A missing offset stays empty. Zero would be wrong here, because it is a real position,
        // as entry A shows.
        QCOMPARE(response.initials[2].offset, std::nullopt);
        QCOMPARE(response.initials[2].trackId, std::nullopt);
        // This call trims the query, unlike the page and id list calls, which send its blanks
        // along.
        QCOMPARE(_server->lastRequest().query.toString(QUrl::FullyEncoded), QStringLiteral("query=ab&sort=title&order=asc"));
    }

    void initialsFromTheDemoLibrary() {
        const TrackInitialsResponse response = awaitTask(
            _api->fetchTrackInitials(QStringLiteral("1"), QStringLiteral("asc"), QString(), QStringLiteral("title")));
        QVERIFY(response.ready);
        QVERIFY(!response.initials.isEmpty());
        int counted = 0;
        for (const TrackInitialCount &initial : response.initials) counted += initial.count;
        // The counts of all initials add up to the number of tracks in the library, so none is
        // lost or counted twice overall.
        QCOMPARE(counted, _library->select(QStringLiteral("1"), QString(), "title", "asc").size());
        QCOMPARE(_server->lastRequest().queryValue("library_id"), QStringLiteral("1"));
    }

    void nonNumericInitialCountFails() {
        _server->route("GET", QStringLiteral("/api/v1/tracks/initials"),
                       HttpResponse::json(QJsonObject{{"initials", QJsonArray{QJsonObject{{"initial", "A"}, {"count", "3"}}}}}));
        const qsizetype before = logLines("initials_failed").size();
        // A count given as text is refused even though "3" looks like a number, and it fails the
        // whole reply, not just its entry.
        QVERIFY(apiErrorOf(_api->fetchTrackInitials("all", "asc", "", "title")));
        QCOMPARE(logLines("initials_failed").size(), before + 1);
    }

    void initialsHttpErrorIsNotLogged() {
        _server->route("GET", QStringLiteral("/api/v1/tracks/initials"), HttpResponse::error(500, "down"));
        const qsizetype before = logLines("initials_failed").size();
        const std::optional<ApiError> error = apiErrorOf(_api->fetchTrackInitials("all", "asc", "", "title"));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(500));
        // A failed request is left to the caller with its status; this log action is for replies
        // that arrived but could not be read.
        QCOMPARE(logLines("initials_failed").size(), before);
    }

    void lyricSearch() {
        // Two characters remain after trimming, which is too few: the result is empty and no
        // request is sent. The three characters of the next search are enough.
        QVERIFY(awaitTask(_api->searchLyrics(std::nullopt, QStringLiteral(" 星河 "))).isEmpty());
        QCOMPARE(_server->requestCount(), 0);
        awaitTask(_api->searchLyrics(std::nullopt, QStringLiteral("星河乐")));
        QCOMPARE(_server->requestCount(), 1);
        const QList<LyricSearchResult> results = awaitTask(_api->searchLyrics(QStringLiteral("2"), QStringLiteral(" sky ")));
        QVERIFY(!results.isEmpty());
        QVERIFY(results.first().snippet.contains(QStringLiteral("sky")));
        // The blanks around the text are gone from the request, and the chosen library is passed
        // along.
        QCOMPARE(_server->lastRequest().query.toString(QUrl::FullyEncoded), QStringLiteral("query=sky&library_id=2"));
    }

    void metadataUpdate() {
        const QString id = DemoLibrary::trackId(5);
        const Track track = awaitTask(_api->updateMetadata(id, QJsonObject{{"title", "New name"}, {"genre", "Jazz"}}));
        QCOMPARE(track.id, id);
        QCOMPARE(track.title, QStringLiteral("New name"));
        // The edit sends one "genre" text, and the returned track carries it as a list.
        QCOMPARE(track.genres, QStringList{"Jazz"});
        QCOMPARE(_server->lastRequest().method, QByteArray("PUT"));
        QCOMPARE(_server->lastRequest().jsonObject().value("title").toString(), QStringLiteral("New name"));
    }

    void metadataReplyOfAnotherShape() {
        _server->route("PUT", QStringLiteral("/api/v1/tracks/:id/metadata"), HttpResponse::json(QJsonObject{{"ok", true}}));
        const qsizetype before = logLines("operation_failed").size();
        // An object that is no track counts as a failure even though the request itself succeeded,
        // and it is logged once.
        QVERIFY(apiErrorOf(_api->updateMetadata(QStringLiteral("a/b"), QJsonObject{})));
        QCOMPARE(logLines("operation_failed").size(), before + 1);
        // The id is one path segment.
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/a%2Fb/metadata"));
    }

    void hiddenTracks() {
        const QString a = DemoLibrary::trackId(1), b = DemoLibrary::trackId(2);
        awaitTask(_api->hideTrack(a));
        awaitTask(_api->hideTrack(b));
        // Hiding sends no body; the path alone names the track.
        QCOMPARE(_server->lastRequest().body, QByteArray());
        QCOMPARE(awaitTask(_api->fetchHiddenTrackIds()), (QStringList{a, b}));
        QCOMPARE(idsOf(awaitTask(_api->fetchHiddenTracks())), (QStringList{a, b}));
        // The two hidden tracks are missing from the server's own total: 150 - 2 = 148.
        QCOMPARE(awaitTask(_api->fetchTracksPage(TrackPageRequest{})).trackList.total, 148);
        awaitTask(_api->restoreHiddenTrack(a));
        QCOMPARE(awaitTask(_api->fetchHiddenTrackIds()), QStringList{b});
        // Clears the record so that the counts below cover just the calls that restore everything.
        _server->clearRequests();
        awaitTask(_api->restoreAllHiddenTracks());
        QCOMPARE(_server->requestCount(), 2);  // the read and one DELETE
        QVERIFY(_library->hiddenIds().isEmpty());
        _server->clearRequests();
        awaitTask(_api->restoreAllHiddenTracks());
        QCOMPARE(_server->requestCount(), 1);  // only the read
    }

    void hiddenIdReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QStringList>("ids");
        // "track_id" is preferred to "id" within a map, numbers become text and texts are trimmed.
        // A map with neither key and a null are skipped.
        QTest::newRow("maps and texts") << QByteArray(R"({"hidden_track_ids": [{"track_id": "a", "id": "x"}, {"id": 5}, " c ", {"other": 1}, null]})")
                                        << QStringList{"a", "5", "c"};
        // The key "track_ids" wins over "tracks" when a reply has both.
        QTest::newRow("track_ids first") << QByteArray(R"({"tracks": ["t"], "track_ids": ["i"]})") << QStringList{"i"};
        // A null "track_id" falls back to "id", just as a missing one does.
        QTest::newRow("bare list") << QByteArray(R"([{"track_id": null, "id": "z"}])") << QStringList{"z"};
        QTest::newRow("not a list") << QByteArray(R"({"track_ids": 3})") << QStringList();
    }
    void hiddenIdReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(QStringList, ids);
        _server->route("GET", QStringLiteral("/api/v1/me/hidden-tracks"), HttpResponse::bytes(reply, "application/json"));
        QCOMPARE(awaitTask(_api->fetchHiddenTrackIds()), ids);
    }

    void failedRestoreOfAllStopsAtTheFirstFailure() {
        _server->route("GET", QStringLiteral("/api/v1/me/hidden-tracks"), HttpResponse::json(QJsonObject{{"track_ids", QJsonArray{"a", "b", "c"}}}));
        _server->route("DELETE", QStringLiteral("/api/v1/me/tracks/:id/hidden"), [](const RecordedRequest &request) {
            // Only b fails, and it stands in the middle, so the test can tell what happens before
            // and after a failure.
            return request.param("id") == QLatin1StringView("b") ? HttpResponse::error(500, "nope") : HttpResponse::empty(204);
        });
        const qsizetype before = logLines("restore_hidden_tracks_failed").size();
        QVERIFY(apiErrorOf(_api->restoreAllHiddenTracks()));
        QCOMPARE(_server->requestsTo("DELETE", "/api/v1/me/tracks/a/hidden").size(), 1);
        // Tracks are restored one after another in list order. After the failure at b the request
        // for c is never sent, while the one for a has already been made.
        QCOMPARE(_server->requestsTo("DELETE", "/api/v1/me/tracks/c/hidden").size(), 0);
        QCOMPARE(logLines("restore_hidden_tracks_failed").size(), before + 1);
    }

    void playbackFailureReports() {
        TrackPlaybackFailureApi reports(_client);
        // Ids with the prefixes "local:" and "audiobook:" are not reported, nor are blank ones.
        // The id is trimmed before its prefix is looked at, as the leading blank in the next call
        // shows.
        awaitTask(reports.reportFailure(QStringLiteral("local:/music/a.flac"), QStringLiteral("boom")));
        awaitTask(reports.reportFailure(QStringLiteral(" audiobook:9:1"), QStringLiteral("boom")));
        awaitTask(reports.reportFailure(QStringLiteral("   "), QStringLiteral("boom")));
        QCOMPARE(_server->requestCount(), 0);

        const QString id = DemoLibrary::trackId(3);
        awaitTask(reports.reportFailure(QStringLiteral(" ") + id, QStringLiteral("  ")));
        QCOMPARE(_server->lastRequest().path, QStringLiteral("/api/v1/tracks/") + id + QStringLiteral("/playback-failure"));
        // A blank message is left out, so the body is an empty object and not one with an empty
        // text.
        QCOMPARE(_server->lastRequest().json(), QJsonValue(QJsonObject{}));
        awaitTask(reports.reportFailure(id, QStringLiteral(" decoder failed ")));
        QCOMPARE(_server->lastRequest().jsonObject(), (QJsonObject{{"message", "decoder failed"}}));

        // A failing report is logged and swallowed.
        const qsizetype before = logLines("report_playback_failure_failed").size();
        // The demo server does not know this id. The await returns normally all the same, so a
        // failed report cannot disturb the playback code that sent it.
        awaitTask(reports.reportFailure(QStringLiteral("unknown"), QStringLiteral("x")));
        QCOMPARE(logLines("report_playback_failure_failed").size(), before + 1);
    }

    void unreachableServerGivesANetworkError() {
        // The client keeps the address from init(), where nothing answers any more.
        _server->stop();
        const std::optional<ApiError> error = apiErrorOf(_api->fetchTracks());
        QVERIFY(error);
        QCOMPARE(error->message(), QString(ApiError::networkUnreachable));
        // No reply arrived, so there is no status code; callers can tell this case from an error
        // sent by the server.
        QVERIFY(!error->statusCode());
    }
};

MORAVINE_TEST_CORE_MAIN(TstTracksApi)
#include "tst_tracks_api.moc"
