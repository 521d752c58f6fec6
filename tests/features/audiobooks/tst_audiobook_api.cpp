// The audiobook API and the audiobook download API against the fake server:
// every endpoint once, bodies with their keys in order, ids encoded as one
// path segment, the failures that become results and the ones that reach
// the caller as the HTTP client's own error, the admin-only routes, a
// listening event sent twice, covers of a download source fetched without
// the server's credentials, and the book list and detail providers.

#include "features/audiobooks/application/audiobook_library_providers.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/audiobooks/data/audiobook_download_api.h"

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/network/http_failure.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/domain/audiobook_json.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"

#include <QJsonArray>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

// Adds a bearer token and a cookie to every request, as the server's own
// interceptor would.
class CredentialsInterceptor : public HttpInterceptor {
public:
    // Takes the bare token; onRequest puts the "Bearer " prefix in front, so callers pass
    // "plain-token" and not a full header value.
    explicit CredentialsInterceptor(QByteArray token) : _token(std::move(token)) {}
    // The request comes in by value, is changed and is handed back. As a coroutine parameter it
    // lives in the coroutine frame, so it stays valid however late the task is resumed.
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        request.options.headers.set("Authorization", "Bearer " + _token);
        request.options.headers.set("Cookie", "relay=secret-cookie");
        co_return request;
    }

private:
    QByteArray _token;
};

// Runs the task to its end and returns a copy of the HttpFailure it threw, so a test can look at
// the status. An unrelated exception, such as a read error, is not caught here and ends the test.
template <typename T>
HttpFailure httpFailureOf(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const HttpFailure &failure) {
        return failure;
    }
    // Reached when the task succeeded although a failure was expected. It throws because QVERIFY
    // and QCOMPARE expand by default to a bare return, which does not compile in a function that
    // returns a value.
    throw std::runtime_error("no HttpFailure");
}

// True when the reply arrived but could not be read as the expected shape. A task that succeeds
// gives false, while an unrelated exception such as a refused status leaves this function instead
// of counting as false.
template <typename T>
bool failsWithReadError(QCoro::Task<T> task) {
    try {
        awaitTask(std::move(task));
    } catch (const AudiobookReadError &) {
        return true;
    }
    return false;
}

// Gives 0 when the failure carries no response, for example when the connection broke. No HTTP
// reply has that status, so a comparison with 404 then fails with a readable message instead of
// following a null pointer.
int statusOf(const HttpFailure &failure) { return failure.response() ? failure.response()->statusCode : 0; }

}  // namespace

// Qt Test runs init() before every test function and every data row and cleanup() after it, so
// each starts with a new server, backend and client. A route scripted inside a test takes the
// place of the one registered for the same method and path, and lasts until that test's cleanup.
class AudiobookApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // The state behind the fake routes. Tests reach into it to add books, switch on accounts or
    // count listening events, and the replies that follow reflect the change.
    std::shared_ptr<test::FakeAudiobookBackend> _backend;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<HttpAudiobookApi> _api;
    std::shared_ptr<AudiobookDownloadApi> _downloads;

    // Both API objects receive their client when they are built, so changing the client means
    // building them again. Assigning _client alone would leave _api and _downloads sending through
    // the old one.
    void useClient(std::shared_ptr<HttpClient> client) {
        _client = std::move(client);
        _api = std::make_shared<HttpAudiobookApi>(_client);
        _downloads = std::make_shared<AudiobookDownloadApi>(_client);
    }
    // Reads the address from the running server, so init() must have called listen() first. This
    // client sends no token or cookie.
    std::shared_ptr<HttpClient> plainClient() const {
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        return std::make_shared<HttpClient>(options);
    }
    // Builds a new client on each call, so the interceptor is not added to a client that another
    // API object still uses.
    std::shared_ptr<HttpClient> clientWithToken(const QByteArray &token) const {
        auto client = plainClient();
        client->addInterceptor(std::make_shared<CredentialsInterceptor>(token));
        return client;
    }

private slots:
    // The order matters: the server must listen before plainClient() asks for its address. If the
    // QVERIFY fails, Qt Test skips the test function, so no test runs with null API objects.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _backend = test::registerAudiobookRoutes(*_server);
        useClient(plainClient());
    }
    // Lets go of the API objects and the client before the server they talk to. It also runs after
    // a test that returned early from a failed check. The backend handle stays until the next
    // init() replaces it.
    void cleanup() {
        _api.reset();
        _downloads.reset();
        _client.reset();
        _server.reset();
    }

    // Covers both ways a book can be laid out: the chapters of ab-long are stretches of one shared
    // track, while those of ab-files do not share a track.
    void booksAndTheirChapters() {
        const AudiobookAvailability status = awaitTask(_api->status());
        // The extra parentheses keep the commas inside the braces from being read as separate
        // macro arguments.
        QCOMPARE(status, (AudiobookAvailability{true, true, true}));

        const QList<AudiobookSummary> books = awaitTask(_api->books());
        QCOMPARE(books.size(), 3);
        QCOMPARE(books.first().book.title, QStringLiteral("三章一卷"));
        QCOMPARE(books.first().libraryName, QStringLiteral("有声书"));
        QCOMPARE(books.first().series.first().title, QStringLiteral("长夜"));

        const AudiobookDetail shared = awaitTask(_api->book("ab-long"));
        QCOMPARE(shared.chapters.size(), 3);
        QCOMPARE(shared.chapters.at(0).endMs, qint64(60000));
        // Offsets in a shared track count from the start of the track, not of the chapter: chapter
        // 0 ends at 60000 and chapter 1 starts at that same point.
        QCOMPARE(shared.mediaStartMsAt(1), qint64(60000));
        QCOMPARE(shared.chapterDurationMsAt(2), qint64(60000));
        QCOMPARE(shared.chapters.at(0).extension, std::optional<QString>("m4b"));

        const AudiobookDetail files = awaitTask(_api->book("ab-files"));
        QVERIFY(!files.sharesTrackAt(0));
        QCOMPARE(files.chapters.at(2).chapterKind, QStringLiteral("extra"));
        QCOMPARE(files.book.skipIntroMs, qint64(15000));
        QVERIFY(awaitTask(_api->book("ab-strm")).chapters.first().isStrm());

        const HttpFailure missing = httpFailureOf(_api->book("nope"));
        QCOMPARE(statusOf(missing), 404);
    }

    void renameAcceptsTheBookOrABareBook() {
        const Audiobook renamed = awaitTask(_api->updateBook("ab-strm", "新名字"));
        QCOMPARE(renamed.title, QStringLiteral("新名字"));
        QCOMPARE(_server->lastRequest().method, QByteArray("PATCH"));
        // Compared as raw bytes, which pins the compact form and requires the title to leave as
        // UTF-8 rather than as escaped code points.
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"title":"新名字"})"));
        // Scripts a reply that is the book object itself, with no wrapper around it. The id "x"
        // needs no book in the backend, because this route now answers in its place.
        _server->route("PATCH", "/api/v1/books/:id", HttpResponse::json(QJsonObject{{"id", "x"}, {"title", "Bare"}}));
        QCOMPARE(awaitTask(_api->updateBook("x", "Bare")).title, QStringLiteral("Bare"));
    }

    void progressRoundTrip() {
        const auto stored = awaitTask(_api->progress("ab-long"));
        QVERIFY(stored);
        QCOMPARE(stored->currentTrackId, QStringLiteral("abt-long"));
        QCOMPARE(stored->positionMs, qint64(75000));
        QVERIFY(stored->updatedAt);
        QVERIFY(!awaitTask(_api->progress("ab-files")));  // the server answers null

        // Four values are passed, yet the body below must also carry is_finished as false, so the
        // server receives the field even when the caller leaves it out.
        awaitTask(_api->saveProgress("ab-files", "abt-files-2", 1234, 55000));
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"current_track_id":"abt-files-2","position_ms":1234,"duration_ms":55000,"is_finished":false})"));
        QCOMPARE(awaitTask(_api->progress("ab-files"))->positionMs, qint64(1234));

        const QList<AudiobookContinueItem> rows = awaitTask(_api->continueListening());
        QCOMPARE(rows.size(), 2);
        // The position within the book is turned into a chapter and an offset. The figures match
        // the progress read above for ab-long: 75000 lies past the end of chapter 0 at 60000, so
        // the index is 1 and the offset 75000 - 60000 = 15000.
        QCOMPARE(rows.first().currentChapterIndex, 1);
        QCOMPARE(rows.first().chapterPositionMs, qint64(15000));
        _server->route("GET", "/api/v1/me/books/continue", HttpResponse::json(QJsonObject{{"items", QJsonArray{}}}));
        QVERIFY(awaitTask(_api->continueListening()).isEmpty());
    }

    void bookmarks() {
        QCOMPARE(awaitTask(_api->bookmarks("ab-long")).size(), 1);
        // No note is given, and the body still has to contain an empty "note" instead of dropping
        // the key.
        const AudiobookBookmark made = awaitTask(_api->createBookmark("ab-long", "abt-long", 130000));
        QCOMPARE(_server->lastRequest().body, QByteArray(R"({"track_id":"abt-long","position_ms":130000,"note":""})"));
        QCOMPARE(made.chapterTitle, QStringLiteral("第三章 归来"));
        // The bookmark was set at 130000 in the track; 10000 into the third chapter means that
        // this chapter starts at 120000.
        QCOMPARE(made.chapterPositionMs, qint64(10000));
        const QList<AudiobookUserBookmark> all = awaitTask(_api->userBookmarks());
        QCOMPARE(all.size(), 2);
        // Chapter indexes count from zero, so index 2 is the third chapter, the one the new
        // bookmark fell into.
        QCOMPARE(all.last().chapterIndex, 2);
        QCOMPARE(all.last().book.id, QStringLiteral("ab-long"));
        awaitTask(_api->deleteBookmark("ab-long", made.id));
        QCOMPARE(awaitTask(_api->bookmarks("ab-long")).size(), 1);
        // The second delete finds nothing, and its 404 must reach the caller. Unlike the reads
        // tested below, a delete does not turn a 404 into an empty result.
        QCOMPARE(statusOf(httpFailureOf(_api->deleteBookmark("ab-long", made.id))), 404);
    }

    // Rows with passedOn false expect the status to be read as "nothing there": 404 and 405 for
    // the list of all bookmarks, 404 for the rules. With 500 and 403 the failure must come
    // through, or a broken or refused request would look like a user who has stored nothing.
    void failuresThatBecomeResults_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("passedOn");
        QTest::newRow("all bookmarks 404") << "/api/v1/me/audiobook/bookmarks" << 404 << false;
        QTest::newRow("all bookmarks 405") << "/api/v1/me/audiobook/bookmarks" << 405 << false;
        QTest::newRow("all bookmarks 500") << "/api/v1/me/audiobook/bookmarks" << 500 << true;
        QTest::newRow("rules 404") << "/api/v1/me/books/:id/playback-rules" << 404 << false;
        QTest::newRow("rules 403") << "/api/v1/me/books/:id/playback-rules" << 403 << true;
    }
    void failuresThatBecomeResults() {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(bool, passedOn);
        _server->route("GET", path, HttpResponse::error(status, "scripted"));
        // The path also selects the call under test: one containing "rules" goes to
        // playbackRules(), the others to userBookmarks(). A row for a third endpoint would need
        // its own branch here.
        const bool rules = path.contains("rules");
        if (passedOn) {
            // The HTTP client's own failure, not ApiError.
            const HttpFailure failure = rules ? httpFailureOf(_api->playbackRules("ab-files"))
                                              : httpFailureOf(_api->userBookmarks());
            QCOMPARE(statusOf(failure), status);
        } else if (rules) {
            QVERIFY(!awaitTask(_api->playbackRules("ab-files")));
        } else {
            QVERIFY(awaitTask(_api->userBookmarks()).isEmpty());
        }
    }

    void playbackRules() {
        const auto stored = awaitTask(_api->playbackRules("ab-files"));
        QVERIFY(stored && stored->updatedAt);
        QCOMPARE(stored->introSkipMs, qint64(3000));
        QVERIFY(!awaitTask(_api->playbackRules("ab-long")));  // 404: none stored
        // A 200 whose body is an array and not an object also counts as no rules, in contrast to
        // the endpoints in repliesOfTheWrongShapeFail(), which raise a read error. Only GET is
        // scripted, so the update below still reaches the backend.
        _server->route("GET", "/api/v1/me/books/:id/playback-rules", HttpResponse::json(QJsonArray{1}));
        QVERIFY(!awaitTask(_api->playbackRules("ab-long")));

        // The segment's values stand in the order chapter index, start, end, enabled, as the
        // expected body shows.
        const BookPlaybackRules saved =
            awaitTask(_api->updatePlaybackRules("ab-long", 30000, 20000, true, {{1, 0, 5000, true}}));
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"intro_skip_ms":30000,"outro_skip_ms":20000,"keep_first_intro":true,)"
                            R"("segments":[{"chapter_index":1,"start_ms":0,"end_ms":5000,"enabled":true}]})"));
        QCOMPARE(saved.introSkipMs, qint64(30000));
        QVERIFY(saved.keepFirstIntro);
        QCOMPARE(saved.segments.size(), 1);
        QVERIFY(saved.updatedAt);
    }

    // One event object is used for both sends, so both carry the same event id. That id is how the
    // backend can tell a repeat from a second stretch of listening.
    void listeningEventSentTwiceCountsOnce() {
        const AudiobookListeningEvent event =
            AudiobookListeningEvent::make("ab-long", "abt-long", 1, 9000, std::chrono::system_clock::now());
        // The check below is on the growth of the list, so it holds whatever events the backend
        // starts with.
        const int before = int(_backend->listeningEvents.size());
        awaitTask(_api->recordListening(event));
        // The reply was lost; the outbox sends the same event again.
        awaitTask(_api->recordListening(event));
        QCOMPARE(int(_backend->listeningEvents.size()), before + 1);
        QCOMPARE(_backend->duplicateEvents, 1);
        const QJsonArray sent = _server->lastRequest().jsonObject().value("events").toArray();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toObject().value("event_id").toString(), event.eventId);
        // Checked on the raw bytes because QJsonObject sorts its keys and so loses the order they
        // were sent in. The prefix is enough: the id that follows is made at run time.
        QVERIFY(_server->lastRequest().body.startsWith(R"({"events":[{"event_id":)"));
    }

    void yearlyReport() {
        const AudiobookReport report = awaitTask(_api->report(2026));
        QCOMPARE(_server->lastRequest().queryValue("year"), QStringLiteral("2026"));
        QCOMPARE(report.totalListenedMs, qint64(75000));
        QCOMPARE(report.heatmap.size(), 2);
        QVERIFY(report.hasHistory());
        // A year without listening is still a successful report, just one without history; it is
        // not a failure.
        QVERIFY(!awaitTask(_api->report(2020)).hasHistory());
    }

    void metadataPlugins() {
        const QList<AudiobookProvider> plugins = awaitTask(_api->providers());
        QCOMPARE(plugins.size(), 2);
        QCOMPARE(plugins.last().adapter, QStringLiteral("script"));
        QCOMPARE(awaitTask(_api->testProvider("meta-books")).value("health_status").toString(), QStringLiteral("healthy"));
        QVERIFY(_server->lastRequest().body.isEmpty());

        const QList<AudiobookSearchMatch> matches = awaitTask(_api->searchProvider("meta-books", "三章", " 林岚 "));
        QCOMPARE(matches.size(), 3);
        // Pins the order of the list with the most confident match first, so matches.first()
        // further down is the 0.9 one that gets applied.
        QCOMPARE(matches.at(0).confidence, 0.9);
        QCOMPARE(matches.at(1).confidence, 0.5);
        QCOMPARE(matches.at(2).confidence, 0.2);
        // The spaces around the author are sent as typed. Trimming matters only for deciding
        // whether the author is blank, as the next call shows: "   " drops the parameter, whereas
        // an empty query is still sent.
        QCOMPARE(_server->lastRequest().queryValue("author"), QStringLiteral(" 林岚 "));
        awaitTask(_api->searchProvider("meta-books", "", "   "));
        QVERIFY(_server->lastRequest().query.hasQueryItem("query"));
        QVERIFY(!_server->lastRequest().query.hasQueryItem("author"));

        const Audiobook applied = awaitTask(_api->applyScrape("ab-long", matches.first()));
        QCOMPARE(applied.narrator, QStringLiteral("周远"));
        QCOMPARE(_server->lastRequest().body, matches.first().toOrderedJson());
    }

    // Separates the two refusals: 403 for a known user who lacks the admin role, 401 for a request
    // without a token. The calls to applyScrape() and the others must fail on the role before
    // their arguments matter.
    void adminRoutesRefuseAPlainUser() {
        auto auth = std::make_shared<test::FakeAuthBackend>();
        auth->addUser({"u1", "alice", "pw"});
        auth->addUser({"u2", "root", "pw", "admin"});
        auth->addSession("plain-token", "alice");
        auth->addSession("admin-token", "root");
        // From here on the fake routes check tokens. Without this the backend accepts requests
        // with no credentials, which is what the other tests rely on.
        _backend->auth = auth;

        useClient(clientWithToken("plain-token"));
        QCOMPARE(statusOf(httpFailureOf(_api->providers())), 403);
        QCOMPARE(statusOf(httpFailureOf(_api->testProvider("meta-books"))), 403);
        QCOMPARE(statusOf(httpFailureOf(_api->searchProvider("meta-books", "q", ""))), 403);
        QCOMPARE(statusOf(httpFailureOf(_api->applyScrape("ab-long", AudiobookSearchMatch{}))), 403);
        QCOMPARE(awaitTask(_api->books()).size(), 3);  // the rest stays open to users

        useClient(clientWithToken("admin-token"));
        QCOMPARE(awaitTask(_api->providers()).size(), 2);
        useClient(plainClient());
        QCOMPARE(statusOf(httpFailureOf(_api->books())), 401);
    }

    // Each id holds characters with a meaning in a path. The recorded target is compared
    // undecoded, because decoding would hide whether a slash was sent as %2F or as a separator.
    void idsGoIntoOnePathSegment() {
        _backend->addBook("a/b c", "Odd", 1);
        QCOMPARE(awaitTask(_api->book("a/b c")).book.id, QStringLiteral("a/b c"));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/books/a%2Fb%20c"));
        awaitTask(_api->saveProgress("a/b c", "t", 1, 2));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/me/books/a%2Fb%20c/progress"));
        _server->clearRequests();
        // Here and below the result of httpFailureOf() is dropped: these ids exist nowhere, so the
        // calls must fail, and what counts is the target they were sent to. The dots stay as they
        // are, but with the slash encoded "..%2F" is no longer a step up the path.
        httpFailureOf(_api->deleteBookmark("a/b c", "../../x y"));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/me/books/a%2Fb%20c/bookmarks/..%2F..%2Fx%20y"));
        httpFailureOf(_api->testProvider("p/q"));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/admin/audiobook/providers/p%2Fq/test"));
        httpFailureOf(_downloads->cancel("../books/ab-long"));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/audiobooks/download/jobs/..%2Fbooks%2Fab-long/cancel"));
        httpFailureOf(_downloads->remove("j 1/x"));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/audiobooks/download/jobs/j%201%2Fx"));
        // With provider and source both empty, the target must end at "chapters" with no query
        // string.
        httpFailureOf(_downloads->chapters("b/1", "", ""));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/audiobooks/download/books/b%2F1/chapters"));
        // The punctuation shown stays unescaped, the same set that JavaScript's encodeURIComponent
        // keeps, while é becomes its two UTF-8 bytes, C3 and A9.
        QCOMPARE(audiobookPathSegment("p(1)!~*'.-_é"), QStringLiteral("p(1)!~*'.-_%C3%A9"));
    }

    // Every scripted reply but the last has status 200, so the failure has to come from reading
    // the body. Values are not converted to fit: the string "12" is no number, and the number 5 is
    // no id.
    void repliesOfTheWrongShapeFail() {
        _server->route("GET", "/api/v1/books", HttpResponse::json(QJsonArray{}));
        QVERIFY(failsWithReadError(_api->books()));
        _server->route("GET", "/api/v1/audiobook/status", HttpResponse::text("ok"));
        QVERIFY(failsWithReadError(_api->status()));
        _server->route("GET", "/api/v1/me/books/:id/progress",
                       HttpResponse::json(QJsonObject{{"position_ms", "12"}}));
        QVERIFY(failsWithReadError(_api->progress("ab-long")));
        _server->route("GET", "/api/v1/audiobooks/download/jobs",
                       HttpResponse::json(QJsonObject{{"jobs", QJsonArray{QJsonObject{{"id", 5}}}}}));
        QVERIFY(failsWithReadError(_downloads->jobs()));
        _server->route("GET", "/api/v1/audiobooks/download/search",
                       HttpResponse::json(QJsonObject{{"books", QJsonArray{QJsonObject{{"chapter_count", "12"}}}}}));
        QVERIFY(failsWithReadError(_downloads->search("x")));
        // A refused status stays the client's own failure.
        _server->route("GET", "/api/v1/audiobooks/download/providers", HttpResponse::error(502, "bad gateway"));
        QCOMPARE(statusOf(httpFailureOf(_downloads->providers())), 502);
    }

    void downloadSearchChaptersAndJobs() {
        const QList<AudiobookDownloadProvider> sources = awaitTask(_downloads->providers());
        QCOMPARE(sources.size(), 1);
        QCOMPARE(sources.first().name, QStringLiteral("示例书源"));

        QList<AudiobookDownloadBook> found = awaitTask(_downloads->search("海"));
        // Takes the query from the raw target to pin the percent-encoding and the order of the
        // parameters. Page 1 and a size of 20 are sent although the caller gives neither.
        QCOMPARE(_server->lastRequest().target.mid(_server->lastRequest().target.indexOf('?')),
                 QByteArray("?q=%E6%B5%B7&page=1&page_size=20"));
        QCOMPARE(found.size(), 2);
        found = awaitTask(_downloads->search("山海", QStringLiteral("src-demo")));
        QCOMPARE(_server->lastRequest().target.mid(_server->lastRequest().target.indexOf('?')),
                 QByteArray("?q=%E5%B1%B1%E6%B5%B7&provider=src-demo&page=1&page_size=20"));
        QCOMPARE(found.size(), 1);

        const QList<AudiobookDownloadChapter> chapters = awaitTask(_downloads->chapters("dl-1", "src-demo", "示例书源"));
        QCOMPARE(chapters.size(), 2);
        QCOMPARE(_server->lastRequest().queryValue("source"), QStringLiteral("示例书源"));

        AudiobookDownloadBook book = found.first();
        // With the author emptied, the expected body still names 常青, so enqueue() must fill the
        // field from something other than book.author.
        book.author.clear();
        QList<AudiobookDownloadChapter> picked = chapters;
        // This is the text "null", and it must arrive as a quoted string, not as a JSON null.
        picked.first().payload.insert("gone", "null");
        QCOMPARE(awaitTask(_downloads->enqueue(book, picked, "src-demo", "high")), 2);
        QCOMPARE(_server->lastRequest().body,
                 QByteArray(R"({"provider_id":"src-demo","book_id":"dl-1","book_title":"山海旧事","author":"常青",)"
                            R"("cover_url":"https://source.example/c/1.jpg","chapters":[)"
                            R"({"id":"dl-1-1","chapter_index":1,"title":"第一回","quality":"high",)"
                            R"("payload":{"gone":"null","track":"a1"}},)"
                            R"({"id":"dl-1-2","chapter_index":2,"title":"第二回","quality":"high","payload":{"track":"a2"}}]})"));
        // The reply holds no count, and the expected result, 1, equals the number of chapters
        // passed in. This scripted route also answers in the backend's place, so the request adds
        // no job to the list read next.
        _server->route("POST", "/api/v1/audiobooks/download/jobs", HttpResponse::json(QJsonObject{}));
        QCOMPARE(awaitTask(_downloads->enqueue(book, picked.mid(0, 1), "src-demo", "standard")), 1);

        QList<AudiobookDownloadJob> jobs = awaitTask(_downloads->jobs());
        QCOMPARE(jobs.size(), 4);
        QCOMPARE(jobs.at(0).title, QStringLiteral("第一回"));
        QCOMPARE(jobs.at(1).title, QStringLiteral("第二回"));
        QCOMPARE(jobs.at(1).totalBytes, qint64(4096));
        awaitTask(_downloads->cancel(jobs.at(2).id));
        QVERIFY(_server->lastRequest().body.isEmpty());
        awaitTask(_downloads->remove("job-a"));
        jobs = awaitTask(_downloads->jobs());
        QCOMPARE(jobs.size(), 3);
        // The job cancelled above stood at index 2. With job-a gone from ahead of it, it is now
        // expected at index 1.
        QCOMPARE(jobs.at(1).status, QStringLiteral("cancelled"));
    }

    // The cover is served by the fake server itself, so the address has the same host as the API.
    // The credentials must be missing because of the call used, not because the host differs.
    void sourceCoversGoWithoutTheServersCredentials() {
        useClient(clientWithToken("plain-token"));
        QByteArray png;
        // The length is given explicitly for these four bytes. The first one, 0x89, is not valid
        // UTF-8 here, so the comparison would fail if the body were handled as text on the way.
        png.append("\x89PNG", 4);
        _server->route("GET", "/covers/1.png", HttpResponse::bytes(png, "image/png"));
        const QByteArray bytes = awaitTask(_downloads->fetchSourceFile(_server->url("/covers/1.png").toString()));
        QCOMPARE(bytes, png);
        // A copy, since the jobs() call below makes another request the last one.
        const test::RecordedRequest fetched = _server->lastRequest();
        QVERIFY(!fetched.hasHeader("Authorization"));
        QVERIFY(!fetched.hasHeader("Cookie"));
        // The same client still signs the server's own calls.
        awaitTask(_downloads->jobs());
        QVERIFY(_server->lastRequest().hasHeader("Authorization"));

        // Neither a file address nor a path without a host is accepted; both end as a read error
        // and not as an HTTP failure.
        QVERIFY(failsWithReadError(_downloads->fetchSourceFile("file:///etc/passwd")));
        QVERIFY(failsWithReadError(_downloads->fetchSourceFile("/api/v1/books")));
    }

    void bookListAndDetailProviders() {
        ProviderContainer container;
        // Must come before the first read, so that the providers built on the HTTP client talk to
        // the fake server.
        container.overrideWithValue(httpClientProvider, plainClient());
        auto books = container.read(audiobookBooksProvider);
        QCOMPARE(awaitTask(books->future()).size(), 3);
        auto detail = container.read(audiobookDetailProvider("ab-long"));
        QCOMPARE(awaitTask(detail->future()).chapters.size(), 3);

        awaitTask(container.read(audiobookApiProvider)->updateBook("ab-long", "改名"));
        // The rename went through the API, not through the providers, so the list and the detail
        // are invalidated one by one. Both are then read again to get the new title from the
        // server.
        container.invalidate(audiobookBooksProvider);
        container.invalidate(audiobookDetailProvider("ab-long"));
        books = container.read(audiobookBooksProvider);
        QCOMPARE(awaitTask(books->future()).first().book.title, QStringLiteral("改名"));
        QCOMPARE(awaitTask(container.read(audiobookDetailProvider("ab-long"))->future()).book.title,
                 QStringLiteral("改名"));

        _server->route("GET", "/api/v1/books", HttpResponse::error(500, "down"));
        container.invalidate(audiobookBooksProvider);
        books = container.read(audiobookBooksProvider);
        // Awaiting the future does two things: it checks that the provider passes on the
        // HttpFailure unchanged, and it lets the request finish, before which hasError() would
        // have nothing to report.
        httpFailureOf(books->future());
        QVERIFY(books->hasError());
    }
};

// Runs on a QCoreApplication, which supplies the event loop that networking needs without
// requiring a display. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(AudiobookApiTest)
#include "tst_audiobook_api.moc"
