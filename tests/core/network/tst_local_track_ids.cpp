// A local file's id ("local:" and its path) never leaves the device. The
// HTTP client refuses any request that carries one before an interceptor
// runs or a byte is sent (the fake server records nothing), and every media
// address built for the server (stream, artwork, spectrogram) comes out
// empty for such an id, with or without a token. Server ids, and texts that
// only look like the prefix outside an id, pass.

#include "core/diagnostics/diag_log.h"
#include "core/network/http_client.h"
#include "core/network/local_track_ids.h"
#include "core/network/media_access_token.h"
#include "features/player/data/stream_url.h"
#include "features/player/domain/spectrum_verdict.h"
#include "features/player/presentation/player_display_format.h"
#include "library/presentation/library_presentation.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;

namespace {

const QString kLocalId = QStringLiteral("local:/home/alice/Music/Private Song.mp3");

QString encoded(const QString &id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// Counts the requests that reached the interceptor chain.
class CountingInterceptor : public HttpInterceptor {
public:
    int requests = 0;
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        ++requests;
        co_return request;
    }
};

}  // namespace

class TestLocalTrackIds : public QObject {
    Q_OBJECT

    FakeMoravineServer _server;

private slots:
    void initTestCase() {
        QVERIFY(_server.listen());
        _server.route("GET", "/api/v1/tracks", HttpResponse::json(QJsonObject{{"tracks", QJsonArray()}}));
        _server.route("GET", "/api/v1/search", HttpResponse::json(QJsonObject()));
    }
    void init() { _server.clearRequests(); }
    void cleanup() { MediaAccessToken::clear(); }

    void recognisesLocalIdsInPathsAndIdQueries_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("carries");
        const QString base = QStringLiteral("http://nas:8080");
        QTest::newRow("artwork") << base + "/api/v1/tracks/" + encoded(kLocalId) + "/artwork?access_token=x" << true;
        QTest::newRow("details") << base + "/api/v1/tracks/" + encoded(kLocalId) << true;
        QTest::newRow("path not encoded") << base + "/api/v1/tracks/local:/home/a.mp3/stream" << true;
        QTest::newRow("ids list") << base + "/api/v1/tracks?ids=7," + encoded(kLocalId) << true;
        QTest::newRow("track_id") << base + "/api/v1/events?track_id=" + encoded(kLocalId) << true;
        QTest::newRow("trackIds padded") << base + "/api/v1/x?trackIds=%20" + encoded(kLocalId) << true;
        QTest::newRow("server id") << base + "/api/v1/tracks/trk-1/artwork?size=256" << false;
        QTest::newRow("ids of the server") << base + "/api/v1/tracks?ids=1,2,3" << false;
        QTest::newRow("search text") << base + "/api/v1/search?q=local:%20mix" << false;
        QTest::newRow("prefix inside a segment") << base + "/api/v1/tracks/notlocal:x" << false;
    }
    void recognisesLocalIdsInPathsAndIdQueries() {
        QFETCH(QString, url);
        QFETCH(bool, carries);
        const QUrl parsed(url);
        QCOMPARE(carriesLocalTrackId(parsed), carries);
        const QString withheld = withoutLocalTrackIds(parsed).toString(QUrl::FullyDecoded);
        QVERIFY2(!withheld.contains(QStringLiteral("alice")) && !withheld.contains(QStringLiteral("/home")),
                 qPrintable(withheld));
    }

    void clientRefusesARequestThatCarriesOne_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("track by id") << QStringLiteral("/api/v1/tracks/") + encoded(kLocalId);
        QTest::newRow("lookup by ids") << QStringLiteral("/api/v1/tracks?ids=") + encoded(kLocalId);
        QTest::newRow("lyrics") << QStringLiteral("/api/v1/tracks/") + encoded(kLocalId) + QStringLiteral("/lyrics");
        QTest::newRow("absolute") << _server.url(QStringLiteral("/api/v1/tracks/") + encoded(kLocalId) +
                                                 QStringLiteral("/artwork")).toString(QUrl::FullyEncoded);
    }
    void clientRefusesARequestThatCarriesOne() {
        QFETCH(QString, path);
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        HttpClient client(options);
        auto counting = std::make_shared<CountingInterceptor>();
        client.addInterceptor(counting);
        const int logged = DiagLog::exportText().count(QStringLiteral("local_track_id_refused"));
        try {
            auto call = client.send(HttpRequest::get(path));
            awaitTask(std::move(call));
            QFAIL("a request with a local id was sent");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.error(), localTrackIdRefusedMessage());
            QVERIFY(!failure.response());
            const QString where = failure.requestOptions().uri().toString(QUrl::FullyDecoded);
            QVERIFY2(!where.contains(QStringLiteral("alice")), qPrintable(where));
        }
        QCOMPARE(_server.requestCount(), 0);
        QCOMPARE(counting->requests, 0);
        QCOMPARE(DiagLog::exportText().count(QStringLiteral("local_track_id_refused")), logged + 1);
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("alice")));

        // The same client still sends what carries none.
        auto fine = client.send(HttpRequest::get(QStringLiteral("/api/v1/tracks"), {{"ids", "1,2"}}));
        awaitTask(std::move(fine));
        auto search = client.send(HttpRequest::get(QStringLiteral("/api/v1/search"), {{"q", "local: mix"}}));
        awaitTask(std::move(search));
        QCOMPARE(_server.requestCount(), 2);
    }

    // A JSON body that names a local id under an id key is refused like
    // such an address; titles that only look like one pass.
    void clientRefusesABodyThatNamesOne_data() {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<bool>("refused");
        QTest::newRow("track_id") << QJsonValue(QJsonObject{{"track_id", kLocalId}, {"title", "Diary"}}) << true;
        QTest::newRow("nested track") << QJsonValue(QJsonObject{{"track", QJsonObject{{"id", kLocalId}}}}) << true;
        QTest::newRow("track_ids") << QJsonValue(QJsonObject{{"track_ids", QJsonArray{"7", kLocalId}}}) << true;
        QTest::newRow("tracks list") << QJsonValue(QJsonObject{{"tracks", QJsonArray{QJsonObject{{"id", "7"}},
                                                                                     QJsonObject{{"id", kLocalId}}}}})
                                     << true;
        QTest::newRow("ids text") << QJsonValue(QJsonObject{{"ids", "7, " + kLocalId}}) << true;
        QTest::newRow("server ids") << QJsonValue(QJsonObject{{"track_ids", QJsonArray{"7", "8"}}}) << false;
        QTest::newRow("title only") << QJsonValue(QJsonObject{{"id", "7"}, {"title", "local: mix"}}) << false;
    }
    void clientRefusesABodyThatNamesOne() {
        QFETCH(QJsonValue, body);
        QFETCH(bool, refused);
        _server.route("POST", "/api/v1/local-output/play", HttpResponse::json(QJsonObject{{"ok", true}}));
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        HttpClient client(options);
        auto call = client.send(HttpRequest::post(QStringLiteral("/api/v1/local-output/play")).withJson(body));
        try {
            awaitTask(std::move(call));
            QVERIFY2(!refused, "a body with a local id was sent");
        } catch (const HttpFailure &failure) {
            QVERIFY2(refused, qPrintable(failure.error()));
            QCOMPARE(failure.error(), localTrackIdRefusedMessage());
        }
        QCOMPARE(_server.requestCount(), refused ? 0 : 1);
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("alice")));
    }

    void mediaAddressesOfALocalIdAreEmpty() {
        MediaAccessToken::useSession(_server.baseUrl().toString(), QStringLiteral("session-token"));
        const QString base = _server.baseUrl().toString();
        QCOMPARE(trackArtworkUrl(base, kLocalId, 256), QString());
        QCOMPARE(buildArtworkUrl(base, kLocalId), QString());
        QCOMPARE(spectrogramUrl(base, kLocalId, 800), QString());
        QVERIFY(buildTrackStreamUri(base, true, QStringLiteral("mp3"), kLocalId, PlaybackTranscodingSettings(),
                                    TrackStreamOptions())
                    .isEmpty());
        QVERIFY(appendMediaAccessToken(QUrl(base + "/api/v1/tracks/" + encoded(kLocalId) + "/stream")).isEmpty());
        QVERIFY(refreshMediaAccessToken(QUrl(base + "/api/v1/tracks/" + encoded(kLocalId) + "/lyrics")).isEmpty());

        // A server id still gets its address and token.
        const QString artwork = trackArtworkUrl(base, QStringLiteral("trk-1"), 256);
        QVERIFY(artwork.contains(QStringLiteral("/api/v1/tracks/trk-1/artwork")));
        QVERIFY(artwork.contains(QStringLiteral("access_token=session-token")));
        QVERIFY(!buildTrackStreamUri(base, true, QStringLiteral("mp3"), QStringLiteral("trk-1"),
                                     PlaybackTranscodingSettings(), TrackStreamOptions())
                     .isEmpty());
    }
};

MORAVINE_TEST_CORE_MAIN(TestLocalTrackIds)
#include "tst_local_track_ids.moc"
