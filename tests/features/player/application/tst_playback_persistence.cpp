// Queue and resume persistence with the real player (libmpv, ao=null) and
// the fake server: a restart restores the queue paused at its position, a
// restore only fills an empty queue that nobody changed meanwhile, the
// resume point goes to the server, the listening tracker hears a real
// playback, and the sleep timer's after-track mode stops an advancing queue
// before the next track is heard.

#include "core/async/completer.h"
#include "core/media/media_engine.h"
#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "features/player/application/listening_tracker.h"
#include "features/player/application/player_controller.h"
#include "features/player/application/sleep_timer_controller.h"
#include "features/auth/domain/auth_session.h"
#include "features/player/data/listening_api.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/data/playback_resume_repository.h"
#include "features/player/data/queue_repository.h"
#include "library/data/tracks_api.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/fake_stream_routes.h"
#include "support/manual_sleep_scheduler.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Loads wait until the gate opens (to change the queue while a restore reads).
class GatedQueueRepository : public StoredQueueRepository {
public:
    using StoredQueueRepository::StoredQueueRepository;
    // While this is empty, loads pass straight through. A test that sets it must also complete it,
    // or the restore that is reading never finishes.
    std::optional<Completer<void>> gate;

    QCoro::Task<QList<Track>> loadQueue(PersistenceScopeKey scope) override {
        // The gate is awaited before the base class is asked, so the stored ids are read only
        // after the release and the restore stays suspended until then.
        if (gate) {
            auto wait = gate->future();
            co_await std::move(wait);
        }
        auto load = StoredQueueRepository::loadQueue(scope);
        co_return co_await std::move(load);
    }
};

}  // namespace

// Each test runs a real player against its own fake server and its own preference file. A restart
// is only simulated: the old player is disposed and makePlayer() builds another over the same
// repositories, so whatever the new one knows came from the store or the server.
class PlaybackPersistenceTest : public QObject {
    Q_OBJECT

    QTemporaryDir _tmp;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<DemoLibrary> _library;
    std::shared_ptr<FakePlaybackBackend> _progress;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<TracksApi> _api;
    std::shared_ptr<PreferenceStore> _store;
    std::shared_ptr<GatedQueueRepository> _queue;
    std::shared_ptr<PlaybackResumeRepository> _resume;
    std::shared_ptr<ListeningPlaybackTracker> _tracker;
    std::shared_ptr<PlayerController> _player;
    // Length in milliseconds of the tone served for a track id; an id without an entry gets 20000.
    // It is looked up at each stream request, so an entry has to be inserted before the player
    // loads that track.
    QHash<QString, int> _lengthMs;

    static QString id(int index) { return DemoLibrary::trackId(index); }
    QStringList ids(int count) const {
        QStringList list;
        for (int i = 0; i < count; ++i) list << id(i);
        return list;
    }

    // Builds a player from the members as they are at the time of the call. The lambdas hold
    // copies of the shared pointers, so replacing _tracker or _resume afterwards changes nothing
    // for an existing player; a new one has to be made.
    std::shared_ptr<PlayerController> makePlayer() {
        PlayerControllerDependencies d;
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base; };
        auto api = _api;
        d.loadTracksByIds = [api](QStringList wanted) { return api->fetchAllTracksByIds(wanted); };
        d.queueRepository = _queue;
        auto resume = _resume;
        d.resumeRepository = [resume]() { return resume; };
        auto tracker = _tracker;
        d.listeningTracker = [tracker]() { return tracker; };
        // With the null output mpv still runs the file at playback speed but needs no sound
        // device, so positions advance and tracks end in real time.
        const MpvAudioPlayerBackend::Options nullOutput{{{"ao", "null"}}};
        return std::make_shared<PlayerController>(std::make_shared<MpvAudioPlayerBackend>(nullOutput), std::move(d));
    }

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    // The order matters: the server has to listen before its base URL is read, the client takes
    // that URL, the repositories take the client and the store, and makePlayer() copies all of
    // them last.
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _library = registerDemoLibraryRoutes(*_server, 30);
        _progress = registerPlaybackRoutes(*_server);
        _lengthMs.clear();
        _server->route("*", QStringLiteral("/api/v1/tracks/:id/stream"), [this](const RecordedRequest &request) {
            return HttpResponse::ranged(generateToneWav(_lengthMs.value(request.param(QStringLiteral("id")), 20000), 8000),
                                        "audio/wav");
        });
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _api = std::make_shared<TracksApi>(_client);
        // The name of the running test function becomes the file name, so tests sharing the
        // temporary directory do not see each other's queue, while two players within one test do
        // share a file.
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        _queue = std::make_shared<GatedQueueRepository>(_store);
        // Resume points go through one repository that combines the local store with the server,
        // which is why a test can look for a saved point on the fake server.
        _resume = std::make_shared<SyncedPlaybackResumeRepository>(
            std::make_shared<StoredPlaybackResumeRepository>(_store),
            std::make_shared<HttpPlaybackResumeRepository>(_client), [] { return false; });
        _tracker = std::make_shared<NoopListeningPlaybackTracker>();
        _player = makePlayer();
    }

    // The player is disposed and released first, while the server it streams from and reports to
    // still exists.
    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _server.reset();
    }

    // Plays track 2 of five, seeks to 7 s of its 20 s tone, pauses, and waits for the server to
    // have the point before the player is replaced.
    void aRestartRestoresTheQueuePausedAtThePosition() {
        // The scope is chosen before the queue is set, so that the queue is saved under scope-a,
        // where the second player looks for it.
        awaitTask(_player->switchPersistenceScope(QStringLiteral("scope-a")));
        awaitTask(_player->setQueueTrackIds(ids(5), id(2)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        // The status alone does not show that the file can be seeked; a known duration and a
        // moving position do.
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().duration > 0ms && _player->state().position > 0ms, 20000);
        awaitTask(_player->seek(7s));
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= 7s, 20000);
        awaitTask(_player->pause());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        // Read only once the status is paused, because the position still moves until then.
        const auto pausedAt = _player->state().position;
        // The upload is polled for, as it may come after the pause has returned. An earlier upload
        // from before the seek does not satisfy the condition: 7 s has to arrive as at least 7000.
        QTRY_VERIFY_WITH_TIMEOUT(_progress->progressPuts > 0 &&
                                     _progress->progress.value(QString()).value("position_ms").toInteger() >= 7000,
                                 20000);
        QCOMPARE(_progress->progress.value(QString()).value("track_id").toString(), id(2));
        _player->dispose();
        _player.reset();

        // A fresh player over the same stores.
        _player = makePlayer();
        // No restore is asked for explicitly; switching the scope is what brings back the queue
        // and the position.
        awaitTask(_player->switchPersistenceScope(QStringLiteral("scope-a")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QCOMPARE(_player->state().queueTrackIds, ids(5));
        QCOMPARE(_player->state().currentIndex, 2);
        QCOMPARE(_player->state().currentTrack->id, id(2));
        // The restored position may differ by less than 1000 either way: with pausedAt at 7100,
        // values from 6101 to 8099 pass.
        QVERIFY2(qAbs((_player->state().position - pausedAt).count()) < 1000,
                 qPrintable(QString::number(_player->state().position.count())));
        // Playback that started by itself shortly after the restore would be missed by an
        // immediate check, so the status is compared again after a while.
        QTest::qWait(300);
        QCOMPARE(_player->state().status, PlaybackStatus::paused);

        // Another account's scope holds nothing of it.
        awaitTask(_player->switchPersistenceScope(QStringLiteral("scope-b")));
        // The switch itself must empty the live player too, not just select other storage.
        QCOMPARE(_player->state().status, PlaybackStatus::idle);
        QVERIFY(_player->state().queueTrackIds.isEmpty());
    }

    void aRestoreFillsOnlyAnEmptyUnchangedQueue() {
        awaitTask(_queue->saveQueueTrackIds(ids(4), std::nullopt));
        // A queue is already present: nothing is restored.
        awaitTask(_player->setQueueTrackIds({id(9)}, id(9)));
        // Pausing leaves the existing queue, rather than a running playback, as what keeps the
        // restore from acting.
        awaitTask(_player->pause());
        awaitTask(_player->restoreQueue());
        QCOMPARE(_player->state().queueTrackIds, QStringList{id(9)});

        // The queue changes while the stored one is read: the change wins.
        _player->dispose();
        // The second case needs a player whose queue is still empty when the restore begins,
        // otherwise the first rule would already decide the outcome.
        _player = makePlayer();
        // The gate has to be set before restoreQueue() is called, since a QCoro task starts
        // running at the call and not when it is awaited.
        _queue->gate.emplace();
        auto restore = _player->restoreQueue();
        awaitTask(_player->setQueueTrackIds({id(7), id(8)}, id(7)));
        // Released only after the new queue is in place, so the stored ids are certain to arrive
        // late.
        _queue->gate->complete();
        // The restore must have run to its end before the comparison, or a late overwrite would go
        // unnoticed.
        awaitTask(std::move(restore));
        QCOMPARE(_player->state().queueTrackIds, (QStringList{id(7), id(8)}));
    }

    // Saves a point directly through the repository, without any earlier playback, and lets the
    // player pick it up.
    void restorePlaybackProgressRestoresThePoint() {
        PlaybackResumeSnapshot snapshot;
        snapshot.trackId = id(3);
        snapshot.position = 4s;
        snapshot.queueTrackIds = ids(6);
        snapshot.currentIndex = 3;
        // This test never switches the scope, so the point is stored under nullopt, the scope a
        // player has until it is switched.
        awaitTask(_resume->save(snapshot, std::nullopt));
        awaitTask(_player->restorePlaybackProgress());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QCOMPARE(_player->state().currentTrack->id, id(3));
        QCOMPARE(_player->state().queueTrackIds, ids(6));
        // Half a second of slack around the saved 4 s, since a real seek need not land exactly.
        QVERIFY(_player->state().position >= 3500ms && _player->state().position <= 4500ms);

        // Not while playing.
        awaitTask(_player->play());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        // The stored point now names another track, so a restore that wrongly went ahead would
        // show as a change away from track 3.
        snapshot.trackId = id(5);
        awaitTask(_resume->save(snapshot, std::nullopt));
        awaitTask(_player->restorePlaybackProgress());
        QCOMPARE(_player->state().currentTrack->id, id(3));
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
    }

    void theListeningTrackerHearsARealPlayback() {
        // The session is built whenever the factory asks for it. The same factory serves the
        // outbox store and the tracker's own lookup below, so both work with the same session.
        auto factory = std::make_shared<SessionListeningOutboxStoreFactory>(_store, [this]() {
            AuthSession session;
            session.username = QStringLiteral("alice");
            session.serverBaseUrl = _server->baseUrl().toString();
            return std::optional(session);
        });
        auto tracker = std::make_shared<ListeningTracker>(std::make_shared<CurrentSessionListeningOutboxStore>(factory),
                                                          std::make_shared<HttpListeningApi>(_client),
                                                          [factory] { return factory->current(); });
        // The player made in init() still holds the silent tracker, so it is disposed and a new
        // one built after the member is replaced.
        _tracker = tracker;
        _player->dispose();
        _player = makePlayer();
        // A short track keeps the real-time wait small; the entry must exist before the queue is
        // set and the stream requested.
        _lengthMs.insert(id(0), 1500);
        // In sequential mode nothing follows the only track, so the player can reach completed.
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds({id(0)}, id(0)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::completed, 30000);
        // The event travels to the server separately from the player's status, so it may arrive
        // after completed is seen.
        QTRY_VERIFY_WITH_TIMEOUT(!_progress->events.value(QString()).isEmpty(), 20000);
        const QJsonObject event = _progress->events.value(QString()).last();
        QCOMPARE(event.value("track_id").toString(), id(0));
        QVERIFY(event.value("completed").toBool());
        // A loose lower bound for a 1500 ms track: it shows that listening time was really counted
        // without depending on exact timing.
        QVERIFY(event.value("listened_ms").toInteger() > 500);
    }

    void afterTrackStopsAnAdvancingQueueBeforeTheNextTrackIsHeard() {
        // Track 0 is long enough for the timer to be started and to expire while it plays; track 1
        // is too long to end by itself during the checks.
        _lengthMs.insert(id(0), 2500);
        _lengthMs.insert(id(1), 20000);
        // The timer's clock moves only through advance(), while the audio runs in real time. That
        // lets the timer expire at a chosen moment within track 0.
        auto scheduler = std::make_shared<ManualSleepScheduler>();
        scheduler->now = QDateTime::currentDateTimeUtc();
        // The callbacks hold the player weakly, so the binding does not keep it alive; once it is
        // gone they report a default state and pause nothing.
        std::weak_ptr<PlayerController> weakPlayer = _player;
        auto binding = std::make_shared<SleepTimerMusicBinding>(
            [weakPlayer]() {
                const auto held = weakPlayer.lock();
                return held ? held->state() : PlaybackState();
            },
            [weakPlayer]() -> QCoro::Task<void> {
                // The strong pointer lives in the coroutine's frame, so the player cannot be
                // destroyed while its pause is still being awaited.
                if (const auto held = weakPlayer.lock()) {
                    auto pausing = held->pause();
                    co_await std::move(pausing);
                }
            });
        auto timer = SleepTimerMusicBinding::createTimer(binding, [scheduler] { return scheduler->now; }, scheduler);
        // Connected before the queue is set, so the binding hears the state changes from the first
        // track on, including the move to track 1 it has to react to.
        connect(_player.get(), &PlayerController::stateChanged, binding.get(),
                &SleepTimerMusicBinding::onPlayerStateChanged);
        QList<std::pair<QString, PlaybackStatus>> seen;
        connect(_player.get(), &PlayerController::stateChanged, this, [&]() {
            const auto &s = _player->state();
            seen.append({s.currentTrack ? s.currentTrack->id : QString(), s.status});
        });

        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds(ids(3), id(0)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        // Started only once track 0 is playing, because the track that is current at expiry is the
        // one the timer waits for.
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        // The second is over but track 0 is not: instead of pausing, the timer remembers id(0) and
        // waits for that track to end.
        scheduler->advance(1s);
        QVERIFY(timer->state().waitingForTrackEnd);
        QCOMPARE(timer->state().pendingTrackId, std::optional(id(0)));

        // Track 0 ends; the queue goes on to track 1, which must not play.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack->id, id(1), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        // The stop is used up: the timer no longer waits and the binding has no pause left that
        // could hit a later playback.
        QVERIFY(timer->state().isIdle());
        QVERIFY(!binding->hasPendingPause());
        // Being less than 1 s into a 20 s track shows that the pause came at the changeover and
        // not somewhere later.
        QVERIFY2(_player->state().position < 1s, qPrintable(QString::number(_player->state().position.count())));
        // Catches a playback start that was already under way and takes effect after the pause.
        QTest::qWait(500);
        QCOMPARE(_player->state().status, PlaybackStatus::paused);
        QCOMPARE(_player->state().currentTrack->id, id(1));
    }
};

MORAVINE_TEST_MAIN(PlaybackPersistenceTest)
#include "tst_playback_persistence.moc"
