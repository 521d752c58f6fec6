// Track visualizer data: reading the server's JSON (numbers as text, packed
// and plain frames, malformed and oversized data), the queries of the
// spectrum views (frames, Nyquist frequency, cutoff, axis), and the provider
// against the fake server (its demo spectra, the failure log and the cache).

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/player/application/track_visualizer_provider.h"
#include "features/player/domain/track_visualizer.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/fake_visualizer_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

// Declared before any use (the data tables below): declared after one, the
// optimised build refuses the specialisation.
Q_DECLARE_METATYPE(moravine::TrackVisualizer)

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Packs each number as one byte before encoding, so values have to lie between 0 and 255 to arrive
// unchanged.
QString b64(std::initializer_list<int> bytes) {
    QByteArray raw;
    for (int b : bytes) raw.append(char(quint8(b)));
    return QString::fromLatin1(raw.toBase64());
}

// Text that is not valid JSON, or whose top level is not an object, gives an empty object without
// an error. A typo in a test literal thus shows up as an empty record.
QJsonObject parse(const char *json) { return QJsonDocument::fromJson(json).object(); }

// Fills the record directly, without the checks and limits of fromJson, so a test can combine band
// counts, centres and levels that do not match. A sample rate of 0 stands for "not given", and at
// 20 fps a frame lasts 50 ms.
TrackVisualizer record(int bands, QList<double> bandHz, QList<double> frames, int frameCount = 1,
                       int sampleRate = 0) {
    TrackVisualizer v;
    v.fps = 20;
    v.bands = bands;
    v.bandHz = std::move(bandHz);
    v.frames = std::move(frames);
    v.frameCount = frameCount;
    v.sampleRate = sampleRate;
    return v;
}

}  // namespace

// The first two groups work on plain records; the provider test at the end needs the fake server
// and a provider container.
class TrackVisualizerTest : public QObject {
    Q_OBJECT

private slots:
    // ---- reading ----

    void reading_data() {
        QTest::addColumn<QJsonValue>("json");
        QTest::addColumn<int>("fps");
        QTest::addColumn<int>("bands");
        QTest::addColumn<int>("frameCount");
        QTest::addColumn<QList<double>>("frames");
        QTest::addColumn<bool>("empty");

        // The text "20" is read as 20 and 3.9 is cut to 3. Two frames of three bands need six
        // bytes, and each byte is scaled so that 255 becomes 1.
        QJsonObject packed = parse(R"({"fps": "20", "bands": 3.9, "frame_count": 2, "duration_ms": 100})");
        packed.insert(QStringLiteral("frames_b64"), b64({0, 255, 0, 255, 0, 255}));
        QTest::newRow("numbers as text, packed frames")
            << QJsonValue(packed) << 20 << 3 << 2 << QList<double>{0, 1, 0, 1, 0, 1} << false;
        // Elements that are not numbers keep their place as 0. Dropping them would move the final
        // 1 into another band and leave the second frame short.
        QTest::newRow("plain frames, other elements 0")
            << QJsonValue(parse(R"({"fps": 10, "bands": 2, "frame_count": 2, "frames": [0.5, "x", null, 1]})"))
            << 10 << 2 << 2 << QList<double>{0.5, 0, 0, 1} << false;
        // Packed data that cannot be decoded leaves the frames empty; the plain frames next to it
        // are not used instead.
        QTest::newRow("invalid base64")
            << QJsonValue(parse(R"({"fps": 20, "bands": 2, "frame_count": 1, "frames_b64": "@@not base64@@", "frames": [1, 1]})"))
            << 20 << 2 << 1 << QList<double>{} << true;
        // "fast" gives 0, "2" gives 2, and true does not count as 1. With a frame count of 0 no
        // level is kept.
        QTest::newRow("text that does not parse")
            << QJsonValue(parse(R"({"fps": "fast", "bands": "2", "frame_count": true, "frames": [1, 1]})"))
            << 0 << 2 << 0 << QList<double>{} << true;
        QTest::newRow("not an object") << QJsonValue(QJsonArray{1, 2}) << 0 << 0 << 0 << QList<double>{} << true;
        // Sizes beyond what a spectrum can have allocate nothing.
        QTest::newRow("oversized bands")
            << QJsonValue(parse(R"({"fps": 20, "bands": 100000000, "frame_count": 2, "frames": [1, 1]})"))
            << 20 << 0 << 2 << QList<double>{} << true;
        // The oversized value becomes 0 instead of being cut to a maximum, and the valid band
        // count beside it stays.
        QTest::newRow("oversized frame count")
            << QJsonValue(parse(R"({"fps": 20, "bands": 2, "frame_count": 2000000000, "frames": [1, 1]})"))
            << 20 << 2 << 0 << QList<double>{} << true;
        // One frame of two bands has room for two levels, so 0.3 and 0.4 are cut off.
        QTest::newRow("levels past frameCount × bands dropped")
            << QJsonValue(parse(R"({"fps": 20, "bands": 2, "frame_count": 1, "frames": [0.1, 0.2, 0.3, 0.4]})"))
            << 20 << 2 << 1 << QList<double>{0.1, 0.2} << false;
    }

    void reading() {
        QFETCH(QJsonValue, json);
        const TrackVisualizer v = TrackVisualizer::fromJson(json);
        QTEST(v.fps, "fps");
        QTEST(v.bands, "bands");
        QTEST(v.frameCount, "frameCount");
        QTEST(v.frames, "frames");
        QTEST(v.isEmpty(), "empty");
    }

    // Three levels for bands of two fill one frame and half of the next. The half frame comes back
    // empty, not shortened or padded. In frame 0 both bands sound, so the cutoff is the upper
    // band's centre: with no sample rate the range ends at 22050 Hz, and 22050 × 1.5 / 2 =
    // 16537.5, rounded to 16538.
    void shortFrameDataGivesEmptyFramesPastTheEnd() {
        const TrackVisualizer v = TrackVisualizer::fromJson(
            parse(R"({"fps": 20, "bands": 2, "frame_count": 3, "frames": [0.5, 0.5, 0.3]})"));
        QVERIFY(!v.isEmpty());
        QCOMPARE(v.frameAt(0), (QList<double>{0.5, 0.5}));
        QCOMPARE(v.frameAt(1), QList<double>{});
        QCOMPARE(v.frameAt(2), QList<double>{});
        // The cutoff scan reads whole frames only.
        QCOMPARE(v.effectiveCutoffHz(), 16538);
    }

    // ---- queries ----

    void frames() {
        // Two frames of three bands: 0 1 0 and 1 0 1.
        TrackVisualizer v = record(3, {}, {0, 1, 0, 1, 0, 1}, 2);
        QCOMPARE(v.frameForPosition(999us), 0);
        // 2500 ms at 50 ms per frame is frame 50, although the record has two. This method does
        // not limit its result; frameAt does that below.
        QCOMPARE(v.frameForPosition(2500ms), 50);
        v.fps = 0;
        // A frame rate of 0 gives frame 0 for any position instead of a division by zero.
        QCOMPARE(v.frameForPosition(2500ms), 0);
        // Indexes outside the record are moved to the nearest end: -5 reads the first frame, 10000
        // the last.
        QCOMPARE(v.frameAt(-5), (QList<double>{0, 1, 0}));
        QCOMPARE(v.frameAt(10000), (QList<double>{1, 0, 1}));
        // With no levels at all, a frame is silence with one zero per band, unlike the partly
        // filled data above, which gives an empty list. Without bands it still has a single zero.
        QCOMPARE(record(3, {}, {}, 2).frameAt(0), (QList<double>{0, 0, 0}));
        QCOMPARE(record(0, {}, {}, 2).frameAt(0), (QList<double>{0}));
    }

    void nyquist_data() {
        QTest::addColumn<TrackVisualizer>("v");
        QTest::addColumn<double>("expected");
        // A known sample rate decides, as half its value, and the band centres are not looked at.
        QTest::newRow("sample rate") << record(3, {100, 200, 400}, {}, 1, 96000) << 48000.0;
        // The last two centres differ by a factor of 2, and one more such step above 400 gives
        // 800.
        QTest::newRow("one step above the last centre") << record(3, {100, 200, 400}, {}) << 800.0;
        // Three bands but two centres: the list is not trusted, and 22050 is used instead.
        QTest::newRow("centres do not fit") << record(3, {100, 200}, {}) << 22050.0;
        QTest::newRow("no bands") << record(0, {}, {}) << 0.0;
        QTest::newRow("one band") << record(1, {500}, {}) << 500.0;
        // The step from 0 to 300 has no ratio to continue with, so the last centre itself is the
        // result.
        QTest::newRow("second-to-last zero") << record(2, {0, 300}, {}) << 300.0;
    }

    void nyquist() {
        QFETCH(TrackVisualizer, v);
        QTEST(v.nyquistHz(), "expected");
    }

    // Centres are used when there is one for each band. Otherwise they are computed: a sample rate
    // of 8000 gives a Nyquist frequency of 4000 and centres of about 1000 and 3000 for two bands.
    // Without a sample rate the range ends at 22050.
    void bandCentres() {
        QCOMPARE(record(2, {10, 20}, {}).effectiveBandHz(), (QList<double>{10, 20}));
        QCOMPARE(record(0, {10}, {}).effectiveBandHz(), QList<double>{});
        // Linear from 0 to the Nyquist frequency of the sample rate.
        QCOMPARE(record(2, {}, {}, 1, 8000).effectiveBandHz(), (QList<double>{4000 * 0.5001 / 2, 4000 * 1.5 / 2}));
        QCOMPARE(record(1, {}, {}).effectiveBandHz(), (QList<double>{22050 * 1.0001 / 2}));
    }

    void cutoff_data() {
        QTest::addColumn<TrackVisualizer>("v");
        QTest::addColumn<int>("expected");
        const QList<double> centres{1000, 2000, 3000, 4000};
        // In the first frame bands 1 and 2 both reach 0.5, and the centre of the upper one, 2000,
        // is the cutoff. The 0.2 in band 4 does not extend it, and the quiet second frame does not
        // undo it.
        QTest::newRow("two adjacent sounding bands")
            << record(4, centres, {0.5, 0.5, 0.1, 0.2, 0.1, 0.0, 0.0, 0.0}, 2) << 2000;
        // The loud first band has no loud neighbour, so it does not count and the result is 0.
        QTest::newRow("only one band above the threshold") << record(4, centres, {0.5, 0.1, 0.1, 0.1}) << 0;
        // The server's value is returned as it is, even though 15000 lies far above the highest
        // centre of 4000.
        QTest::newRow("given by the server") << [&] {
            TrackVisualizer v = record(4, centres, {0.5, 0.5, 0.5, 0.5});
            v.cutoffHz = 15000;
            return v;
        }() << 15000;
        QTest::newRow("one band") << record(1, {500}, {1.0}) << 0;
        QTest::newRow("empty record") << record(4, centres, {}) << 0;
    }

    void cutoff() {
        QFETCH(TrackVisualizer, v);
        QTEST(v.effectiveCutoffHz(), "expected");
    }

    void axis() {
        TrackVisualizer v = record(3, {100, 200, 400}, {});
        // The start lies above the stop, so the pair is ignored and the axis runs from 20 to the
        // Nyquist frequency of 800. A stop of 16000 makes the pair valid, and it is then used even
        // beyond 800.
        v.spectrumAxisStartHz = 30;
        v.spectrumAxisStopHz = 20;
        QCOMPARE(v.spectrumAxisRange(), (std::pair<double, double>(20, 800)));
        v.spectrumAxisStopHz = 16000;
        QCOMPARE(v.spectrumAxisRange(), (std::pair<double, double>(30, 16000)));
        // The Nyquist frequency of this single band is its centre, 10, which lies below the start
        // of 20. The end is raised to 40 so that the axis keeps a positive width.
        QCOMPARE(record(1, {10}, {}).spectrumAxisRange(), (std::pair<double, double>(20, 40)));
        QCOMPARE(record(0, {}, {}).spectrumAxisRange(), (std::pair<double, double>(20, 22050)));
    }

    // ---- the provider ----

    void providerFetchesCachesAndFails() {
        FakeMoravineServer server;
        QVERIFY(server.listen());
        auto library = registerDemoLibraryRoutes(server, 40);
        auto visualizer = registerVisualizerRoutes(server, library);
        // Three kinds of bad answer on tracks 2 to 4: a failed request, valid JSON that is not an
        // object, and text that is not JSON. The second gives an empty record below, the others an
        // error.
        visualizer->failing.insert(DemoLibrary::trackId(2));
        visualizer->replies.insert(DemoLibrary::trackId(3), QJsonValue(QStringLiteral("not a map")));
        visualizer->rawBodies.insert(DemoLibrary::trackId(4), QStringLiteral("{broken"));

        ProviderScope scope;
        auto &container = scope.container();
        HttpClientOptions options;
        options.baseUrl = server.baseUrl().toString();
        // The override is set before the first use of the visualizer provider, so its requests go
        // to the fake server.
        container.overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(options));
        // Short enough to see an entry expire, long enough for the check 50 ms after the last
        // watcher has gone.
        setTrackVisualizerCacheLifetime(600ms);

        // A lossless and a lossy demo track: the lossy one is cut at 16 kHz.
        int lossy = -1;
        // Stops at the first MP3 track; -1 left over would mean that the demo library has none.
        for (int i = 0; i < library->trackCount() && lossy < 0; ++i)
            if (library->track(i).value(QStringLiteral("format")).toString() == QLatin1String("MP3")) lossy = i;
        QVERIFY(lossy >= 0);
        const QString lossyId = DemoLibrary::trackId(lossy);
        {
            std::shared_ptr<TrackVisualizerValue> value;
            // The subscription keeps the provider in use until the end of this block. Its
            // destruction there is what lets the cache lifetime run.
            auto subscription = container.listen<TrackVisualizerValue>(
                trackVisualizerProvider(lossyId), [&](const auto &v) { value = v; }, true);
            QTRY_VERIFY_WITH_TIMEOUT(value && value->status() == TracksAsyncNotifier::Status::data, 20000);
            const TrackVisualizer &v = *value->value();
            QVERIFY(!v.isEmpty());
            QCOMPARE(v.bands, FakeVisualizerBackend::bands);
            QCOMPARE(v.frameAt(0).size(), FakeVisualizerBackend::bands);
            // The result is the centre of a band, which need not fall exactly on 16 kHz, so the
            // check allows a range below the cut.
            QVERIFY(v.effectiveCutoffHz() > 12000 && v.effectiveCutoffHz() <= 16000);
        }
        QCOMPARE(visualizer->requests, 1);
        // Nobody watches, but it is still cached.
        QTest::qWait(50);
        QVERIFY(container.exists(trackVisualizerProvider(lossyId)));
        // The cached entry still holds its data, so a returning view gets the spectrum without a
        // loading state.
        QCOMPARE(container.read(trackVisualizerProvider(lossyId))->status(), TracksAsyncNotifier::Status::data);
        // After the cache lifetime it goes, and the next use fetches again.
        QTRY_VERIFY_WITH_TIMEOUT(!container.exists(trackVisualizerProvider(lossyId)), 20000);
        {
            // Watching the expired provider again creates it anew, which the second request
            // proves.
            auto subscription = container.listen<TrackVisualizerValue>(trackVisualizerProvider(lossyId), [](const auto &) {});
            QTRY_COMPARE_WITH_TIMEOUT(visualizer->requests, 2, 20000);
        }

        // A server failure, an unknown track and an unreadable body fail with
        // an ApiError after the log line.
        for (const QString &id : {DemoLibrary::trackId(2), QStringLiteral("unknown/../id"), DemoLibrary::trackId(4)}) {
            // Declared inside the loop, so each id starts without a value and cannot pass on the
            // error of the one before.
            std::shared_ptr<TrackVisualizerValue> value;
            auto subscription = container.listen<TrackVisualizerValue>(
                trackVisualizerProvider(id), [&](const auto &v) { value = v; }, true);
            QTRY_VERIFY_WITH_TIMEOUT(value && value->hasError(), 20000);
            // The error is stored as an exception pointer, so it has to be rethrown for its type
            // to be checked.
            QVERIFY_THROWS_EXCEPTION(ApiError, std::rethrow_exception(value->error()));
        }
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("visualizer_fetch_failed")));
        // A JSON body that is not a map is an empty record.
        std::shared_ptr<TrackVisualizerValue> value;
        auto subscription = container.listen<TrackVisualizerValue>(
            trackVisualizerProvider(DemoLibrary::trackId(3)), [&](const auto &v) { value = v; }, true);
        QTRY_VERIFY_WITH_TIMEOUT(value && value->status() == TracksAsyncNotifier::Status::data, 20000);
        QVERIFY(value->value()->isEmpty());
        // The lifetime is not tied to this test's container, so it is set to a long value again at
        // the end.
        setTrackVisualizerCacheLifetime(600s);
    }
};

MORAVINE_TEST_MAIN(TrackVisualizerTest)
#include "tst_track_visualizer.moc"
