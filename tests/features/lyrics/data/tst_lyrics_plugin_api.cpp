// The lyric plug-in gateway client against the fake server on 127.0.0.1:
// how each reply is read (defaults for missing keys, skipped non-map list
// elements, wrong kinds failing the whole call), the requests it sends
// (paths with an encoded id, the apply body, the 30 s receive limit of the
// gateway calls), and failures turned into ApiError.

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "features/lyrics/data/lyrics_plugin_api.h"

#include "support/await_task.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using namespace std::chrono_literals;

namespace {

// Records what the client sends (after the per-request limits are set).
class RecordingInterceptor : public HttpInterceptor {
public:
    // The copy is taken before the request is handed on unchanged, so recording has no effect on
    // the call itself.
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        requests.append(request);
        co_return request;
    }
    // Kept in sending order. requestsAsSent reads it by index, which works because it awaits each
    // call before starting the next.
    QList<HttpRequest> requests;
};

// Runs the task to its end and turns the outcome into a value: nullopt on success, the caught
// ApiError on an expected failure, and an ApiError with a marker text for any other exception. A
// caller that must tell the last two apart has to compare the message too, since both count as
// having an error.
template <typename T>
std::optional<ApiError> apiErrorOf(QCoro::Task<T> task) {
    try {
        // A QCoro task can be moved but not copied, so the parameter is moved into the wait.
        awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error;
    } catch (...) {
        return ApiError(QStringLiteral("not an ApiError"));
    }
    return std::nullopt;
}

}  // namespace

// Each test sets canned routes on the fake server, calls the client through _api and checks either
// the parsed result or the error from apiErrorOf. Qt Test runs init and cleanup around every data
// row, so routes and recorded requests never carry over from one row to the next.
class TstLyricsPluginApi : public QObject {
    Q_OBJECT

    FakeMoravineServer *_server = nullptr;
    // Shared with the HTTP client, which calls it as an interceptor, while the test keeps this
    // pointer to read the recorded list.
    std::shared_ptr<RecordingInterceptor> _recorder;
    std::shared_ptr<LyricsPluginApi> _api;

    // Sends the body exactly as given, labelled as JSON even when it is not, which lets the
    // malformed rows use it too. The path may hold a pattern such as :id, so one route serves
    // whatever track id a test picks.
    void answer(const QByteArray &method, const QString &path, const QByteArray &body, int status = 200) {
        _server->route(method, path, HttpResponse::bytes(body, "application/json", status));
    }

private slots:
    void init() {
        // The parent would delete the server only together with the test object, so cleanup
        // deletes it after each test; deleting a child also takes it off its parent's list.
        _server = new FakeMoravineServer(this);
        // A failed check in init makes Qt Test skip the test function, so no test runs against a
        // server that is not listening.
        QVERIFY(_server->listen());
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        auto client = std::make_shared<HttpClient>(options);
        _recorder = std::make_shared<RecordingInterceptor>();
        client->addInterceptor(_recorder);
        _api = std::make_shared<LyricsPluginApi>(client);
    }
    void cleanup() {
        _api.reset();
        delete _server;
        _server = nullptr;
    }

    // firstScore and firstDuration are compared only when a row expects candidates; in the other
    // rows their zeros are fillers.
    void searchReplies_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("candidates");
        QTest::addColumn<double>("firstScore");
        QTest::addColumn<qint64>("firstDuration");
        QTest::addColumn<QString>("appliedSource");  // "-": none
        QTest::addColumn<QString>("appliedRemoteId");
        QTest::newRow("no candidates key") << QByteArray("{}") << 0 << 0.0 << qint64(0) << "-" << "";
        // The 1 and the "x" are dropped and the map stays, so one candidate is left. Its 1500.7 ms
        // loses the fraction and becomes 1500, and an "applied" of null counts as none.
        QTest::newRow("non-map element skipped")
            << QByteArray(R"({"candidates":[1,"x",{"id":"a","score":0.9,"duration_ms":1500.7}],"applied":null})") << 1
            << 0.9 << qint64(1500) << "-" << "";
        // A score written as 1, without a decimal point, must be accepted as the double 1.0 and
        // not be refused as the wrong kind.
        QTest::newRow("integer-valued score")
            << QByteArray(R"({"candidates":[{"id":"a","score":1}]})") << 1 << 1.0 << qint64(0) << "-" << "";
        // An applied map without an id still counts as applied, with an empty remote id. This
        // differs from a null or missing "applied", which gives no value.
        QTest::newRow("applied with only a source")
            << QByteArray(R"({"candidates":[],"applied":{"source":"netlyric"}})") << 0 << 0.0 << qint64(0)
            << "netlyric" << "";
        // An explicit null is treated like a missing key, so the candidate is kept with a score of
        // 0.0.
        QTest::newRow("null fields take defaults")
            << QByteArray(R"({"candidates":[{"id":null,"title":null,"score":null,"has_word":null,"album":null}]})") << 1
            << 0.0 << qint64(0) << "-" << "";
    }
    void searchReplies() {
        QFETCH(QByteArray, reply);
        QFETCH(int, candidates);
        QFETCH(double, firstScore);
        QFETCH(qint64, firstDuration);
        QFETCH(QString, appliedSource);
        QFETCH(QString, appliedRemoteId);
        answer("GET", QStringLiteral("/api/v1/tracks/:id/lyrics/remote/search"), reply);
        const RemoteLyricsSearchResult result = awaitTask(_api->search(QStringLiteral("trk-1")));
        QCOMPARE(result.candidates.size(), candidates);
        // first() must not be called on an empty list, so rows that expect no candidates stop at
        // the size check.
        if (candidates > 0) {
            QCOMPARE(result.candidates.first().score, firstScore);
            QCOMPARE(result.candidates.first().durationMs, firstDuration);
        }
        // The "-" marks "nothing applied", because an empty text could not be told apart from an
        // applied entry whose source is empty.
        QCOMPARE(result.applied.has_value(), appliedSource != QLatin1String("-"));
        if (result.applied) {
            QCOMPARE(result.applied->source, appliedSource);
            QCOMPARE(result.applied->remoteId, appliedRemoteId);
        }
    }

    // A value of the wrong kind under a known key fails the whole call, so a
    // garbled reply is never read as "no lyrics".
    void malformedReplies_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("reply");
        const QString search = QStringLiteral("/api/v1/tracks/:id/lyrics/remote/search");
        const QString preview = QStringLiteral("/api/v1/tracks/:id/lyrics/remote/preview");
        const QString apply = QStringLiteral("/api/v1/tracks/:id/lyrics/remote/apply");
        const QString providers = QStringLiteral("/api/v1/admin/lyrics/providers");
        QTest::newRow("search: list body") << QByteArray("GET") << search << QByteArray("[]");
        QTest::newRow("search: candidates a map") << QByteArray("GET") << search << QByteArray(R"({"candidates":{}})");
        // A number inside quotes is not converted: "0.9" fails the call, although 0.9 would be
        // read. The bad value sits under a known key of a map element, so the element is not
        // skipped the way a bare 1 or "x" is.
        QTest::newRow("search: score a text") << QByteArray("GET") << search << QByteArray(R"({"candidates":[{"score":"0.9"}]})");
        QTest::newRow("search: album a number") << QByteArray("GET") << search << QByteArray(R"({"candidates":[{"album":3}]})");
        QTest::newRow("search: applied a list") << QByteArray("GET") << search << QByteArray(R"({"applied":[]})");
        QTest::newRow("preview: lyrics a list") << QByteArray("GET") << preview << QByteArray(R"({"lyrics":[]})");
        QTest::newRow("preview: instrumental a text") << QByteArray("GET") << preview << QByteArray(R"({"lyrics":{"instrumental":"yes"}})");
        QTest::newRow("preview: content a number") << QByteArray("GET") << preview << QByteArray(R"({"lyrics":{"content":1}})");
        // The reply to an apply is parsed as strictly as the others, so a numeric track_id is not
        // turned into text.
        QTest::newRow("apply: track_id a number") << QByteArray("POST") << apply << QByteArray(R"({"applied":{"track_id":7}})");
        QTest::newRow("providers: enabled a text") << QByteArray("GET") << providers << QByteArray(R"({"providers":[{"enabled":"on"}]})");
        QTest::newRow("providers: not JSON") << QByteArray("GET") << providers << QByteArray("<html>");
    }
    void malformedReplies() {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, reply);
        answer(method, path, reply);
        std::optional<ApiError> error;
        // The end of the row's path decides which client method is called, and any path not
        // matched falls through to providers(). A row for a further endpoint therefore needs its
        // own branch here.
        if (path.endsWith(QLatin1String("search")))
            error = apiErrorOf(_api->search(QStringLiteral("t")));
        else if (path.endsWith(QLatin1String("preview")))
            error = apiErrorOf(_api->preview(QStringLiteral("t"), QStringLiteral("c")));
        else if (path.endsWith(QLatin1String("apply")))
            error = apiErrorOf(_api->apply(QStringLiteral("t"), QStringLiteral("c"), std::nullopt));
        else
            error = apiErrorOf(_api->providers());
        QVERIFY(error.has_value());
        // A value alone is not enough, because apiErrorOf also returns one for foreign exceptions;
        // the marker text rules those out.
        QVERIFY(error->message() != QLatin1String("not an ApiError"));
    }

    void previewAndProviderDefaults() {
        answer("GET", QStringLiteral("/api/v1/tracks/:id/lyrics/remote/preview"), "{}");
        // A reply without a "lyrics" key is no failure: it gives a document equal to a
        // default-constructed one.
        QCOMPARE(awaitTask(_api->preview(QStringLiteral("t"), QStringLiteral("c"))), RemoteLyricsDocument());
        // The 5 is skipped, so one provider remains. Its map lacks the adapter and health keys,
        // which is where "generic" and "unknown" below come from.
        answer("GET", QStringLiteral("/api/v1/admin/lyrics/providers"),
               R"({"providers":[{"display_name":"Net","id":"n","enabled":true}, 5]})");
        const auto providers = awaitTask(_api->providers());
        QCOMPARE(providers.size(), 1);
        QCOMPARE(providers.first().displayName, QStringLiteral("Net"));
        QCOMPARE(providers.first().adapter, QStringLiteral("generic"));
        QCOMPARE(providers.first().healthStatus, QStringLiteral("unknown"));
    }

    // Paths, the encoded id, the query, the apply bodies and the receive
    // limits, as the gateway sees them.
    void requestsAsSent() {
        auto lyrics = test::registerLyricRoutes(*_server, 10);
        auto remote = test::registerRemoteLyricRoutes(*_server, lyrics);
        // The slash and the space both need encoding; a raw slash would split the id into two path
        // segments and miss the :id route.
        const QString id = QStringLiteral("a/b c");
        remote->candidates.insert(id, {test::FakeRemoteCandidate::make(QStringLiteral("c1"), 0.9, QStringLiteral("[00:01.00]x"))});

        awaitTask(_api->search(id));
        const RemoteLyricsDocument document = awaitTask(_api->preview(id, QStringLiteral("c1")));
        QCOMPARE(document.lrc, QStringLiteral("[00:01.00]x"));
        // Applied once without a document and once with the previewed one, to cover both forms of
        // the request body.
        awaitTask(_api->apply(id, QStringLiteral("c1"), std::nullopt));
        awaitTask(_api->apply(id, QStringLiteral("c1"), document));
        awaitTask(_api->remove(id));
        awaitTask(_api->providers());

        // The fake server reports the original id, so the encoded form was decoded back to "a/b c"
        // on arrival.
        QCOMPARE(remote->searchedTracks, QStringList{id});
        QCOMPARE(remote->previewedCandidates, QStringList{QStringLiteral("c1")});
        QCOMPARE(remote->applyBodies.size(), 2);
        // Comparing the whole object also proves that no other key is sent when no document is
        // given.
        QCOMPARE(remote->applyBodies.at(0), (QJsonObject{{QStringLiteral("candidate_id"), QStringLiteral("c1")}}));
        const QJsonObject full = remote->applyBodies.at(1);
        QCOMPARE(full.value(QLatin1String("content")).toString(), QStringLiteral("[00:01.00]x"));
        QCOMPARE(full.value(QLatin1String("source")).toString(), QStringLiteral("fakelyric"));
        // For these three only the presence of the key is checked, not its value.
        QVERIFY(full.contains(QLatin1String("word_timed")));
        QVERIFY(full.contains(QLatin1String("translated_lrc")));
        QVERIFY(full.contains(QLatin1String("romanized_lrc")));
        // A missing key would read as undefined, which is not equal to false, so this check needs
        // the key to be sent.
        QCOMPARE(full.value(QLatin1String("instrumental")), QJsonValue(false));
        QCOMPARE(remote->removeRequests, 1);

        const auto &sent = _recorder->requests;
        // By position: 0 search, 1 preview, 2 and 3 the two applies, 4 remove, 5 providers. The
        // index checks below depend on this order.
        QCOMPARE(sent.size(), 6);
        // The slash becomes %2F and the space %20, which keeps the id in one segment.
        QVERIFY(sent.at(0).options.path.contains(QLatin1String("/api/v1/tracks/a%2Fb%20c/lyrics/remote/search")));
        for (int i : {0, 1, 2, 3}) QCOMPARE(sent.at(i).receiveTimeout, std::optional(30000ms));
        // remove and providers keep the client's own limit.
        QCOMPARE(sent.at(4).receiveTimeout, std::nullopt);
        QCOMPARE(sent.at(5).receiveTimeout, std::nullopt);
    }

    void failuresBecomeApiErrors_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
    }
    void failuresBecomeApiErrors() {
        QFETCH(int, status);
        // The wildcard stands for any method and for the last segment, so one route answers
        // search, preview and apply. Remove has no segment after "remote" and gets its own DELETE
        // route further down.
        _server->route("*", QStringLiteral("/api/v1/tracks/:id/lyrics/remote/*"),
                       HttpResponse::error(status, QStringLiteral("Gateway says no")));
        // All three calls finish while the list is being built, before the loop body checks the
        // first result.
        for (auto error : {apiErrorOf(_api->search(QStringLiteral("t"))),
                           apiErrorOf(_api->preview(QStringLiteral("t"), QStringLiteral("c"))),
                           apiErrorOf(_api->apply(QStringLiteral("t"), QStringLiteral("c"), std::nullopt))}) {
            QVERIFY(error);
            QCOMPARE(error->statusCode(), std::optional(status));
            QCOMPARE(error->message(), QStringLiteral("Gateway says no"));
        }
        _server->route("DELETE", QStringLiteral("/api/v1/tracks/:id/lyrics/remote"),
                       HttpResponse::error(status, QStringLiteral("Gateway says no")));
        QCOMPARE(apiErrorOf(_api->remove(QStringLiteral("t")))->statusCode(), std::optional(status));
        // No server at all.
        _server->stop();
        // With no server there is no HTTP reply, so neither a status nor a message is compared,
        // only that the call failed.
        QVERIFY(apiErrorOf(_api->search(QStringLiteral("t"))).has_value());
    }

    // What a previewed document yields as lyrics and as preview lines.
    void documentContentAndPreview() {
        RemoteLyricsDocument d;
        d.wordTimed = QStringLiteral("[1000,400](1000,400,0)Hi");
        d.lrc = QStringLiteral("[00:01.00]Hi");
        d.translatedLrc = QStringLiteral("  [00:01.00]你好  ");
        // The word-timed text is chosen over the plain lrc, and the translation follows on a new
        // line with its outer spaces trimmed.
        QCOMPARE(d.content(), QStringLiteral("[1000,400](1000,400,0)Hi\n[00:01.00]你好"));
        d.wordTimed = QStringLiteral("   ");
        // Word-timed text of nothing but spaces counts as absent, so the plain lrc takes its
        // place.
        QCOMPARE(d.content(), QStringLiteral("[00:01.00]Hi\n[00:01.00]你好"));
        // The preview has the time tag removed and leaves out the translation.
        QCOMPARE(d.previewLines(), QStringList{QStringLiteral("Hi")});
        d.lrc = QString();
        // With neither main text present the translation stands alone, without a leading line
        // break.
        QCOMPARE(d.content(), QStringLiteral("[00:01.00]你好"));
        RemoteLyricsDocument many;
        QStringList lines;
        for (int i = 0; i < 70; ++i) lines << QStringLiteral("[00:%1.00]<00:%1.50>Line %2").arg(i % 60, 2, 10, QLatin1Char('0')).arg(i) << QString();
        many.lrc = lines.join(QLatin1Char('\n'));
        const QStringList preview = many.previewLines();
        // The 70 texts exceed the preview's limit, so it stops at 60 lines.
        QCOMPARE(preview.size(), 60);
        // Both the line tag in square brackets and the word tag in angle brackets are gone.
        QCOMPARE(preview.first(), QStringLiteral("Line 0"));
    }
};

// The .moc include that follows is needed because the Q_OBJECT class is defined in a source file
// and not in a header.
MORAVINE_TEST_CORE_MAIN(TstLyricsPluginApi)
#include "tst_lyrics_plugin_api.moc"
