// The music player controller against the fake server with the real libmpv
// backend (ao=null): a queue that plays through, quick reselection, pause
// while loading, next and previous per mode, the shuffle history, the queue
// edits, the persistence scope key, and letting go of the account (bounded
// waits, and sign-out through the application's runtime-detach binding).

#include "core/config/server_config_controller.h"
#include "core/diagnostics/diag_log.h"
#include "core/media/media_engine.h"
#include "core/network/http_client.h"
#include "core/network/media_access_token.h"
#include "core/providers/provider_container.h"
#include "core/storage/memory_secure_store.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/secure_store_provider.h"
#include "features/auth/application/auth_controller.h"
#include "features/auth/data/stored_auth_session_store.h"
#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/domain/playback_persistence_scope.h"
#include "features/player/domain/player_errors.h"
#include "library/data/tracks_api.h"
#include "main/app_bindings.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_auth_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/player_recorders.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"
#include "support/server_address_prefs.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <clocale>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

// QFETCH and addColumn carry PlaybackMode inside a QVariant in the data-driven tests, which Qt
// allows for a custom type only once it is declared as a metatype. The declaration stands at
// global scope because the macro specialises a Qt template.
Q_DECLARE_METATYPE(PlaybackMode)

namespace {

// The null output of libmpv makes no sound but still keeps time, so positions advance and tracks
// end as on a real device, and the tests need no sound card. The pair is an mpv option name and
// its value.
MpvAudioPlayerBackend::Options nullOutput() { return {{{"ao", "null"}}}; }

// Reduces tracks to their ids in order, so that a queue of records can be compared with a plain id
// list.
QStringList idsOf(const QList<Track> &tracks) {
    QStringList ids;
    for (const Track &t : tracks) ids << t.id;
    return ids;
}

// Tries random ports from 20000 to 31999, as bounded() excludes its upper limit. A port in use
// just costs one of the 100 attempts; false means that none could be bound, and the caller has to
// check it.
bool listenLow(FakeMoravineServer &server) {
    // High loopback ports count as tunnels and are dropped when the
    // configuration loads.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto port = quint16(20000 + QRandomGenerator::global()->bounded(12000));
        if (server.listen(QHostAddress(QStringLiteral("127.0.0.1")), port)) return true;
    }
    return false;
}

}  // namespace

// Refuses to open any stream of one server, as an engine does when the
// server cannot be reached; opens the rest as the scripted backend does.
class ServerRefusingBackend : public ScriptedAudioBackend {
public:
    int refusedPort = -1;
    QCoro::Task<void> open(QUrl uri, bool play, std::optional<Duration> start) override {
        if (uri.port() == refusedPort) {
            // The address is noted before the throw, so refused attempts are counted too. The
            // failover test relies on this to prove that the dead server was tried exactly once.
            opened << uri;
            throw std::runtime_error("connection refused");
        }
        auto opening = ScriptedAudioBackend::open(std::move(uri), play, start);
        co_await std::move(opening);
    }
};

class PlayerControllerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeMoravineServer> _server;
    // Kept so that tests can read the same JSON records the server hands out, and compare titles
    // or build tracks from them.
    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<TracksApi> _api;
    // Notes listening events as strings such as "started:" plus an id, "paused", "completed" or
    // "stopped", so that tests can compare both their content and their order.
    std::shared_ptr<RecordingTracker> _tracker;
    std::shared_ptr<PlayerController> _player;
    // Stream length per track id (default below).
    QHash<QString, int> _lengthMs;
    // Twenty seconds is long enough for a test to pause, seek or wait without the track ending
    // underneath it. Tests that need a track to finish put a shorter length in the map above.
    int _defaultLengthMs = 20000;
    // While this is empty the reachability check passes at once. Once a test puts a completer in
    // it, an open stops at that check and the player stays in loading until the test completes it.
    std::optional<Completer<void>> _reachableGate;

    // Library positions stand for tracks throughout: id(3) is the id of the record at position 3,
    // so queues can be written and checked as small numbers.
    static QString id(int index) { return DemoLibrary::trackId(index); }

    QStringList ids(int count) const {
        QStringList list;
        for (int i = 0; i < count; ++i) list << id(i);
        return list;
    }

    // Builds a player wired to the fixture. The address, the API and the tracker are copied when
    // this is called, so init must have created all of them before. A test can pass its own
    // backend; with null the player gets a real mpv backend on the null output.
    std::shared_ptr<PlayerController> makePlayer(std::shared_ptr<AudioPlayerBackend> backend = nullptr) {
        PlayerControllerDependencies d;
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base; };
        auto api = _api;
        d.loadTracksByIds = [api](QStringList wanted) { return api->fetchAllTracksByIds(wanted); };
        auto tracker = _tracker;
        d.listeningTracker = [tracker]() -> std::shared_ptr<ListeningPlaybackTracker> { return tracker; };
        // This reads the gate at each call and not when the player is built, so a test can close
        // it after init has made the player. It holds a pointer to the fixture, which must
        // therefore outlive the player.
        d.ensureReachableServer = [this]() -> QCoro::Task<void> {
            if (_reachableGate) {
                auto wait = _reachableGate->future();
                co_await wait;
            }
        };
        if (!backend) backend = std::make_shared<MpvAudioPlayerBackend>(nullOutput());
        return std::make_shared<PlayerController>(backend, std::move(d));
    }

    // Lists the tracks that were streamed, in the order they were asked for. Repeated requests in
    // a row for one track count once, since an engine may fetch a file in several ranges: requests
    // A, A, B, A give A, B, A.
    QStringList streamedIds() const {
        QStringList list;
        for (const auto &request : _server->requests())
            if (request.path.endsWith(QLatin1String("/stream")) && request.method == "GET") {
                const QString trackId = request.param(QStringLiteral("id"));
                if (list.isEmpty() || list.last() != trackId) list << trackId;
            }
        return list;
    }

    // Starts the queue of `count` tracks at `index` and waits until it plays.
    void startQueue(int count, int index, PlaybackMode mode) {
        _player->setPlaybackMode(mode);
        awaitTask(_player->setQueueTrackIds(ids(count), id(index)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QCOMPARE(_player->state().currentIndex, index);
    }

    int currentIndex() const { return _player->state().currentIndex; }

private slots:
    // Runs once before all tests. The engine is set up here so that each init can create an mpv
    // backend straight away.
    void initTestCase() {
        MediaEngine::ensureInitialized();
        qRegisterMetaType<PlaybackMode>();
    }

    // Every test and every data row starts with a new server, client, tracker and player, so no
    // requests, recorded calls or queue can leak from one into the next. The order matters: the
    // server must listen before its address is read, and the API and tracker must exist before
    // makePlayer copies them.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _library = registerDemoLibraryRoutes(*_server, 30);
        _lengthMs.clear();
        _defaultLengthMs = 20000;
        // The length is looked up for each request, so a test may change the map after init and
        // before the track is opened. An id without an entry gets the default length. The ranged
        // answer lets the engine read from any offset.
        _server->route("*", QStringLiteral("/api/v1/tracks/:id/stream"), [this](const RecordedRequest &request) {
            const int length = _lengthMs.value(request.param(QStringLiteral("id")), _defaultLengthMs);
            return HttpResponse::ranged(generateToneWav(length), "audio/wav");
        });
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _api = std::make_shared<TracksApi>(_client);
        _tracker = std::make_shared<RecordingTracker>();
        _reachableGate.reset();
        _player = makePlayer();
    }

    // Tears down against the order of init: the player is disposed first, while the client and the
    // server it may still be using are alive.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _api.reset();
        _client.reset();
        _server.reset();
    }

    // ---- playing ----

    void threeTrackQueuePlaysThrough() {
        for (int i = 0; i < 3; ++i) _lengthMs.insert(id(i), 1500);
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds(ids(3), id(0)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::completed, 60000);
        QCOMPARE(_player->state().currentIndex, 2);
        QCOMPARE(_player->state().currentTrack->id, id(2));
        QCOMPARE(streamedIds(), ids(3));
        // Start events are gathered without repeats, because only the order of the first start of
        // each track matters here. Completions are counted in full, so a track that was reported
        // as finished twice would fail the test.
        QStringList started;
        for (const QString &call : std::as_const(_tracker->calls))
            if (call.startsWith(QLatin1String("started:")) && !started.contains(call)) started << call;
        QCOMPARE(started, QStringList({"started:" + id(0), "started:" + id(1), "started:" + id(2)}));
        QCOMPARE(_tracker->calls.count(QStringLiteral("completed")), 3);
        QVERIFY(!_player->state().errorMessage);
    }

    // Both selections are under way before either is awaited, so the second overtakes the first
    // while it is still in progress. Each published state is recorded, because a brief return to A
    // would not show in the final state.
    void selectingAThenBQuicklyPlaysOnlyB() {
        QList<std::pair<QString, PlaybackStatus>> seen;
        connect(_player.get(), &PlayerController::stateChanged, this, [&]() {
            const auto &s = _player->state();
            seen.append({s.currentTrack ? s.currentTrack->id : QString(), s.status});
        });
        const Track a = Track::fromJson(_library->track(3));
        const Track b = Track::fromJson(_library->track(4));
        auto first = _player->select(a);
        auto second = _player->select(b);
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QCOMPARE(_player->state().currentTrack->id, b.id);
        // Once B is being opened, A never shows again, and nothing failed.
        const auto bLoading = std::find(seen.cbegin(), seen.cend(), std::pair{b.id, PlaybackStatus::loading});
        QVERIFY(bLoading != seen.cend());
        for (auto it = bLoading; it != seen.cend(); ++it) QCOMPARE(it->first, b.id);
        for (const auto &entry : seen) QVERIFY(entry.second != PlaybackStatus::error);
        // The engine plays B: its position moves on.
        const auto before = _player->state().position;
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position > before + 300ms, 20000);
        QCOMPARE(_player->state().currentTrack->id, b.id);
        // A was overtaken but not removed: it was put in the queue first, and B went in right
        // after it.
        QCOMPARE(_player->state().queueTrackIds, QStringList({a.id, b.id}));
    }

    // The gate holds the open at the reachability check, which gives the test a stable moment to
    // pause in. It must be closed before the queue is set, or the open could run past it.
    void pauseWhileLoadingOpensPaused() {
        _reachableGate.emplace();
        auto selection = _player->setQueueTrackIds(ids(3), id(1));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::loading, 20000);
        awaitTask(_player->pause());
        // Pausing does not end the loading status. The request is only remembered and takes effect
        // when the open finishes, after the gate is released.
        QCOMPARE(_player->state().status, PlaybackStatus::loading);
        _reachableGate->complete();
        awaitTask(std::move(selection));
        QCOMPARE(_player->state().status, PlaybackStatus::paused);
        QCOMPARE(_player->state().position, 0ms);
        // A track that opens paused has not been listened to, so the tracker must not hear of a
        // start until play is called further down.
        QVERIFY(_tracker->calls.filter(QStringLiteral("started:")).isEmpty());
        // The engine stays paused.
        QTest::qWait(800);
        QCOMPARE(_player->state().status, PlaybackStatus::paused);
        QCOMPARE(_player->state().position, 0ms);

        awaitTask(_player->play());
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position > 300ms, 20000);
        // value(0) yields an empty string when no start was recorded, so a missing event shows as
        // a failed comparison and not as an access outside the list.
        QCOMPARE(_tracker->calls.filter(QStringLiteral("started:")).value(0), "started:" + id(1));
    }

    // The counterpart of the test above: pause and then play while the open is held, so the last
    // request wins and the track opens playing.
    void playBeforeTheOpenEndsOpensPlaying() {
        _reachableGate.emplace();
        auto selection = _player->setQueueTrackIds(ids(3), id(0));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::loading, 20000);
        awaitTask(_player->pause());
        awaitTask(_player->play());
        _reachableGate->complete();
        awaitTask(std::move(selection));
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position > 300ms, 20000);
    }

    // Stop returns the position to zero but keeps the current track and the queue, unlike
    // clearQueue, so a later play has something to open again.
    void stopThenPlayReopensFromTheStart() {
        startQueue(3, 0, PlaybackMode::repeatAll);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position > 500ms, 20000);
        awaitTask(_player->stop());
        QCOMPARE(_player->state().status, PlaybackStatus::stopped);
        QCOMPARE(_player->state().position, 0ms);
        QCOMPARE(_player->state().currentTrack->id, id(0));
        QCOMPARE(_player->state().queueTrackIds, ids(3));
        awaitTask(_player->play());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QCOMPARE(_player->state().currentTrack->id, id(0));
    }

    // ---- next and previous ----

    void nextAndPrevious_data() {
        QTest::addColumn<PlaybackMode>("mode");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("moved");  // the position is above zero
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("restarted");
        const auto seq = PlaybackMode::sequential, all = PlaybackMode::repeatAll, one = PlaybackMode::repeatOne;
        QTest::newRow("sequential next") << seq << 0 << false << "next" << 1 << false;
        // At the last track in sequential mode next has nowhere to go: the index stays 2 and
        // playback simply continues. In repeatAll the same step wraps to 0.
        QTest::newRow("sequential next at the end") << seq << 2 << false << "next" << 2 << false;
        QTest::newRow("repeatAll next at the end wraps") << all << 2 << false << "next" << 0 << false;
        // Repeating one track does not hold back an explicit next, which moves on as in sequential
        // mode. It does not wrap either, as the next row shows.
        QTest::newRow("repeatOne next moves on") << one << 0 << false << "next" << 1 << false;
        QTest::newRow("repeatOne next at the end") << one << 2 << false << "next" << 2 << false;
        QTest::newRow("sequential previous at the head") << seq << 0 << false << "previous" << 0 << false;
        QTest::newRow("repeatAll previous at the head wraps") << all << 0 << false << "previous" << 2 << false;
        QTest::newRow("repeatOne previous") << one << 1 << false << "previous" << 0 << false;
        QTest::newRow("previous mid-track moves (no 3 s rule)") << seq << 1 << true << "previous" << 0 << false;
        QTest::newRow("previous mid-track at the head restarts") << seq << 0 << true << "previous" << 0 << true;
    }

    void nextAndPrevious() {
        QFETCH(PlaybackMode, mode);
        QFETCH(int, start);
        QFETCH(bool, moved);
        QFETCH(QString, action);
        QFETCH(int, expected);
        QFETCH(bool, restarted);
        startQueue(3, start, mode);
        // The track must be beyond 1.2 seconds before the action, because the check for a restart
        // is that the position is below that afterwards.
        if (moved) QTRY_VERIFY_WITH_TIMEOUT(_player->state().position > 1200ms, 20000);
        // This counts every request the server has received, streams and track records alike, so
        // an unchanged count proves that the player fetched nothing at all.
        const int streamsBefore = _server->requestCount();
        awaitTask(action == QLatin1String("next") ? _player->next() : _player->previous());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QCOMPARE(currentIndex(), expected);
        QCOMPARE(_player->state().currentTrack->id, id(expected));
        if (restarted) {
            QVERIFY(_player->state().position < 1200ms);
            QCOMPARE(_server->requestCount(), streamsBefore);  // the stream was not reopened
        }
        // A row that expects the same index without a restart is a step with no target, such as
        // next at the end. It must leave the running stream alone.
        if (expected == start && !restarted) QCOMPARE(_server->requestCount(), streamsBefore);
    }

    void shuffleHistoryStepsBackAndForward() {
        // A fixed seed makes the draws repeatable, so a failure can be reproduced. The checks do
        // not depend on which positions are drawn.
        _player->seedRandom(7);
        startQueue(10, 0, PlaybackMode::shuffle);
        QList<int> visited{0};
        for (int i = 0; i < 3; ++i) {
            awaitTask(_player->next());
            QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
            // Only a repeat of the position just played is ruled out. A later draw may return to
            // one visited earlier.
            QVERIFY(currentIndex() != visited.last());
            visited << currentIndex();
        }
        QCOMPARE(_player->shuffleHistory(), visited);
        // Back twice along the same path.
        awaitTask(_player->previous());
        QCOMPARE(currentIndex(), visited[2]);
        awaitTask(_player->previous());
        QCOMPARE(currentIndex(), visited[1]);
        // After three steps the history holds four entries and the cursor is at 3. Going back
        // twice moves the cursor to 1 and removes nothing yet.
        QCOMPARE(_player->shuffleCursor(), 1);
        // Forward again: a new draw that avoids the position that followed.
        awaitTask(_player->next());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QVERIFY(currentIndex() != visited[1]);
        QVERIFY(currentIndex() != visited[2]);
        // The new draw replaces everything after the cursor. From a history 0, a, b, c with the
        // cursor on a, the result is 0, a and the new position; b and c are gone from it.
        QCOMPARE(_player->shuffleHistory(), (QList<int>{visited[0], visited[1], currentIndex()}));
    }

    // Works on the index functions directly, since a hundred real track changes would take far too
    // long. No queue is set: the length is passed in with each call.
    void shuffleHistoryIsBounded() {
        _player->setPlaybackMode(PlaybackMode::shuffle);
        int current = 0;
        _player->_resetShuffleHistory(0, 5);
        // The reset leaves one entry and 101 steps make it 102, so the two oldest must drop out to
        // keep 100. With five positions and at most two of them excluded, there is always one to
        // draw, so the result can be dereferenced.
        for (int step = 0; step < 101; ++step) current = *_player->_nextIndex(current, 5, false);
        QCOMPARE(_player->shuffleHistory().size(), 100);
        const int oldest = _player->shuffleHistory().first();
        // From the newest of 100 entries, 99 steps back reach the oldest one that was kept. A
        // further step has no entry to go to and returns nothing, even though the queue itself is
        // not at its head.
        for (int back = 0; back < 99; ++back) current = *_player->_previousIndex(current, 5);
        QCOMPARE(current, oldest);
        QCOMPARE(_player->_previousIndex(current, 5), std::nullopt);
    }

    // "avoid" is a second position to leave out besides the current one, with -1 for none. An
    // empty "allowed" list means that no draw is possible and nothing must be returned.
    void shuffleDraws_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("avoid");
        QTest::addColumn<QList<int>>("allowed");
        QTest::newRow("one item") << 1 << 0 << -1 << QList<int>{};
        QTest::newRow("two items: the other") << 2 << 0 << -1 << QList<int>{1};
        // The position to avoid is a firm exclusion and not a preference: with two items, where
        // the current one and the other are both ruled out, there is no fallback to either.
        QTest::newRow("two items, the other avoided: none") << 2 << 0 << 1 << QList<int>{};
        QTest::newRow("three, avoid counts") << 3 << 0 << 1 << QList<int>{2};
        QTest::newRow("avoid equal to current ignored") << 3 << 1 << 1 << QList<int>{0, 2};
        QTest::newRow("avoid outside ignored") << 3 << 1 << 7 << QList<int>{0, 2};
    }

    void shuffleDraws() {
        QFETCH(int, length);
        QFETCH(int, current);
        QFETCH(int, avoid);
        QFETCH(QList<int>, allowed);
        // One draw could miss a forbidden position by luck. Fifty draws make it very unlikely that
        // a wrong candidate among three goes unseen.
        for (int i = 0; i < 50; ++i) {
            const auto draw = _player->_randomExcluding(length, current, avoid < 0 ? std::nullopt : std::optional(avoid));
            if (allowed.isEmpty()) {
                QCOMPARE(draw, std::nullopt);
            } else {
                QVERIFY(draw);
                QVERIFY2(allowed.contains(*draw), qPrintable(QString::number(*draw)));
            }
        }
    }

    void orderRules() {
        // Sequential and repeat rules without a backend round trip.
        _player->setPlaybackMode(PlaybackMode::sequential);
        QCOMPARE(_player->_nextIndex(2, 3, false), std::nullopt);
        QCOMPARE(_player->_previousIndex(0, 3), std::nullopt);
        _player->setPlaybackMode(PlaybackMode::repeatAll);
        // From index 1 of two tracks the next one wraps to 0. With a single track the wrap would
        // land on the track itself, so the line below expects nothing.
        QCOMPARE(_player->_nextIndex(1, 2, true), std::optional(0));
        QCOMPARE(_player->_nextIndex(0, 1, true), std::nullopt);
        QCOMPARE(_player->_previousIndex(0, 3), std::optional(2));
        // An empty queue has no valid index, so even 0 is out of range for a length of 0.
        QVERIFY_THROWS_EXCEPTION(PlayerRangeError, PlayerController::_checkQueueIndex(0, 0));
        // Mode changes reset the history; the same mode again keeps it.
        _player->setPlaybackMode(PlaybackMode::shuffle);
        // The step only puts something in the history; its result is not needed. Without it the
        // checks below would compare empty lists and prove nothing.
        _player->_nextIndex(0, 5, false);
        const auto history = _player->shuffleHistory();
        _player->setPlaybackMode(PlaybackMode::shuffle);
        QCOMPARE(_player->shuffleHistory(), history);
        // Shuffle is the last mode in the cycle, so the next one is sequential. This is a real
        // change of mode, and the history must be empty afterwards.
        QCOMPARE(_player->cyclePlaybackMode(), PlaybackMode::sequential);
        QVERIFY(_player->shuffleHistory().isEmpty());
    }

    // ---- queue editing ----

    void addToQueue() {
        // The last argument turns off autoplay: the track is opened but stays paused, which keeps
        // the status fixed while the queue is edited.
        awaitTask(_player->setQueueTrackIds(ids(3), id(1), {}, false));
        QCOMPARE(_player->state().status, PlaybackStatus::paused);
        const Track fourth = Track::fromJson(_library->track(3));
        QCOMPARE(awaitTask(_player->addToQueue(fourth)), true);
        QCOMPARE(_player->state().queueTrackIds, ids(4));
        QCOMPARE(idsOf(_player->state().queue), ids(4));
        // Already queued: nothing moves; the current one takes the new record.
        QCOMPARE(awaitTask(_player->addToQueue(fourth)), false);
        QCOMPARE(_player->state().queueTrackIds, ids(4));
        // The same id with another title must not be queued twice, which is why false is returned,
        // but the newer record still replaces the one the current track shows.
        Track fresher = Track::fromJson(_library->track(1));
        fresher.title = QStringLiteral("Fresher");
        QCOMPARE(awaitTask(_player->addToQueue(fresher)), false);
        QCOMPARE(_player->state().currentTrack->title, QStringLiteral("Fresher"));
        QCOMPARE(_player->state().status, PlaybackStatus::paused);
    }

    // The queue starts as tracks 0 to 5, except in the empty row. "queue" is the expected order
    // and "index" is where the current track ends up, which can change although the track itself
    // does not.
    void playNext_data() {
        QTest::addColumn<int>("current");  // -1: an empty player
        QTest::addColumn<int>("track");    // position in the queue, or -1 for a new track
        QTest::addColumn<bool>("changed");
        QTest::addColumn<QStringList>("queue");
        QTest::addColumn<int>("index");
        auto l = [](std::initializer_list<int> positions) {
            QStringList list;
            for (int p : positions) list << DemoLibrary::trackId(p);
            return list;
        };
        QTest::newRow("empty player: at the head") << -1 << -1 << true << l({9}) << -1;
        QTest::newRow("three after the current") << 1 << 4 << true << l({0, 1, 4, 2, 3, 5}) << 1;
        // Taking out a track that stands before the current one shifts the current one down. With
        // 3 current, removing 0 leaves 1 2 3 4 5 with the current track at index 2, and 0 then
        // goes in at index 3.
        QTest::newRow("before the current") << 3 << 0 << true << l({1, 2, 3, 0, 4, 5}) << 2;
        QTest::newRow("the current one") << 2 << 2 << false << l({0, 1, 2, 3, 4, 5}) << 2;
        QTest::newRow("a new track") << 5 << -1 << true << l({0, 1, 2, 3, 4, 5, 9}) << 5;
    }

    void playNext() {
        QFETCH(int, current);
        QFETCH(int, track);
        QFETCH(bool, changed);
        QFETCH(QStringList, queue);
        QFETCH(int, index);
        if (current >= 0) awaitTask(_player->setQueueTrackIds(ids(6), id(current), {}, false));
        // A new track is library position 9, which lies outside the six queued ones and matches
        // the 9 in the expected queues.
        const Track chosen = Track::fromJson(_library->track(track >= 0 ? track : 9));
        QCOMPARE(awaitTask(_player->playNext(chosen)), changed);
        QCOMPARE(_player->state().queueTrackIds, queue);
        QCOMPARE(_player->state().currentIndex, index);
        // Putting a track into an empty player only queues it. It does not become current, so the
        // index stays -1 and nothing is opened.
        if (current < 0) {
            QCOMPARE(_player->state().status, PlaybackStatus::idle);
            QVERIFY(!_player->state().currentTrack);
        } else {
            QCOMPARE(_player->state().currentTrack->id, id(current));
            QCOMPARE(_player->state().status, PlaybackStatus::paused);
        }
    }

    // The queue is tracks 0 to 3 with the last one current. "from" must name an existing place,
    // while "to" may be 0 to 4, as 4 still means the end.
    void moveQueueItem_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("result");  // "false", "range" or the new order
        QTest::addColumn<int>("index");
        // Moving 0 to the end gives 1 2 3 0. The current track 3 slides from index 3 to 2, so the
        // index has to follow the track and not the place.
        QTest::newRow("to the last place") << 0 << 3 << "1 2 3 0" << 2;
        QTest::newRow("past the end means the end") << 0 << 4 << "1 2 3 0" << 2;
        QTest::newRow("beyond the end") << 0 << 5 << "range" << 3;
        QTest::newRow("old index outside") << 4 << 0 << "range" << 3;
        QTest::newRow("in place") << 2 << 2 << "false" << 3;
        QTest::newRow("the current one") << 3 << 0 << "3 0 1 2" << 0;
    }

    void moveQueueItem() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, result);
        QFETCH(int, index);
        awaitTask(_player->setQueueTrackIds(ids(4), id(3), {}, false));
        // The spy is created after the queue is set, so it counts only what the move publishes. A
        // refused move or one in place must publish nothing.
        QSignalSpy published(_player.get(), &PlayerController::stateChanged);
        if (result == QLatin1String("range")) {
            QVERIFY_THROWS_EXCEPTION(PlayerRangeError, awaitTask(_player->moveQueueItem(from, to)));
            QCOMPARE(published.count(), 0);
        } else if (result == QLatin1String("false")) {
            QCOMPARE(awaitTask(_player->moveQueueItem(from, to)), false);
            QCOMPARE(published.count(), 0);
        } else {
            QCOMPARE(awaitTask(_player->moveQueueItem(from, to)), true);
            QStringList order;
            for (const QString &p : result.split(u' ')) order << id(p.toInt());
            QCOMPARE(_player->state().queueTrackIds, order);
            // The queue lists the known tracks in the new order.
            QStringList known;
            for (const QString &trackId : std::as_const(order))
                if (_player->state().queueTrackCache.contains(trackId)) known << trackId;
            QCOMPARE(idsOf(_player->state().queue), known);
        }
        // These checks apply to every row: whether the move was made, refused or had no effect,
        // track 3 stays current.
        QCOMPARE(_player->state().currentIndex, index);
        QCOMPARE(_player->state().currentTrack->id, id(3));
    }

    void clearQueueKeepsTheModeAndEndsIdle() {
        startQueue(3, 1, PlaybackMode::shuffle);
        awaitTask(_player->clearQueue());
        QCOMPARE(_player->state().status, PlaybackStatus::idle);
        QCOMPARE(_player->state().playbackMode, PlaybackMode::shuffle);
        QVERIFY(!_player->state().currentTrack);
        QVERIFY(_player->state().queueTrackIds.isEmpty());
        QCOMPARE(_player->state().currentIndex, -1);
        QVERIFY(_tracker->calls.endsWith(QStringLiteral("stopped")));
        // The engine is stopped: no position comes back.
        QTest::qWait(600);
        QCOMPARE(_player->state().position, 0ms);
        // Nothing is current, so next starts at the head of an empty queue: nothing.
        awaitTask(_player->next());
        QCOMPARE(_player->state().status, PlaybackStatus::idle);
    }

    void setQueueTrackIdsNormalisesTheIds() {
        // After trimming, the list reads 1, 0, 1, empty, 2. The empty id and the second 1 are
        // dropped and the first 1 keeps its place, which leaves 1, 0, 2 with track 1 at index 0.
        const QStringList given{QStringLiteral(" ") + id(1), id(0), id(1), QString(), id(2)};
        awaitTask(_player->setQueueTrackIds(given, id(1), {}, false));
        QCOMPARE(_player->state().queueTrackIds, (QStringList{id(1), id(0), id(2)}));
        QCOMPARE(_player->state().currentIndex, 0);
        // An initial id that is only present with its blank is not in the list.
        QVERIFY_THROWS_EXCEPTION(PlayerArgumentError,
                                 awaitTask(_player->setQueueTrackIds(given, QStringLiteral(" ") + id(1))));
    }

    // A track that is not in the queue is inserted and not appended: with index 2 current it goes
    // to index 3, the ten tracks become eleven, and it starts to play.
    void selectInsertsAfterTheCurrentTrack() {
        awaitTask(_player->setQueueTrackIds(ids(10), id(2), {}, false));
        const Track outsider = Track::fromJson(_library->track(20));
        awaitTask(_player->select(outsider));
        QCOMPARE(_player->state().queueTrackIds.indexOf(outsider.id), 3);
        QCOMPARE(_player->state().currentIndex, 3);
        QCOMPARE(_player->state().queueTrackIds.size(), 11);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
    }

    // The running track 0 is also in the new queue 5, 0, 6, so only the queue around it is
    // exchanged. Its index becomes 1, and the unchanged request count shows that the stream was
    // neither dropped nor opened again.
    void sameTrackWithANewQueueDoesNotReopen() {
        startQueue(3, 0, PlaybackMode::repeatAll);
        const int streams = _server->requestCount();
        QList<Track> queue;
        for (int i : {5, 0, 6}) queue << Track::fromJson(_library->track(i));
        awaitTask(_player->select(queue[1], queue));
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
        QCOMPARE(_player->state().currentIndex, 1);
        QCOMPARE(_player->state().queueTrackIds, (QStringList{id(5), id(0), id(6)}));
        QCOMPARE(_server->requestCount(), streams);
    }

    // A play asked for on a list that begins with the paused track plays it
    // where it stands (no new open); a queue change without play keeps it
    // paused.
    void selectingThePausedTrackPlaysItOnlyWhenAskedTo_data() {
        QTest::addColumn<bool>("autoplay");
        QTest::newRow("play asked for") << true;
        QTest::newRow("queue change only") << false;
    }
    void selectingThePausedTrackPlaysItOnlyWhenAskedTo() {
        QFETCH(bool, autoplay);
        const PlaybackStatus expected = autoplay ? PlaybackStatus::playing : PlaybackStatus::paused;
        startQueue(3, 0, PlaybackMode::sequential);
        // The track must be well past its start before the pause, so that a restart from zero can
        // be told from going on where it stood.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= 500ms, 20000);
        awaitTask(_player->pause());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        const auto pausedAt = _player->state().position;
        const QStringList streamed = streamedIds();
        awaitTask(_player->setQueueTrackIds(QStringList{id(0), id(4), id(5)}, id(0), {}, autoplay));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, expected, 20000);
        QCOMPARE(_player->state().queueTrackIds, (QStringList{id(0), id(4), id(5)}));
        QCOMPARE(_player->state().currentIndex, 0);
        // Not opened again: it goes on from where it stood.
        QCOMPARE(streamedIds(), streamed);
        // The 100 ms allow for a small step back in the reported position when playback resumes. A
        // reopened track would begin near zero, far below this limit.
        QVERIFY(_player->state().position >= pausedAt - 100ms);
        // It stays so: the engine really plays (or really stands). A paused
        // engine may still report the last few milliseconds it had sent to
        // the output, so standing means no movement over the next wait.
        QTest::qWait(600);
        QCOMPARE(_player->state().status, expected);
        if (autoplay) {
            QVERIFY(_player->state().position > pausedAt);
        } else {
            // The first wait lets the last reports of the paused engine come in, and less than 250
            // ms of drift is accepted for them. From then on the position must not change at all.
            const auto settled = _player->state().position;
            QVERIFY(settled - pausedAt < 250ms);
            QTest::qWait(600);
            QCOMPARE(_player->state().status, expected);
            QCOMPARE(_player->state().position, settled);
        }
    }

    void trackCacheHoldsAtMost3000() {
        QList<Track> many;
        // With 3005 tracks and room for 3000, the five oldest, t0 to t4, are dropped, so t5
        // becomes the first.
        for (int i = 0; i < 3005; ++i) many << Track(QStringLiteral("t%1").arg(i), QStringLiteral("T"));
        _player->_rememberTracks(many);
        QCOMPARE(_player->trackCacheSize(), 3000);
        QCOMPARE(_player->trackCacheIds().first(), QStringLiteral("t5"));
        // Remembering an existing track moves it to the newest end.
        _player->_rememberTracks({Track(QStringLiteral("t10"), QStringLiteral("T"))});
        QCOMPARE(_player->trackCacheIds().last(), QStringLiteral("t10"));
        QCOMPARE(_player->trackCacheSize(), 3000);
    }

    void volumeIsClamped() {
        auto backend = std::make_shared<ScriptedAudioBackend>();
        auto player = makePlayer(backend);
        awaitTask(player->setVolume(150));
        awaitTask(player->setVolume(-3));
        // The backend gets values limited to 0 to 100, while the player keeps the volume as it was
        // asked for, which is why -3 is still reported below.
        QCOMPARE(backend->commands, (QStringList{"volume:100", "volume:0"}));
        QCOMPARE(player->requestedVolume(), -3.0);
        // cleanup disposes only the player held by the fixture, so a test that makes its own
        // player has to dispose of it itself.
        player->dispose();
    }

    // ---- the account ----

    void scopeKeyOfAKnownInput() {
        // Blanks around both parts are removed and the user id is put in lower case, so different
        // ways of typing one account lead to the same key.
        const PlaybackPersistenceScope scope(QStringLiteral("  srv-1 "), QStringLiteral(" Alice "));
        QCOMPARE(scope.userId(), QStringLiteral("alice"));
        // SHA-256 of {"serverScopeId":"srv-1","userId":"alice"}.
        QCOMPARE(scope.storageKey(), QStringLiteral("7b57342f0732d6fe5525f61cad9214107553be99d54c3f2dba6625b13e9764c2"));
        // Written as try and catch because the test also checks which argument was refused and
        // with what message, which the macro for exceptions does not hand over.
        try {
            PlaybackPersistenceScope(QStringLiteral("srv"), QStringLiteral("   "));
            QFAIL("an empty user id was accepted");
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("userId"));
            QCOMPARE(error.message, QStringLiteral("Must not be empty."));
        }
        QVERIFY_THROWS_EXCEPTION(PlayerArgumentError, PlaybackPersistenceScope(QStringLiteral(" "), QStringLiteral("u")));
    }

    // The engine plays each track under the track's title, which is what
    // the sound server shows; never under its address.
    void eachOpenCarriesTheTracksTitle() {
        auto backend = std::make_shared<ScriptedAudioBackend>();
        auto player = makePlayer(backend);
        awaitTask(player->setQueueTrackIds(ids(3), id(1)));
        QTRY_VERIFY_WITH_TIMEOUT(backend->commands.contains(QStringLiteral("open:play")), 20000);
        QVERIFY(player->state().currentTrack);
        QVERIFY(!player->state().currentTrack->title.isEmpty());
        // One title for each open: an open without a title, or a title set without an open, would
        // make the two lists differ in length.
        QCOMPARE(backend->mediaTitles.size(), backend->opened.size());
        QCOMPARE(backend->mediaTitles.last(), player->state().currentTrack->title);
        player->dispose();
    }

    void detachEndsWithinTheBoundWhenTheBackendHangs() {
        auto backend = std::make_shared<ScriptedAudioBackend>();
        auto player = makePlayer(backend);
        // The scripted open now waits until release() is called. It stands for an engine that does
        // not answer, behind which later commands would wait as well.
        backend->hanging << QStringLiteral("open");
        auto selection = player->setQueueTrackIds(ids(3), id(0));
        QTRY_VERIFY_WITH_TIMEOUT(backend->commands.contains(QStringLiteral("open:play")), 20000);
        QElapsedTimer elapsed;
        elapsed.start();
        // Detaching has to finish although the open is still stuck. The 20 seconds are how long
        // the test waits before it gives up.
        awaitTask(player->detachSessionRuntime(), 20s);
        QCOMPARE(player->state().status, PlaybackStatus::idle);
        QVERIFY(player->state().queueTrackIds.isEmpty());
        QCOMPARE(player->trackCacheSize(), 0);
        // The stop ran on a fresh chain, not behind the hanging open.
        QCOMPARE(backend->commands.last(), QStringLiteral("stop"));
        // The stuck open must be released before the selection is awaited, since the selection
        // waits for it and would otherwise not end.
        backend->release();
        awaitTask(std::move(selection));
        // The open that hung was made stale: it changes nothing.
        QCOMPARE(player->state().status, PlaybackStatus::idle);
        player->dispose();
    }

    // A stream the server cannot open is tried once more on the endpoint the
    // failover finds; when it finds none, the failure is shown and nothing
    // is opened again.
    void aFailedOpenFailsOverOnce_data() {
        QTest::addColumn<bool>("found");
        QTest::newRow("failover finds another endpoint") << true;
        QTest::newRow("failover finds none") << false;
    }
    // Two servers with the same library stand for two endpoints of one service. Only the streams
    // of the first fail; its track records still load, so the player gets as far as opening the
    // track.
    void aFailedOpenFailsOverOnce() {
        QFETCH(bool, found);
        FakeMoravineServer other;
        QVERIFY(other.listen());
        registerDemoLibraryRoutes(other, 30);
        other.route("*", QStringLiteral("/api/v1/tracks/:id/stream"), [](const RecordedRequest &) {
            return HttpResponse::ranged(generateToneWav(20000), "audio/wav");
        });
        _server->route("*", QStringLiteral("/api/v1/tracks/:id/stream"),
                       [](const RecordedRequest &) { return HttpResponse::error(503, QStringLiteral("down")); });
        const QString otherBase = other.baseUrl().toString();
        // The address is shared between the two callbacks: when the failover changes it, the
        // player reads the new one on its next attempt. A plain copy would send the retry back to
        // the dead server.
        auto base = std::make_shared<QString>(_server->baseUrl().toString());
        auto failovers = std::make_shared<int>(0);
        PlayerControllerDependencies d;
        d.readServerBaseUrl = [base]() { return *base; };
        auto api = _api;
        d.loadTracksByIds = [api](QStringList wanted) { return api->fetchAllTracksByIds(wanted); };
        auto tracker = _tracker;
        d.listeningTracker = [tracker]() -> std::shared_ptr<ListeningPlaybackTracker> { return tracker; };
        d.failoverEndpoint = [base, failovers, found, otherBase]() -> QCoro::Task<bool> {
            ++*failovers;
            if (found) *base = otherBase;
            co_return found;
        };
        auto backend = std::make_shared<ServerRefusingBackend>();
        backend->refusedPort = _server->baseUrl().port();
        // The player made by init is replaced, and it is disposed first so that its mpv backend
        // does not go on beside the new one.
        _player->dispose();
        _player = std::make_shared<PlayerController>(backend, std::move(d));

        auto selection = _player->setQueueTrackIds(ids(3), id(1));
        // Whether the failure also comes out of the task does not matter here. The test judges by
        // the state, so an exception is caught and ignored.
        try {
            awaitTask(std::move(selection));
        } catch (const std::exception &) {
        }
        // The two servers differ only in their port, so counting opened addresses by port shows
        // how often each one was tried, refused attempts included.
        const auto opensOf = [&backend](int port) {
            int count = 0;
            for (const QUrl &uri : std::as_const(backend->opened))
                if (uri.port() == port) ++count;
            return count;
        };
        if (found) {
            QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
            QCOMPARE(_player->state().currentTrack->id, id(1));
            QCOMPARE(opensOf(other.baseUrl().port()), 1);
            QVERIFY(backend->opened.last().path().endsWith(id(1) + QStringLiteral("/stream")));
            QVERIFY(!_player->state().errorMessage);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::error, 20000);
            QVERIFY(_player->state().errorMessage);
            QCOMPARE(opensOf(other.baseUrl().port()), 0);
        }
        // Both rows end with one failover and one attempt on the first server. More of either
        // would mean that the player keeps retrying.
        QCOMPARE(*failovers, 1);
        QCOMPARE(opensOf(_server->baseUrl().port()), 1);
    }

    // A resume point in the last three seconds of a track is dropped (the
    // track starts at zero); one earlier is kept.
    void aResumePointAtTheEndIsDiscarded_data() {
        QTest::addColumn<int>("resumeSeconds");
        QTest::addColumn<bool>("kept");
        // The limit is measured from the end and includes three seconds exactly: 240 - 237 = 3 is
        // dropped, 240 - 236 = 4 is kept.
        QTest::newRow("3:58 of 4:00 dropped") << 238 << false;
        QTest::newRow("3:57 of 4:00 dropped") << 237 << false;
        QTest::newRow("3:56 of 4:00 kept") << 236 << true;
    }
    void aResumePointAtTheEndIsDiscarded() {
        QFETCH(int, resumeSeconds);
        QFETCH(bool, kept);
        auto backend = std::make_shared<ScriptedAudioBackend>();
        _player->dispose();
        _player = makePlayer(backend);
        Track track = Track::fromJson(_library->track(2));
        // The length is set by hand to four minutes, and the cue length is cleared so that it
        // cannot stand in for it. The distance to the end then depends only on the resume point in
        // the row.
        track.durationSeconds = 240;
        track.cueDurationMs.reset();
        const QString before = DiagLog::exportText();
        awaitTask(_player->select(track, QList<Track>{track}, std::chrono::seconds(resumeSeconds)));
        // The backend notes seeks in milliseconds, so a kept point of 236 seconds appears as
        // "seek:236000". For a dropped one no such command may exist.
        const QString seek = QStringLiteral("seek:%1").arg(qint64(resumeSeconds) * 1000);
        QCOMPARE(backend->commands.contains(seek), kept);
        // Only the text added since the selection began is searched, so an entry logged by an
        // earlier row cannot satisfy this one.
        const QString logged = DiagLog::exportText().mid(before.size());
        QCOMPARE(logged.contains(QLatin1String("resume_position_at_end_discarded")), !kept);
        QCOMPARE(_player->state().currentTrack->id, track.id);
    }

    // The queue panel asks for the tracks around a row it builds: the ids
    // eight either side that are not known yet are loaded in one request
    // and the queue is published with them; an index outside the queue
    // asks for nothing.
    void hydrateQueueRangeLoadsTheRowsAround() {
        auto backend = std::make_shared<ScriptedAudioBackend>();
        _player->dispose();
        _player = makePlayer(backend);
        awaitTask(_player->setQueueTrackIds(ids(30), id(0), {}, false));
        // Row 20 must be unknown at first. If setting the queue had already loaded it, the request
        // checked below would never be made.
        QVERIFY(!_player->state().queueTrackCache.contains(id(20)));
        // Collects the id lists of the requests that ask for tracks by id. Other requests to the
        // same path carry no ids and are left out.
        const auto idRequests = [this] {
            QList<QStringList> out;
            for (const auto &r : _server->requestsTo(QStringLiteral("/api/v1/tracks")))
                if (!r.queryValue(QStringLiteral("ids")).isEmpty())
                    out << r.queryValue(QStringLiteral("ids")).split(QLatin1Char(','));
            return out;
        };
        QStringList window;
        // Eight rows either side of 20 give the positions 12 to 28, seventeen in all.
        for (int i = 12; i <= 28; ++i) window << id(i);

        awaitTask(_player->hydrateQueueRange(20));
        QList<QStringList> naming;
        // Setting the queue makes requests of its own, so only those that name row 20 are looked
        // at. There must be exactly one, and it must not ask for a row outside the window; it may
        // name fewer when some are already known.
        for (const QStringList &request : idRequests())
            if (request.contains(id(20))) naming << request;
        QCOMPARE(naming.size(), 1);
        for (const QString &asked : naming.first()) QVERIFY2(window.contains(asked), qPrintable(asked));
        const PlaybackState &state = _player->state();
        for (int i = 12; i <= 28; ++i) {
            const auto cached = state.queueTrackCache.constFind(id(i));
            QVERIFY2(cached != state.queueTrackCache.cend(), qPrintable(id(i)));
            QCOMPARE(cached->title, _library->track(i).value(QStringLiteral("title")).toString());
        }
        // The published queue holds the loaded rows.
        QVERIFY(std::any_of(state.queue.cbegin(), state.queue.cend(), [this](const Track &t) { return t.id == id(20); }));

        const qsizetype asked = idRequests().size();
        awaitTask(_player->hydrateQueueRange(20));  // all known now
        // The queue has the indexes 0 to 29, so 30 is just past the end and -1 just before the
        // start. Neither may cause a request or an error.
        awaitTask(_player->hydrateQueueRange(30));
        awaitTask(_player->hydrateQueueRange(-1));
        QCOMPARE(idRequests().size(), asked);
    }

    // Runs the player as the application builds it, from the providers, and not with the hand-made
    // dependencies of the other tests. The overrides come before anything is read, so the stores
    // are temporary and the engine is silent.
    void signOutDetachesThePlayer() {
        ProviderScope scope;
        auto &container = scope.container();
        QTemporaryDir dir;
        auto prefs = std::make_shared<PreferenceStore>(dir.filePath(QStringLiteral("preferences.json")));
        auto secure = std::make_shared<MemorySecureStore>();
        container.overrideWithValue(preferenceStoreProvider, prefs);
        container.overrideWithValue<SecureStore>(secureStoreProvider, secure);
        container.overrideWithValue(playerEngineOptionsProvider, std::make_shared<MpvAudioPlayerBackend::Options>(nullOutput()));
        bindAppProviders(container);

        FakeMoravineServer server;
        // This test needs a server of its own on a low port: here the address goes through the
        // stored configuration, which would drop a high one.
        QVERIFY(listenLow(server));
        auto auth = registerAuthRoutes(server);
        auth->addUser({QStringLiteral("u1"), QStringLiteral("alice"), QStringLiteral("secret")});
        auto library = registerDemoLibraryRoutes(server, 5);
        server.route("*", QStringLiteral("/api/v1/tracks/:id/stream"),
                     [](const RecordedRequest &) { return HttpResponse::ranged(generateToneWav(20000), "audio/wav"); });
        const QString base = server.baseUrl().toString();
        // The address has to be stored before the auth controller is read, since the sign-in needs
        // a configured server.
        storeServerAddress(*prefs, base);

        auto authController = container.read(authControllerProvider);
        awaitTask(authController->loadedState());
        awaitTask(authController->login(QStringLiteral("alice"), QStringLiteral("secret")));
        QVERIFY(authController->hasSession());

        auto player = container.read(playerControllerProvider);
        // The sign-in gave the player its scope.
        const QString expectedKey =
            PlaybackPersistenceScope(QStringLiteral("srv"), authController->state()->session->stableUserId()).storageKey();
        // The player gets its scope as a result of the sign-in and not by a direct call, so the
        // test waits for the key to appear.
        QTRY_COMPARE_WITH_TIMEOUT(player->persistenceScopeKey(), std::optional<QString>(expectedKey), 20000);

        awaitTask(player->setQueueTrackIds({DemoLibrary::trackId(0), DemoLibrary::trackId(1)}, DemoLibrary::trackId(1)));
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().position > 300ms, 20000);
        // Listening events go to the tracker the registry holds at the moment.
        auto firstTracker = std::make_shared<RecordingTracker>();
        auto secondTracker = std::make_shared<RecordingTracker>();
        // The tracker is exchanged between pause and play. The first one must have only the pause
        // and the second one the start, which shows that the player asks for the tracker at each
        // event and does not keep the one it began with.
        container.overrideWithValue<ListeningPlaybackTracker>(listeningTrackerProvider, firstTracker);
        awaitTask(player->pause());
        QCOMPARE(firstTracker->calls, QStringList{QStringLiteral("paused")});
        container.overrideWithValue<ListeningPlaybackTracker>(listeningTrackerProvider, secondTracker);
        awaitTask(player->play());
        QTRY_COMPARE_WITH_TIMEOUT(player->state().status, PlaybackStatus::playing, 20000);
        QCOMPARE(firstTracker->calls, QStringList{QStringLiteral("paused")});
        QCOMPARE(secondTracker->calls.value(0), QStringLiteral("started:") + DemoLibrary::trackId(1));
        QSignalSpy positions(player->backend().get(), &AudioPlayerBackend::positionChanged);

        QElapsedTimer elapsed;
        elapsed.start();
        // The state is checked directly after this without waiting, so the sign-out must not
        // finish before the player has let go of everything.
        awaitTask(authController->logout(), 30s);
        QVERIFY(!authController->hasSession());
        QCOMPARE(player->state().status, PlaybackStatus::idle);
        QVERIFY(!player->state().currentTrack);
        QVERIFY(player->state().queueTrackIds.isEmpty());
        QCOMPARE(player->trackCacheSize(), 0);
        QCOMPARE(player->persistenceScopeKey(), std::nullopt);
        QVERIFY(secondTracker->calls.endsWith(QStringLiteral("stopped")));
        // The last resume point went out under the session, before the
        // session ended; nothing about the account went out without it.
        const QList<RecordedRequest> asked = server.requests();
        int lastResume = -1;
        int logout = -1;
        for (int i = 0; i < asked.size(); ++i) {
            if (asked.at(i).method == "PUT" && asked.at(i).path == QStringLiteral("/api/v1/me/playback-progress"))
                lastResume = i;
            if (asked.at(i).path == QStringLiteral("/api/v1/auth/logout")) logout = i;
            if (asked.at(i).path.startsWith(QStringLiteral("/api/v1/me/")))
                QVERIFY2(asked.at(i).hasHeader("Authorization"), qPrintable(asked.at(i).path));
        }
        QVERIFY(lastResume >= 0);
        QTRY_VERIFY(server.requestCount(QStringLiteral("/api/v1/auth/logout")) == 1 || logout >= 0);
        // The logout request may reach the server after the copy was taken, so its place is looked
        // up again in the current list. Requests are only added at the end, so this index can
        // still be compared with the one from the copy.
        for (int i = 0; i < server.requests().size(); ++i)
            if (server.requests().at(i).path == QStringLiteral("/api/v1/auth/logout")) logout = i;
        QVERIFY(lastResume < logout);
        // Playback had passed 300 ms before the sign-out, so a saved position of zero would mean
        // that the player was reset before its progress was sent.
        QCOMPARE(qint64(asked.at(lastResume).jsonObject().value(QStringLiteral("position_ms")).toDouble()) > 0, true);
        // The engine is stopped: its position does not move any more.
        QTest::qWait(300);
        positions.clear();
        QTest::qWait(1000);
        QCOMPARE(positions.count(), 0);
        // The providers are disposed of while the server is still alive. Locals are destroyed in
        // reverse order, so without this the server would go before the scope that holds the
        // player.
        container.disposeAll();
    }
};

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header.
MORAVINE_TEST_MAIN(PlayerControllerTest)
#include "tst_player_controller.moc"
