// The music player controller's engine events end to end: the real libmpv
// backend (ao=null) playing the fake server's WAV tones. The automatic
// advance in every mode, a connection cut in the middle of a stream,
// undecodable files and bodies, server-side seeks with the origin probe, and
// transcoded streams that start again or resume.

#include "core/diagnostics/diag_log.h"
#include "l10n/app_localizations.h"
#include "core/media/media_engine.h"
#include "core/network/http_client.h"
#include "features/offline/application/offline_playback_services.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/data/stream_url.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/player_recorders.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

// QFETCH and addColumn carry values in a QVariant, so both enums must be declared as metatypes
// here, at global scope and before the first use in the data-driven test below.
Q_DECLARE_METATYPE(PlaybackMode)
Q_DECLARE_METATYPE(PlaybackStatus)

namespace {

// Tracks listed here play from files in a directory.
class LocalFiles : public OfflinePlaybackSourceResolver {
public:
    // Maps a track id to a file path. It is read on each resolve() call, so a test can fill it
    // after the controller has been built.
    QHash<QString, QString> files;
    // The id is taken by value so that the coroutine frame owns its copy. An id with no entry
    // gives nullopt, and the track then comes from the fake server.
    QCoro::Task<std::optional<QUrl>> resolve(QString trackId) override {
        if (!files.contains(trackId)) co_return std::nullopt;
        co_return QUrl::fromLocalFile(files.value(trackId));
    }
};

// The id is "t" plus the index, the key that the local files and the stream routes share. The
// duration is only what the metadata claims: the real length of a tone is
// _streams->toneDurationMs, and some tests make the two differ on purpose.
Track makeTrack(int index, int durationSeconds) {
    return Track::fromJson(QJsonObject{{"id", QStringLiteral("t%1").arg(index)},
                                       {"title", QStringLiteral("Tone %1").arg(index)},
                                       {"duration", durationSeconds},
                                       {"extension", "wav"},
                                       {"size_bytes", 88244}});
}

// Counts matches in the whole exported log, which can still hold lines from earlier tests. Tests
// that need their own count take one before and subtract it. The match is a plain substring, so an
// action whose name merely begins with this text counts too.
int countLines(const QString &action) {
    return int(DiagLog::exportText().count(QStringLiteral("action=") + action));
}

}  // namespace

class PlayerEventsEngineTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<FakeStreamBackend> _streams;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<StreamOriginProbe> _probe;
    std::shared_ptr<RecordingTracker> _tracker;
    std::shared_ptr<LocalFiles> _local;
    std::shared_ptr<PlayerController> _player;
    // The controller reads this through a lambda at the time it needs it, so a test can change a
    // setting on a running player without building a new one.
    PlaybackTranscodingSettings _transcoding;

    // Builds a controller on a fresh backend around the current probe, tracker and local files,
    // and puts it in _player. It does not dispose the player it replaces: a caller that already
    // has one does that first.
    std::shared_ptr<PlayerController> make(std::optional<std::chrono::milliseconds> startupStallDelay = {}) {
        PlayerControllerDependencies d;
        d.startupStallDelay = startupStallDelay;
        // The address is copied into the lambda, so the server must be listening before make()
        // runs.
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base; };
        d.readTranscodingSettings = [this]() { return _transcoding; };
        // The lambdas hold their own shared pointer, which keeps the probe alive for as long as
        // the controller can call it, even after the fixture has let go of its own.
        auto probe = _probe;
        d.probeStreamOrigin = [probe](QUrl uri) { return probe->probeStreamOrigin(uri); };
        d.cancelStreamOriginRequests = [probe]() { probe->cancelStreamOriginRequests(); };
        auto tracker = _tracker;
        d.listeningTracker = [tracker]() -> std::shared_ptr<ListeningPlaybackTracker> { return tracker; };
        d.offlineSourceResolver = _local;
        // The null output needs no sound device but still keeps time, so a 2 s tone takes about 2
        // s to play. The timeouts of the tests have to allow for that.
        auto backend = std::make_shared<MpvAudioPlayerBackend>(MpvAudioPlayerBackend::Options{{{"ao", "null"}}});
        _player = std::make_shared<PlayerController>(backend, std::move(d));
        return _player;
    }

    // Ids run from t0 upwards. The default of 2 seconds matches the tone length set in init().
    QList<Track> tracks(int count, int seconds = 2) const {
        QList<Track> list;
        for (int i = 0; i < count; ++i) list << makeTrack(i, seconds);
        return list;
    }

    // Returns a reference into the live player, so a value that must outlast the next event has to
    // be copied. The QTRY macros evaluate the call again on each poll and so see every change.
    const PlaybackState &state() const { return _player->state(); }

    // Track ids of the stream GETs, a repeat of the same id counted once.
    QStringList streamedIds() const {
        // Only neighbouring repeats are folded: GETs for t0, t0, t1, t0 give t0, t1, t0. Several
        // range requests for one track therefore look like one, and HEAD probes are left out.
        QStringList list;
        for (const auto &request : std::as_const(_streams->requests))
            if (request.method == "GET" && (list.isEmpty() || list.last() != request.trackId)) list << request.trackId;
        return list;
    }

    // The mode is set before the queue so that it already applies to the first track. The end of
    // the setQueue() task is not taken as proof of playback: tests poll the state for that.
    void startQueue(const QList<Track> &queue, int index, PlaybackMode mode) {
        _player->setPlaybackMode(mode);
        awaitTask(_player->setQueue(queue, index));
    }

private slots:
    void initTestCase() {
        // Its messages are checked in the Chinese catalogue.
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        // Runs once, ahead of the first init(), which already creates an mpv backend.
        MediaEngine::ensureInitialized();
        qRegisterMetaType<PlaybackMode>();
        qRegisterMetaType<PlaybackStatus>();
    }

    // Order matters: the server listens before its address is read, the probe needs the client,
    // and make() comes last because it captures all the others. The settings are reset so that
    // transcoding from one test does not reach the next.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _streams = registerStreamRoutes(*_server);
        _streams->toneDurationMs = 2000;
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _probe = std::make_shared<StreamOriginProbe>(_client);
        _tracker = std::make_shared<RecordingTracker>();
        _local = std::make_shared<LocalFiles>();
        _transcoding = {};
        make();
    }

    // The player goes first, while the probe, client and server it may still be using exist. The
    // null check covers an init() that returned at its QVERIFY before a player was made.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _probe.reset();
        _client.reset();
        _server.reset();
    }

    // ---- the automatic advance ----

    void automaticAdvanceInEachMode_data() {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("completions");
        QTest::addColumn<QStringList>("streamed");
        QTest::addColumn<int>("index");
        QTest::addColumn<PlaybackStatus>("status");
        QTest::newRow("sequential plays through and ends")
            << PlaybackMode::sequential << 3 << 0 << 3 << QStringList{"t0", "t1", "t2"} << 2 << PlaybackStatus::completed;
        // Starts on the last track: t1 ends, which is the one completion, and playback goes on
        // with t0 at index 0.
        QTest::newRow("repeatAll wraps to the first")
            << PlaybackMode::repeatAll << 2 << 1 << 1 << QStringList{"t1", "t0"} << 0 << PlaybackStatus::playing;
        // Two completions but a single id, because streamedIds() folds the repeats. The row holds
        // whether or not the replay asks the server again.
        QTest::newRow("repeatOne plays the track again")
            << PlaybackMode::repeatOne << 2 << 0 << 2 << QStringList{"t0"} << 0 << PlaybackStatus::playing;
        QTest::newRow("shuffle with one track plays it again")
            << PlaybackMode::shuffle << 1 << 0 << 2 << QStringList{"t0"} << 0 << PlaybackStatus::playing;
    }

    void automaticAdvanceInEachMode() {
        QFETCH(PlaybackMode, mode);
        QFETCH(int, count);
        QFETCH(int, start);
        QFETCH(int, completions);
        QFETCH(QStringList, streamed);
        QFETCH(int, index);
        QFETCH(PlaybackStatus, status);
        startQueue(tracks(count), start, mode);
        // At least, not exactly: the repeating modes go on playing while the test polls and may
        // complete more often.
        QTRY_VERIFY_WITH_TIMEOUT(_tracker->calls.count(QStringLiteral("completed")) >= completions, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, status, 20000);
        QCOMPARE(state().currentIndex, index);
        // Only the beginning is compared, since a repeating queue can add further ids after the
        // expected ones.
        QTRY_COMPARE_WITH_TIMEOUT(streamedIds().mid(0, streamed.size()), streamed, 20000);
        QVERIFY2(!state().errorMessage, qPrintable(state().errorMessage.value_or(QString())));
        // This is a total, not a difference, so it relies on no earlier test having logged a
        // recovery. QtTest runs the slots in the order they are declared, and this one is the
        // first.
        QCOMPARE(countLines(QStringLiteral("playback_recovery_started")), 0);
    }

    // ---- a connection cut in the middle of a stream ----

    void cutConnectionReconnectsAndContinuesNearThePosition() {
        // The cut must be what breaks the stream: on a loaded machine the
        // start-up alone can buffer longer than the stall guard's 12 s.
        _player->dispose();
        // Replaces the player from init(), which is disposed just above because make() would only
        // drop the pointer. With 120 s the start-up guard stays out of the way of the cut.
        make(120s);
        _streams->toneDurationMs = 8000;
        const QByteArray wav = _streams->wavFor(QStringLiteral("t0"));
        const qint64 cutAt = wav.size() * 4 / 10;  // about 3.2 s of audio
        bool cut = false;
        auto streams = _streams;
        _server->routeDeferred("GET", QStringLiteral("/api/v1/tracks/:id/stream"),
                               [&cut, cutAt, wav, streams](const RecordedRequest &request, HttpResponder responder) {
                                   if (!cut) {
                                       // The first connection breaks off after part of the body...
                                       cut = true;
                                       // The reply is thrown away. The call is made only so that
                                       // the stream backend sees this request like the others.
                                       streams->answer(request);
                                       // The full length is announced although only 40 percent is
                                       // sent. That makes the end of the connection a broken
                                       // transfer and not the end of a shorter file.
                                       responder.beginSizedStream(wav.size(), 200, "audio/wav",
                                                                  {{"Accept-Ranges", "bytes"}});
                                       responder.writeChunk(wav.left(cutAt));
                                       responder.endStream();
                                       return;
                                   }
                                   // ...and the engine's own attempts to resume it fail.
                                   if (request.header("Range") == "bytes=" + QByteArray::number(cutAt) + "-") {
                                       // Only the open range that begins exactly at the cut is
                                       // refused. With a cut at byte 1000, "bytes=1000-" is
                                       // dropped while "bytes=900-" or a request without a range
                                       // is answered, which leaves the controller's own recovery a
                                       // way through.
                                       responder.drop();
                                       return;
                                   }
                                   responder.reply(streams->answer(request));
                               });
        const int recoveriesBefore = countLines(QStringLiteral("playback_recovery_started"));
        QList<std::chrono::milliseconds> afterRecovery;
        bool recovering = false;
        // The flag is never cleared, so every playing position of t0 after the first buffering
        // reload is collected. The ordinary start must not show loading together with isBuffering,
        // or its positions near zero would fail the check below.
        connect(_player.get(), &PlayerController::stateChanged, this, [&]() {
            const auto &s = _player->state();
            if (s.status == PlaybackStatus::loading && s.isBuffering) recovering = true;
            const bool first = s.currentTrack && s.currentTrack->id == QLatin1String("t0");
            if (recovering && first && s.status == PlaybackStatus::playing) afterRecovery << s.position;
        });
        startQueue({makeTrack(0, 8), makeTrack(1, 2)}, 0, PlaybackMode::sequential);
        QTRY_COMPARE_WITH_TIMEOUT(state().currentIndex, 1, 60000);
        QCOMPARE(countLines(QStringLiteral("playback_recovery_started")) - recoveriesBefore, 1);
        QVERIFY(!afterRecovery.isEmpty());
        // It went on from where the cut left it, not from the start.
        const auto lowest = *std::min_element(afterRecovery.cbegin(), afterRecovery.cend());
        // The cut lies at about 3.2 s, so 2 s leaves room for a position reported somewhat
        // earlier, while a restart from the beginning would show values near zero.
        QVERIFY2(lowest >= 2000ms, qPrintable(QString::number(lowest.count())));
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::completed, 30000);
        QVERIFY(!state().errorMessage);
        // One for each track: the cut itself must not be counted as t0 having been completed.
        QCOMPARE(_tracker->calls.count(QStringLiteral("completed")), 2);
    }

    // ---- undecodable tracks ----

    void undecodableFilesAreSkippedUntilTheStreak() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Six files that are no audio, then a good one.
        for (int i = 0; i < 6; ++i) {
            const QString path = dir.filePath(QStringLiteral("t%1.flac").arg(i));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // One repeated letter gives the decoder no header or frame to recognise. The file does
            // exist and open, so the failure lies in its content.
            file.write(QByteArray(20000, char('a' + i)));
            _local->files.insert(QStringLiteral("t%1").arg(i), path);
        }
        const int skipsBefore = countLines(QStringLiteral("unplayable_track_skipped"));
        // Long enough that an error is not taken for the end of the track.
        startQueue(tracks(7, 200), 0, PlaybackMode::sequential);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::error, 30000);
        QCOMPARE(state().errorMessage, QStringLiteral("连续 5 首无法播放，已停止自动跳过"));
        // t0 to t4 fail and are skipped, which makes the five log lines. t5 fails as well, but the
        // limit is reached, so the player stays on it with the error.
        QCOMPARE(state().currentIndex, 5);
        QCOMPARE(countLines(QStringLiteral("unplayable_track_skipped")) - skipsBefore, 5);
        // The good track plays, and the streak starts again.
        awaitTask(_player->next());
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::playing, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(_player->unplayableStreak(), 0, 20000);
    }

    void undecodableBodyIsShownThenSkipped() {
        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/stream"), [this](const RecordedRequest &request) {
            // The transfer succeeds with status 200 and an audio type, so only decoding can fail.
            // Other ids still get their normal tone.
            if (request.param(QStringLiteral("id")) == QLatin1String("t0"))
                return HttpResponse::bytes(QByteArray(30000, 'x'), "audio/wav");
            return _streams->answer(request);
        });
        startQueue(tracks(2, 200), 0, PlaybackMode::sequential);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::error, 20000);
        // The listener reads why in their language; the engine's own words go to the log.
        QCOMPARE(*state().errorMessage, AppLocalizations::of().text(QStringLiteral("engineFailure.track.unsupported")));
        // Unlike the bad local files above, the first failure of a streamed body does not move the
        // queue on.
        QCOMPARE(state().currentIndex, 0);
        // Trying it again shows the file itself is bad: it is skipped.
        awaitTask(_player->play());
        QTRY_COMPARE_WITH_TIMEOUT(state().currentIndex, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::playing, 20000);
        QVERIFY(!state().errorMessage);
    }

    // A first track that cannot be opened stays failed: the engine's first
    // report of its pause flag (given before any file was loaded) is no news
    // that something plays.
    void aFirstTrackThatCannotOpenStaysFailed() {
        Track missing = Track::fromJson(QJsonObject{{"id", QStringLiteral("local:/no/such/folder/tone.wav")},
                                                    {"title", QStringLiteral("Missing")},
                                                    {"duration", 2},
                                                    {"extension", "wav"}});
        startQueue({missing}, 0, PlaybackMode::sequential);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::error, 20000);
        QVERIFY(state().errorMessage);
        const QString shown = *state().errorMessage;
        // Gives late engine events time to arrive. Without the wait the comparisons below would
        // pass even if such an event turned the error back into playing.
        QTest::qWait(1000);
        QCOMPARE(state().status, PlaybackStatus::error);
        QVERIFY(state().errorMessage);
        QCOMPARE(*state().errorMessage, shown);
        QVERIFY(_streams->requests.isEmpty());
    }

    // ---- server-side seeks ----

    void burstOfTranscodedSeeksReachesTheServerOnce() {
        _streams->toneDurationMs = 6000;
        _transcoding.enabled = true;
        startQueue({makeTrack(0, 6)}, 0, PlaybackMode::sequential);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::playing, 20000);
        QVERIFY(state().isTranscoding);
        // Drops the requests of the normal start, so that everything sorted below belongs to the
        // seeks.
        _streams->requests.clear();
        // The three tasks are started without awaiting in between, so they overlap. All of them
        // are awaited afterwards, because the overtaken seeks have to finish too.
        auto first = _player->seek(1000ms);
        auto second = _player->seek(2000ms);
        auto third = _player->seek(3234ms);
        awaitTask(std::move(third));
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QList<FakeStreamBackend::StreamRequest> heads, seeks;
        // Rebuilds both lists on every poll, as requests keep coming in. HEADs are the origin
        // probes, and a GET counts as a seek only when it carries a start time.
        const auto sort = [&]() {
            heads.clear();
            seeks.clear();
            for (const auto &request : std::as_const(_streams->requests)) {
                if (request.method == "HEAD") heads << request;
                else if (!request.startMs.isEmpty()) seeks << request;
            }
            return !seeks.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(sort(), 20000);
        QCOMPARE(heads.size(), 1);
        QCOMPARE(heads.first().startMs, QStringLiteral("3234"));
        QSet<QString> nonces;
        // The number of GETs is left open, since the engine may open the same URL more than once.
        // They must all carry the last target and one shared nonce, which shows that a single seek
        // got through.
        for (const auto &request : std::as_const(seeks)) {
            QCOMPARE(request.startMs, QStringLiteral("3234"));
            nonces.insert(request.seekNonce);
        }
        QCOMPARE(nonces.size(), 1);
        // The server starts the stream on a whole sample frame before the
        // target: that origin is what the player shows and counts from.
        const qint64 origin = _streams->wavFrom(QStringLiteral("t0"), 3234).second;
        // Strictly below: if the target fell exactly on a frame, the checks that follow could not
        // tell the server's origin from the requested position.
        QVERIFY(origin < 3234);
        QCOMPARE(_player->streamOriginOffsetMs(), origin);
        QTRY_VERIFY_WITH_TIMEOUT(state().position > std::chrono::milliseconds(origin), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::completed, 30000);
    }

    // ---- transcoded streams start again by reopening ----

    void transcodedRepeatOneAndPlayAfterTheEndReopen() {
        _transcoding.enabled = true;
        startQueue({makeTrack(0, 2)}, 0, PlaybackMode::repeatOne);
        QTRY_VERIFY_WITH_TIMEOUT(_tracker->calls.count(QStringLiteral("completed")) >= 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::playing, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(state().position > 300ms, 20000);  // audio really plays again
        // At least two GETs show that the replay opened the stream again instead of rewinding the
        // one it had.
        int gets = 0;
        for (const auto &request : std::as_const(_streams->requests)) gets += request.method == "GET";
        QVERIFY(gets >= 2);

        // Changed while the track is repeating, so the run in progress becomes the last one and
        // the queue then completes.
        _player->setPlaybackMode(PlaybackMode::sequential);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::completed, 30000);
        // Taken as a base because the repeats may have completed any number of times by now. The
        // play() after the end must add exactly one.
        const int completions = int(_tracker->calls.count(QStringLiteral("completed")));
        awaitTask(_player->play());
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::playing, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(state().position > 300ms, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::completed, 30000);
        QCOMPARE(_tracker->calls.count(QStringLiteral("completed")), completions + 1);
        QVERIFY(!state().errorMessage);
    }

    void transcodedQualityChangeResumesAtThePosition() {
        _streams->toneDurationMs = 8000;
        _transcoding.enabled = true;
        startQueue({makeTrack(0, 8)}, 0, PlaybackMode::sequential);
        QTRY_VERIFY_WITH_TIMEOUT(state().position >= 2000ms, 30000);
        _transcoding.bitrate = QStringLiteral("320k");
        // A copy, not a reference, because the position moves on while the source is reloaded.
        const auto before = state().position;
        awaitTask(_player->reloadCurrentRemoteSource());
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::playing, 20000);
        // This refers into the request list, so it must be used before the next wait, during which
        // another request could be added.
        const auto &last = _streams->requests.last();
        QCOMPARE(last.bitrate, QStringLiteral("320k"));
        QVERIFY(!last.startMs.isEmpty());
        // The old stream may play on a little between reading the position and the reload, so the
        // new start can be later but not earlier.
        QVERIFY(std::chrono::milliseconds(last.startMs.toLongLong()) >= before);
        // The 100 ms allow for a stream that begins slightly before the requested time, as in the
        // seek test above.
        QVERIFY(state().position >= before - 100ms);
        QTRY_COMPARE_WITH_TIMEOUT(state().status, PlaybackStatus::completed, 30000);
        QVERIFY(!state().errorMessage);
    }
};

// The tests need an event loop but no window system. The moc file is included below because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(PlayerEventsEngineTest)
#include "tst_player_events_engine.moc"
