// Stream URLs, the relay cookie, the stream-origin probe against the fake
// server, the audio-format names and the credential redaction.

#include "core/config/fnos_relay_domains.h"
#include "core/diagnostics/redaction.h"
#include "core/network/http_client.h"
#include "core/network/media_access_token.h"
#include "features/player/data/stream_url.h"
#include "features/player/domain/audio_format.h"

#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/test_env.h"

#include <QUrlQuery>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

// Test table cells are stored through Qt's meta-type system, which has to know these types. The
// macro specialises a Qt template and so must stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(moravine::PlaybackTranscodingSettings)

namespace {

// The relay rows build their hosts from this name, and init() registers it, so they do not depend
// on the built-in domain list.
const QString kRelayDomain = QStringLiteral("relay.example");

// Gives "key=value" entries in the order they have in the URL. Comparing the list therefore checks
// the order of the parameters too, and an extra or repeated one fails.
QStringList queryKeys(const QUrl &url) {
    QStringList keys;
    for (const auto &[key, value] : QUrlQuery(url).queryItems()) keys << key + QLatin1Char('=') + value;
    return keys;
}

// Applies the changes to default settings, so each row names just what differs from the defaults.
PlaybackTranscodingSettings transcoding(PlaybackTranscodingSettings::Changes changes) {
    return PlaybackTranscodingSettings().copyWith(changes);
}

}  // namespace

class TestStreamUrl : public QObject {
    Q_OBJECT

private slots:
    // The token and the relay domains are process-wide. Qt Test runs init() before each test and
    // each table row, so no row sees a token left by the one before.
    void init() {
        MediaAccessToken::clear();
        setFnosRelayDomains({kRelayDomain, QStringLiteral("relay2.example")});
    }
    void cleanupTestCase() {
        MediaAccessToken::clear();
        resetFnosRelayDomains();
    }

    void streamUri_data() {
        QTest::addColumn<PlaybackTranscodingSettings>("settings");
        QTest::addColumn<bool>("isLan");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QStringList>("query");

        const PlaybackTranscodingSettings plain;
        QTest::newRow("direct flac") << plain << true << "flac" << QStringList{"access_token=session"};
        // Enabling transcoding is enough: mp3 and 192k are the defaults, which other rows rely on
        // as well.
        QTest::newRow("mp3 at 192k") << transcoding({.enabled = true}) << false << "flac"
                                     << QStringList{"transcode=mp3", "bitrate=192k", "access_token=session"};
        // The settings still hold the default 192k here, but it must not be sent for wav.
        QTest::newRow("wav has no bitrate")
            << transcoding({.enabled = true, .format = PlaybackTranscodingFormat::wav}) << false << "flac"
            << QStringList{"transcode=wav", "access_token=session"};
        // The enabled switch stays off; the LAN strategy alone starts transcoding because isLan is
        // true. The next row has the same strategy with isLan false and gets the direct stream.
        QTest::newRow("lan strategy on a LAN connection")
            << transcoding({.format = PlaybackTranscodingFormat::aac, .bitrate = QStringLiteral("256k"),
                            .lanStrategy = PlaybackStrategy::transcode})
            << true << "flac" << QStringList{"transcode=aac", "bitrate=256k", "access_token=session"};
        QTest::newRow("lan strategy on a public connection")
            << transcoding({.lanStrategy = PlaybackStrategy::transcode}) << false << "flac"
            << QStringList{"access_token=session"};
        // The WAN strategy applies for isLan false. The source being an mp3 already does not
        // prevent the conversion to opus.
        QTest::newRow("wan strategy on a public connection")
            << transcoding({.format = PlaybackTranscodingFormat::opus, .wanStrategy = PlaybackStrategy::transcode})
            << false << "mp3" << QStringList{"transcode=opus", "bitrate=192k", "access_token=session"};
        QTest::newRow("force direct wins") << transcoding({.enabled = true, .forceDirect = true}) << false << "flac"
                                           << QStringList{"access_token=session"};
        // DFF is the exception to force direct: it is still converted, and to flac without a
        // bitrate, not to the mp3 that the settings would give.
        QTest::newRow("force direct, DFF still flac") << transcoding({.enabled = true, .forceDirect = true}) << false
                                                      << "dff" << QStringList{"transcode=flac", "access_token=session"};
        // The extension is matched without regard to its leading dot or its case, and DFF is
        // converted even with default settings.
        QTest::newRow("DFF without transcoding") << plain << false << ".DFF"
                                                 << QStringList{"transcode=flac", "access_token=session"};
        QTest::newRow("strm proxied") << transcoding({.strmStrategy = StrmPlaybackStrategy::proxy}) << false << "strm"
                                      << QStringList{"proxy=1", "access_token=session"};
        QTest::newRow("strm redirected") << plain << false << "strm" << QStringList{"access_token=session"};
        // Proxying and transcoding are independent, so both parameters appear, transcoding first.
        // The extension also has blanks around it that must be trimmed before strm is recognised.
        QTest::newRow("strm proxied and transcoded")
            << transcoding({.enabled = true, .strmStrategy = StrmPlaybackStrategy::proxy}) << true << " .Strm "
            << QStringList{"transcode=mp3", "bitrate=192k", "proxy=1", "access_token=session"};
    }

    void streamUri() {
        QFETCH(PlaybackTranscodingSettings, settings);
        QFETCH(bool, isLan);
        QFETCH(QString, extension);
        QFETCH(QStringList, query);
        // The session is set for the bare server address, while the stream base below adds
        // "/music/" with a trailing slash. The expected path holds that prefix once and no double
        // slash.
        MediaAccessToken::useSession(QStringLiteral("http://nas.local:8080"), QStringLiteral("session"));
        const QUrl uri = buildTrackStreamUri(QStringLiteral("http://nas.local:8080/music/"), isLan, extension,
                                             QStringLiteral("trk 1/a"), settings);
        // The slash in the id has to travel as %2F, or "trk 1/a" would become two path segments
        // and miss the track route. Reading the path fully encoded shows it as it is sent.
        QCOMPARE(uri.path(QUrl::FullyEncoded), QStringLiteral("/music/api/v1/tracks/trk%201%2Fa/stream"));
        QCOMPARE(queryKeys(uri), query);
    }

    // The steps share the process-wide token state and must run in this order: no token, then
    // session and media token together, then the media token alone.
    void streamUriCarriesServerSeekAndTheRightToken() {
        // No session token: the media token is used; none at all: no parameter.
        QUrl uri = buildTrackStreamUri(QStringLiteral("http://nas:1"), false, std::nullopt, QStringLiteral("t1"),
                                       PlaybackTranscodingSettings(), {.startMs = 61500, .seekNonce = 7});
        // 61500 ms is 61.5 s into the track. init() has cleared the tokens, so there is no
        // access_token entry, not even an empty one.
        QCOMPARE(queryKeys(uri), (QStringList{"start_ms=61500", "seek_nonce=7"}));

        MediaAccessToken::useSession(QStringLiteral("http://nas:1"), QStringLiteral("session"));
        MediaAccessToken::setMediaToken(QStringLiteral("media"));
        // A start of 0 counts as given and is sent as start_ms=0, whereas the missing nonce adds
        // nothing. With both tokens set, the session token wins although the media token was set
        // later.
        uri = buildTrackStreamUri(QStringLiteral("http://nas:1"), false, QStringLiteral("mp3"), QStringLiteral("t1"),
                                  transcoding({.enabled = true}), {.startMs = 0});
        QCOMPARE(queryKeys(uri), (QStringList{"transcode=mp3", "bitrate=192k", "start_ms=0", "access_token=session"}));

        // Clearing removes the session; the media token is then set again so that it is the one
        // token left.
        MediaAccessToken::clear();
        MediaAccessToken::setMediaToken(QStringLiteral("media"));
        // An empty base address still gives a well-formed URL. Its host lies under the reserved
        // .invalid domain, which does not resolve, so a request fails instead of reaching some
        // other server.
        uri = buildTrackStreamUri(QString(), false, QStringLiteral("mp3"), QStringLiteral("t1"), PlaybackTranscodingSettings());
        QCOMPARE(uri.host(), QStringLiteral("unconfigured.moravine.invalid"));
        QCOMPARE(queryKeys(uri), (QStringList{"access_token=media"}));
    }

    void relayCookieOnlyForRelayHosts_data() {
        QTest::addColumn<bool>("relayMode");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("streamUrl");
        QTest::addColumn<QString>("cookie");  // empty: no headers

        const QString relay = QStringLiteral("https://nas1.") + kRelayDomain + QStringLiteral("/app/moravine");
        // The full cookie needs a relay host over https and a token, which is then sent under two
        // names.
        QTest::newRow("relay mode with a token") << true << relay << "tok" << relay + "/api/v1/tracks/t/stream"
                                                 << "mode=relay; fnos-token=tok; token=tok";
        // The host alone is enough: with relay mode off, the cookie is the same as in the row
        // above.
        QTest::newRow("relay host without relay mode") << false << relay << "tok" << relay + "/api/v1/tracks/t/stream"
                                                       << "mode=relay; fnos-token=tok; token=tok";
        QTest::newRow("relay without a token") << true << relay << "" << relay + "/x" << "mode=relay";
        // A token is configured, but neither the mode nor the host points to the relay, so no
        // header is made at all.
        QTest::newRow("token, LAN stream") << false << "http://192.168.1.5:8080" << "tok"
                                           << "http://192.168.1.5:8080/api/v1/tracks/t/stream" << "";
        // Relay mode still adds its marker, but the token stays out because the stream goes to a
        // host outside the relay domains.
        QTest::newRow("relay mode, stream on a LAN address") << true << relay << "tok"
                                                             << "http://192.168.1.5/api/v1/tracks/t/stream" << "mode=relay";
        // The host matches, but plain http would carry the token in clear text, so just the mode
        // is sent.
        QTest::newRow("relay host over plain http") << true << relay << "tok"
                                                    << "http://nas1." + kRelayDomain + "/api/v1/tracks/t/stream"
                                                    << "mode=relay";
        // The domain appears in the URL text but not in the host. A search through the whole URL
        // would send the token to a foreign server.
        QTest::newRow("relay domain only in the query") << false << "https://evil.example" << "tok"
                                                        << "https://evil.example/?x=." + kRelayDomain << "";
        // The host becomes evilrelay.example, which ends in the relay domain without a dot before
        // it. The comparison has to stop at a label boundary, not merely at a matching suffix.
        QTest::newRow("look-alike host") << false << "https://evil" + kRelayDomain << "tok"
                                         << "https://evil" + kRelayDomain + "/x" << "";
    }

    void relayCookieOnlyForRelayHosts() {
        QFETCH(bool, relayMode);
        QFETCH(QString, baseUrl);
        QFETCH(QString, token);
        QFETCH(QString, streamUrl);
        QFETCH(QString, cookie);
        ServerConfig config;
        config.baseUrl = baseUrl;
        config.configured = true;
        config.isRelayMode = relayMode;
        // An empty cell leaves the token unset instead of storing an empty string.
        if (!token.isEmpty()) config.fnosToken = token;
        const auto headers = playerHttpHeaders(config, QUrl(streamUrl));
        // "No cookie" means no header map at all, not a map without entries.
        if (cookie.isEmpty()) {
            QVERIFY(!headers);
        } else {
            QVERIFY(headers);
            QCOMPARE(headers->keys(), QStringList{"Cookie"});
            QCOMPARE(headers->value("Cookie"), cookie);
        }
        // Without a server configuration there are no headers, even in the rows whose stream URL
        // is on a relay host.
        QVERIFY(!playerHttpHeaders(std::nullopt, QUrl(streamUrl)));
    }

    void originProbe_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("header");  // empty: none sent
        QTest::addColumn<std::optional<qint64>>("expected");
        QTest::newRow("61500") << 200 << QByteArray("61500") << std::optional<qint64>(61500);
        // An origin of 0 is a real answer and must stay distinct from none. Status 206 counts as
        // success like 200.
        QTest::newRow("zero") << 206 << QByteArray("0") << std::optional<qint64>(0);
        QTest::newRow("negative") << 200 << QByteArray("-5") << std::optional<qint64>();
        // The whole header must be a number; the leading 12 is not taken on its own.
        QTest::newRow("not a number") << 200 << QByteArray("12s") << std::optional<qint64>();
        QTest::newRow("no header") << 200 << QByteArray() << std::optional<qint64>();
        QTest::newRow("404 without header") << 404 << QByteArray() << std::optional<qint64>();
        // A 404 that carries the header is still believed, while the 500 in the next row is not.
        // The status alone therefore does not decide; without the header a 404 gives none.
        QTest::newRow("404 with header") << 404 << QByteArray("1200") << std::optional<qint64>(1200);
        QTest::newRow("500 with header") << 500 << QByteArray("1200") << std::optional<qint64>();
    }

    void originProbe() {
        QFETCH(int, status);
        QFETCH(QByteArray, header);
        QFETCH(std::optional<qint64>, expected);
        FakeMoravineServer server;
        QVERIFY(server.listen());
        // The handler refers to the row's status and header by reference, which works because the
        // server lives no longer than this function. An empty cell sends no header, instead of a
        // header with an empty value.
        server.route("HEAD", QStringLiteral("/api/v1/tracks/:id/stream"), [&](const RecordedRequest &) {
            HttpResponse response = HttpResponse::empty(status);
            if (!header.isEmpty()) response.withHeader("X-Moravine-Stream-Origin-Ms", header);
            return response;
        });
        StreamOriginProbe probe(std::make_shared<HttpClient>());
        // The probe takes a full stream URL. The checks below make sure it asks with HEAD, so no
        // audio is transferred, and passes the query on unchanged.
        const auto origin = awaitTask(probe.probeStreamOrigin(server.url("/api/v1/tracks/t1/stream?start_ms=61500&access_token=x")));
        QCOMPARE(origin, expected);
        QCOMPARE(server.lastRequest().method, QByteArray("HEAD"));
        QCOMPARE(server.lastRequest().queryValue("start_ms"), QStringLiteral("61500"));
    }

    void originProbeAgainstTheStreamRoute() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto streams = moravine::test::registerStreamRoutes(server);
        // The tone length is what limits the origin: 1500 lies within the 3000 ms and comes back
        // as it is, while 9000 is cut to 3000.
        streams->toneDurationMs = 3000;
        StreamOriginProbe probe(std::make_shared<HttpClient>());
        QCOMPARE(awaitTask(probe.probeStreamOrigin(server.url("/api/v1/tracks/t1/stream?start_ms=1500"))),
                 std::optional<qint64>(1500));
        // Past the end: the server starts at the end.
        QCOMPARE(awaitTask(probe.probeStreamOrigin(server.url("/api/v1/tracks/t1/stream?start_ms=9000"))),
                 std::optional<qint64>(3000));
        streams->missing.insert(QStringLiteral("gone"));
        QCOMPARE(awaitTask(probe.probeStreamOrigin(server.url("/api/v1/tracks/gone/stream?start_ms=10"))),
                 std::optional<qint64>());
        // Three probes make three requests, so the failed one is not repeated.
        QCOMPARE(streams->requests.size(), 3);
        QCOMPARE(streams->requests.first().method, QByteArray("HEAD"));
    }

    void aNewProbeCancelsThePendingOne() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        // Keeps the responders of /slow without answering, which leaves each such request pending
        // for as long as the test needs.
        QList<HttpResponder> held;
        server.routeDeferred("HEAD", QStringLiteral("/slow"), [&](const RecordedRequest &, HttpResponder responder) {
            held.append(responder);
        });
        server.route("HEAD", QStringLiteral("/fast"),
                     HttpResponse::empty(200).withHeader("X-Moravine-Stream-Origin-Ms", "42"));
        StreamOriginProbe probe(std::make_shared<HttpClient>());

        // The outer optional tells whether the probe has ended, the inner one what it returned.
        // With a single optional, "still pending" and "ended with none" would look the same.
        std::optional<std::optional<qint64>> first;
        // The coroutine reaches its captures through the lambda object, so the lambda needs a name
        // and must outlive the coroutine. Calling a temporary would leave the captures dangling
        // after the first suspension.
        auto firstTask = [&]() -> QCoro::Task<void> { first = co_await probe.probeStreamOrigin(server.url("/slow")); };
        // QCoro tasks start at once: the call runs up to the first suspension and returns while
        // the request is under way.
        firstTask();
        // Waits until the server holds the request, so that the second probe really meets a
        // pending one.
        QTRY_COMPARE_WITH_TIMEOUT(held.size(), 1, 20000);
        QCOMPARE(awaitTask(probe.probeStreamOrigin(server.url("/fast"))), std::optional<qint64>(42));
        // The cancelled probe must end by itself, with none, although the server has not answered
        // it. A caller waiting on it is not left hanging.
        QTRY_VERIFY_WITH_TIMEOUT(first.has_value(), 20000);
        QCOMPARE(*first, std::optional<qint64>());

        // cancelStreamOriginRequests ends a pending probe with none.
        std::optional<std::optional<qint64>> third;
        auto thirdTask = [&]() -> QCoro::Task<void> { third = co_await probe.probeStreamOrigin(server.url("/slow")); };
        thirdTask();
        // The first responder is still in the list, so the second slow request brings the count to
        // 2.
        QTRY_COMPARE_WITH_TIMEOUT(held.size(), 2, 20000);
        probe.cancelStreamOriginRequests();
        QTRY_VERIFY_WITH_TIMEOUT(third.has_value(), 20000);
        QCOMPARE(*third, std::optional<qint64>());
    }

    // The first column picks the function: "path" reads the extension from a path, "normalize"
    // takes a MIME type, codec name or extension. Both return none for what they cannot name.
    void formatNames_data() {
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("input");
        QTest::addColumn<std::optional<QString>>("expected");
        const std::optional<QString> none;
        QTest::newRow("audio/mpeg") << "normalize" << "audio/mpeg" << std::optional<QString>("mp3");
        QTest::newRow("MP4A.40.2") << "normalize" << "MP4A.40.2" << std::optional<QString>("aac");
        QTest::newRow("x-wavpack") << "normalize" << "x-wavpack" << std::optional<QString>("wv");
        QTest::newRow(".AIF") << "normalize" << ".AIF" << std::optional<QString>("aiff");
        QTest::newRow("pcm_s16le") << "normalize" << "pcm_s16le" << std::optional<QString>("wav");
        QTest::newRow("unknown") << "normalize" << "unknown" << none;
        QTest::newRow("dsd") << "normalize" << "DSD64" << std::optional<QString>("dff");
        // Query and fragment are cut off before the extension is read, and the case is ignored:
        // "Song.FLAC?x=1#frag" gives flac.
        QTest::newRow("flac with query and fragment") << "path" << "Song.FLAC?x=1#frag" << std::optional<QString>("flac");
        QTest::newRow("name ending in a dot") << "path" << "song." << none;
        QTest::newRow("path without a dot") << "path" << "/music/song" << none;
        // The one dot stands after the question mark. Cutting the query first leaves
        // "/music/song", so the result is none and not mp3.
        QTest::newRow("dot only in the query") << "path" << "/music/song?v=1.mp3" << none;
        QTest::newRow("blank") << "path" << "  " << none;
    }

    void formatNames() {
        QFETCH(QString, function);
        QFETCH(QString, input);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(function == "path" ? formatFromPath(input) : normalizeAudioFormat(input), expected);
    }

    // Fills the sources from the weakest to the strongest: stream URL, path, format, extension.
    // The earlier ones stay set, so each comparison shows that the new source wins over all before
    // it.
    void trackFormatTakesTheFirstSource() {
        Track track(QStringLiteral("t"), QStringLiteral("T"));
        QCOMPARE(trackAudioFormat(track), std::optional<QString>());
        track.streamUrl = QStringLiteral("http://x/a.ogg?access_token=1");
        QCOMPARE(trackAudioFormat(track), std::optional<QString>("ogg"));
        track.path = QStringLiteral("/m/a.ape");
        QCOMPARE(trackAudioFormat(track), std::optional<QString>("ape"));
        track.format = QStringLiteral("audio/flac");
        QCOMPARE(trackAudioFormat(track), std::optional<QString>("flac"));
        // An extension that names no known format is passed over, and the format field decides
        // again. Being set is not enough to win.
        track.extension = QStringLiteral("unknown");
        QCOMPARE(trackAudioFormat(track), std::optional<QString>("flac"));
        track.extension = QStringLiteral("mp3");
        QCOMPARE(trackAudioFormat(track), std::optional<QString>("mp3"));
    }

    void bitrates_data() {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        QTest::newRow("192k") << "mp3" << "192k" << std::optional<double>(192.0);
        QTest::newRow("128 K") << "aac" << "128 K" << std::optional<double>(128.0);
        QTest::newRow("96.5k") << "opus" << " 96.5k " << std::optional<double>(96.5);
        // The k suffix is required: a bare 320 gives none instead of being taken as kbps.
        QTest::newRow("320") << "mp3" << "320" << std::optional<double>();
        QTest::newRow("k") << "mp3" << "k" << std::optional<double>();
        // The text is valid, but wav and flac have no target bitrate, so the format decides before
        // the text does.
        QTest::newRow("wav target") << "wav" << "192k" << std::optional<double>();
        QTest::newRow("flac target") << "FLAC" << "192k" << std::optional<double>();
    }

    void bitrates() {
        QFETCH(QString, format);
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        QCOMPARE(transcodeTargetBitrate(format, text), expected);
        // The parser is checked on the mp3 rows alone, because in the wav and flac rows none comes
        // from the format: "192k" by itself parses to 192.
        if (format == QLatin1String("mp3")) QCOMPARE(parseBitrateKbps(text), expected);
    }

    void redaction_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("stream url") << "Failed to open http://127.0.0.1:5/api/v1/tracks/t/stream?transcode=mp3&access_token=S3CRET"
                                    << QStringList{"S3CRET"};
        // The whole URL is percent-encoded, so the token follows %3D instead of an equals sign and
        // ends at %26. A pattern for plain URLs would miss it.
        QTest::newRow("encoded url") << "ffmpeg: http%3A%2F%2Fh%2Fx%3Faccess_token%3DS3CRET%26a%3D1"
                                     << QStringList{"S3CRET"};
        // The complete cookie value has to go, including the harmless mode=relay, not just the
        // pairs that hold a token.
        QTest::newRow("cookie header") << "headers: Cookie: mode=relay; fnos-token=C00KIE; token=C00KIE\nnext"
                                       << QStringList{"C00KIE", "mode=relay"};
        QTest::newRow("fnos header") << "X-Fnos-Token: F70KEN" << QStringList{"F70KEN"};
        QTest::newRow("bearer") << "Authorization: Bearer B34RER" << QStringList{"B34RER"};
    }

    void redaction() {
        QFETCH(QString, text);
        QFETCH(QStringList, secrets);
        const QString safe = redactSensitive(text);
        for (const QString &secret : secrets) QVERIFY2(!safe.contains(secret), qPrintable(safe));
        // The placeholder must be there, so a reader of the log can see that something was
        // removed.
        QVERIFY(safe.contains(QStringLiteral("<redacted>")));
        // Runs the URL variant on the same input in every row. The other parameters must survive,
        // or the logged URL would no longer help to explain a failure.
        const QString url = redactSensitiveUrl(QUrl(QStringLiteral("http://h/a?transcode=mp3&access_token=S3CRET")));
        QVERIFY(!url.contains(QStringLiteral("S3CRET")));
        QVERIFY(url.contains(QStringLiteral("transcode=mp3")));
    }
};

// The probes and timed waits need an application object with an event loop, which
// QTEST_APPLESS_MAIN would not create.
MORAVINE_TEST_CORE_MAIN(TestStreamUrl)
#include "tst_stream_url.moc"
