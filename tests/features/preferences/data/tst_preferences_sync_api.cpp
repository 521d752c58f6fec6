// The preferences endpoints against the fake server: which replies count as
// a stored payload, which fail, what the PUT sends and with which limits.

#include "features/preferences/data/preferences_sync_api.h"
#include "features/preferences/domain/syncable_preferences.h"

#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_preference_routes.h"
#include "support/test_env.h"

#include <QJsonDocument>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

// Keeps a copy of each request and passes it on unchanged. The timeouts are settings of the client
// and are not sent, so the server cannot report them and they have to be caught here.
class RecordingInterceptor : public HttpInterceptor {
public:
    QList<HttpRequest> sent;
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        sent << request;
        co_return request;
    }
};

// Turns the result of a fetch into one string for table rows: the payload as compact JSON, "none"
// when there is no payload, or "ApiError 500". An error without a status becomes "ApiError -".
QString outcomeOf(QCoro::Task<std::optional<QJsonObject>> task) {
    try {
        const auto payload = awaitTask(std::move(task));
        if (!payload) return QStringLiteral("none");
        return QString::fromUtf8(QJsonDocument(*payload).toJson(QJsonDocument::Compact));
    } catch (const ApiError &error) {
        return QStringLiteral("ApiError %1").arg(error.statusCode() ? QString::number(*error.statusCode()) : "-");
    }
}

}  // namespace

// The fake server lives as long as the test object, while client, recorder and API are rebuilt for
// each test and row. Tests set up routes, call the API, then check the outcome against what the
// server or the recorder saw.
class PreferencesSyncApiTest : public QObject {
    Q_OBJECT

    FakeMoravineServer _server;
    std::shared_ptr<RecordingInterceptor> _recorder;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<PreferencesSyncApi> _api;

private slots:
    void init() {
        // The server is started only if it is not running yet, and before its base URL is read
        // below. Routes and recorded requests are cleared so that the request counts start at
        // zero.
        QVERIFY(_server.isListening() || _server.listen());
        _server.resetRoutes();
        _server.clearRequests();
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _recorder = std::make_shared<RecordingInterceptor>();
        // The recorder is attached to this client alone, so an entry in its list proves that the
        // request went through _client.
        _client->addInterceptor(_recorder);
        _api = std::make_shared<PreferencesSyncApi>(_client);
    }

    void fetchReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        const QByteArray json = "application/json";
        // Only the inner payload object is returned. The updated_at next to it is dropped.
        QTest::newRow("stored payload") << 200 << json << QByteArray(R"({"payload":{"themeMode":"light"},"updated_at":1})")
                                        << R"({"themeMode":"light"})";
        // The body is parsed as JSON even though its content type says plain text.
        QTest::newRow("JSON sent as text") << 200 << QByteArray("text/plain") << QByteArray(R"({"payload":{"a":1}})")
                                           << R"({"a":1})";
        // An empty object is still a stored payload and must stay distinct from "none".
        QTest::newRow("empty payload") << 200 << json << QByteArray(R"({"payload":{}})") << "{}";
        // The body does hold a payload, so it is the 404 status alone that makes this "none". The
        // 401 below gives "none" because its body has no payload, and a 409 that carries one
        // returns it.
        QTest::newRow("404 is nothing stored") << 404 << json << QByteArray(R"({"payload":{"a":1}})") << "none";
        QTest::newRow("401 is an answer without payload") << 401 << json << QByteArray(R"({"error":"unauthorized"})")
                                                          << "none";
        QTest::newRow("any status below 500 is an answer") << 409 << json << QByteArray(R"({"payload":{"a":2}})")
                                                           << R"({"a":2})";
        QTest::newRow("payload not an object") << 200 << json << QByteArray(R"({"payload":"x"})") << "none";
        QTest::newRow("body a list") << 200 << json << QByteArray(R"([{"payload":{}}])") << "none";
        QTest::newRow("body not JSON") << 200 << QByteArray("text/html") << QByteArray("<html>") << "none";
        // From 500 upwards the status wins: the payload in the body is ignored and the fetch
        // throws.
        QTest::newRow("500 fails") << 500 << json << QByteArray(R"({"payload":{"a":1}})") << "ApiError 500";
        QTest::newRow("503 fails") << 503 << json << QByteArray("{}") << "ApiError 503";
    }
    void fetchReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        _server.route("GET", PreferencesSyncApi::path, HttpResponse::bytes(body, contentType, status));
        QCOMPARE(outcomeOf(_api->fetch()), expected);
        // Exactly one request for every row, so a 500 or 503 is not retried.
        QCOMPARE(_server.requestCount(PreferencesSyncApi::path), 1);
        QCOMPARE(_server.lastRequest().method, QByteArray("GET"));
    }

    void fetchFailsWhenTheServerIsUnreachable() {
        _server.stop();
        // With no reply there is no status code, which outcomeOf() shows as a dash.
        QCOMPARE(outcomeOf(_api->fetch()), QStringLiteral("ApiError -"));
        // Later tests share this server, so it has to be running again.
        QVERIFY(_server.restart());
    }

    void pushStoresThePayloadForTheNextFetch() {
        auto backend = test::registerPreferenceRoutes(_server);
        QCOMPARE(outcomeOf(_api->fetch()), QStringLiteral("none"));

        PlayerPreferences record;
        record.themeMode = ThemeMode::light;
        // A whole number is chosen on purpose: Qt's own JSON writer would print 30, but the body
        // must say 30.0, as checked below.
        record.inAppLyricsFontSize = 30;
        const QJsonObject payload = encodeSyncablePreferences(record);
        awaitTask(_api->push(payload));

        const auto put = _server.lastRequest(PreferencesSyncApi::path);
        QCOMPARE(put.method, QByteArray("PUT"));
        QCOMPARE(put.header("Content-Type"), QByteArray("application/json"));
        // The body is compared byte for byte, so the number format and the order of the keys
        // count, not just the parsed content.
        QCOMPARE(put.body, "{\"payload\":" + syncablePreferencesJson(payload) + "}");
        QVERIFY(put.body.contains(R"("inAppLyricsFontSize":30.0)"));
        QCOMPARE(backend->puts, 1);

        const auto fetched = awaitTask(_api->fetch());
        QVERIFY(fetched);
        // After the round trip through the server the payload equals the object that was pushed.
        QCOMPARE(*fetched, payload);
    }

    // Sending and receiving each get their own limit of 10,000 ms. The routes are registered so
    // that the push succeeds and its single request can be examined.
    void pushHasTenSecondLimits() {
        test::registerPreferenceRoutes(_server);
        awaitTask(_api->push(QJsonObject{{"themeMode", "dark"}}));
        QCOMPARE(_recorder->sent.size(), 1);
        QCOMPARE(_recorder->sent[0].sendTimeout, std::optional(std::chrono::milliseconds(10'000)));
        QCOMPARE(_recorder->sent[0].receiveTimeout, std::optional(std::chrono::milliseconds(10'000)));
    }

    // The reply body is never JSON here, so success depends on the status alone. Unlike in
    // fetch(), a 404 is an error for a push.
    void pushStatuses_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("204") << 204 << "ok";
        QTest::newRow("201 with any body") << 201 << "ok";
        QTest::newRow("400") << 400 << "ApiError 400";
        QTest::newRow("404") << 404 << "ApiError 404";
        QTest::newRow("500") << 500 << "ApiError 500";
    }
    void pushStatuses() {
        QFETCH(int, status);
        QFETCH(QString, expected);
        _server.route("PUT", PreferencesSyncApi::path, HttpResponse::bytes("not json", "text/plain", status));
        QString outcome = QStringLiteral("ok");
        try {
            awaitTask(_api->push(QJsonObject{{"themeMode", "dark"}}));
        } catch (const ApiError &error) {
            // An error without a status would appear as -1, which matches no row.
            outcome = QStringLiteral("ApiError %1").arg(error.statusCode().value_or(-1));
        }
        QCOMPARE(outcome, expected);
    }

    void providerUsesTheSharedClient() {
        ProviderScope scope;
        // The override must come before the provider is read. The one recorded request at the end
        // shows that the API used this client and did not make its own.
        scope.container().overrideWithValue(httpClientProvider, _client);
        _server.route("GET", PreferencesSyncApi::path, HttpResponse::json(QJsonObject{{"payload", QJsonObject{{"a", 1}}}}));
        auto api = ProviderContainer::instance().read(preferencesSyncApiProvider);
        QCOMPARE(outcomeOf(api->fetch()), QStringLiteral(R"({"a":1})"));
        QCOMPARE(_recorder->sent.size(), 1);
    }
};

MORAVINE_TEST_CORE_MAIN(PreferencesSyncApiTest)
#include "tst_preferences_sync_api.moc"
