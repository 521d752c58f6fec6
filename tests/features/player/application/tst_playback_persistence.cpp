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
#include "features/tracks/data/tracks_api.h"
#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_moravine_server.h"
#include "support/fake_playback_routes.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// A mono 16-bit PCM WAV with a quiet tone of the given length.
QByteArray wavTone(int milliseconds) {
    constexpr int rate = 8000;
    const int samples = rate * milliseconds / 1000;
    QByteArray pcm(samples * 2, Qt::Uninitialized);
    for (int i = 0; i < samples; ++i) qToLittleEndian(qint16(1000 * ((i / 10) % 2 ? 1 : -1)), pcm.data() + 2 * i);
    QByteArray wav("RIFF");
    auto u32 = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        wav.append(b, 4);
    };
    auto u16 = [&](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        wav.append(b, 2);
    };
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    return wav;
}

// Loads wait until the gate opens (to change the queue while a restore reads).
class GatedQueueRepository : public StoredQueueRepository {
public:
    using StoredQueueRepository::StoredQueueRepository;
    std::optional<Completer<void>> gate;

    QCoro::Task<QList<Track>> loadQueue(PersistenceScopeKey scope) override {
        if (gate) {
            auto wait = gate->future();
            co_await std::move(wait);
        }
        auto load = StoredQueueRepository::loadQueue(scope);
        co_return co_await std::move(load);
    }
};

// Timers that fire only when the test moves the clock.
class ManualScheduler : public SleepTimerScheduler {
public:
    struct Entry {
        qint64 due;
        std::function<void()> action;
        bool cancelled = false;
    };
    class Task : public SleepTimerTask {
    public:
        explicit Task(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        void cancel() override { _entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> _entry;
    };
    QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<std::shared_ptr<Entry>> entries;

    std::unique_ptr<SleepTimerTask> schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        auto entry = std::make_shared<Entry>(Entry{now.toMSecsSinceEpoch() + delay.count(), std::move(action)});
        entries.push_back(entry);
        return std::make_unique<Task>(entry);
    }
    // The countdown is not needed here: the one-shot deadline ends the timer.
    std::unique_ptr<SleepTimerTask> schedulePeriodic(std::chrono::milliseconds, std::function<void()>) override {
        return std::make_unique<Task>(std::make_shared<Entry>(Entry{0, {}, true}));
    }
    void advance(std::chrono::milliseconds by) {
        now = now.addMSecs(by.count());
        for (size_t i = 0; i < entries.size(); ++i) {
            auto entry = entries[i];
            if (entry->cancelled || entry->due > now.toMSecsSinceEpoch()) continue;
            entry->cancelled = true;
            entry->action();
        }
    }
};

}  // namespace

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
    QHash<QString, int> _lengthMs;

    static QString id(int index) { return DemoLibrary::trackId(index); }
    QStringList ids(int count) const {
        QStringList list;
        for (int i = 0; i < count; ++i) list << id(i);
        return list;
    }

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
        const MpvAudioPlayerBackend::Options nullOutput{{{"ao", "null"}}};
        return std::make_shared<PlayerController>(std::make_shared<MpvAudioPlayerBackend>(nullOutput), std::move(d));
    }

private slots:
    void initTestCase() { MediaEngine::ensureInitialized(); }

    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _library = registerDemoLibraryRoutes(*_server, 30);
        _progress = registerPlaybackRoutes(*_server);
        _lengthMs.clear();
        _server->route("*", QStringLiteral("/api/v1/tracks/:id/stream"), [this](const RecordedRequest &request) {
            return HttpResponse::ranged(wavTone(_lengthMs.value(request.param(QStringLiteral("id")), 20000)),
                                        "audio/wav");
        });
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _client = std::make_shared<HttpClient>(options);
        _api = std::make_shared<TracksApi>(_client);
        _store = std::make_shared<PreferenceStore>(
            _tmp.filePath(QStringLiteral("%1.json").arg(QTest::currentTestFunction())));
        _queue = std::make_shared<GatedQueueRepository>(_store);
        _resume = std::make_shared<SyncedPlaybackResumeRepository>(
            std::make_shared<StoredPlaybackResumeRepository>(_store),
            std::make_shared<HttpPlaybackResumeRepository>(_client), [] { return false; });
        _tracker = std::make_shared<NoopListeningPlaybackTracker>();
        _player = makePlayer();
    }

    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _server.reset();
    }

    void aRestartRestoresTheQueuePausedAtThePosition() {
        awaitTask(_player->switchPersistenceScope(QStringLiteral("scope-a")));
        awaitTask(_player->setQueueTrackIds(ids(5), id(2)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().duration > 0ms && _player->state().position > 0ms, 20000);
        awaitTask(_player->seek(7s));
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().position >= 7s, 20000);
        awaitTask(_player->pause());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        const auto pausedAt = _player->state().position;
        QTRY_VERIFY_WITH_TIMEOUT(_progress->progressPuts > 0 &&
                                     _progress->progress.value(QString()).value("position_ms").toInteger() >= 7000,
                                 20000);
        QCOMPARE(_progress->progress.value(QString()).value("track_id").toString(), id(2));
        _player->dispose();
        _player.reset();

        // A fresh player over the same stores.
        _player = makePlayer();
        awaitTask(_player->switchPersistenceScope(QStringLiteral("scope-a")));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QCOMPARE(_player->state().queueTrackIds, ids(5));
        QCOMPARE(_player->state().currentIndex, 2);
        QCOMPARE(_player->state().currentTrack->id, id(2));
        QVERIFY2(qAbs((_player->state().position - pausedAt).count()) < 1000,
                 qPrintable(QString::number(_player->state().position.count())));
        QTest::qWait(300);
        QCOMPARE(_player->state().status, PlaybackStatus::paused);

        // Another account's scope holds nothing of it.
        awaitTask(_player->switchPersistenceScope(QStringLiteral("scope-b")));
        QCOMPARE(_player->state().status, PlaybackStatus::idle);
        QVERIFY(_player->state().queueTrackIds.isEmpty());
    }

    void aRestoreFillsOnlyAnEmptyUnchangedQueue() {
        awaitTask(_queue->saveQueueTrackIds(ids(4), std::nullopt));
        // A queue is already present: nothing is restored.
        awaitTask(_player->setQueueTrackIds({id(9)}, id(9)));
        awaitTask(_player->pause());
        awaitTask(_player->restoreQueue());
        QCOMPARE(_player->state().queueTrackIds, QStringList{id(9)});

        // The queue changes while the stored one is read: the change wins.
        _player->dispose();
        _player = makePlayer();
        _queue->gate.emplace();
        auto restore = _player->restoreQueue();
        awaitTask(_player->setQueueTrackIds({id(7), id(8)}, id(7)));
        _queue->gate->complete();
        awaitTask(std::move(restore));
        QCOMPARE(_player->state().queueTrackIds, (QStringList{id(7), id(8)}));
    }

    void restorePlaybackProgressRestoresThePoint() {
        PlaybackResumeSnapshot snapshot;
        snapshot.trackId = id(3);
        snapshot.position = 4s;
        snapshot.queueTrackIds = ids(6);
        snapshot.currentIndex = 3;
        awaitTask(_resume->save(snapshot, std::nullopt));
        awaitTask(_player->restorePlaybackProgress());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QCOMPARE(_player->state().currentTrack->id, id(3));
        QCOMPARE(_player->state().queueTrackIds, ids(6));
        QVERIFY(_player->state().position >= 3500ms && _player->state().position <= 4500ms);

        // Not while playing.
        awaitTask(_player->play());
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::playing, 20000);
        snapshot.trackId = id(5);
        awaitTask(_resume->save(snapshot, std::nullopt));
        awaitTask(_player->restorePlaybackProgress());
        QCOMPARE(_player->state().currentTrack->id, id(3));
        QCOMPARE(_player->state().status, PlaybackStatus::playing);
    }

    void theListeningTrackerHearsARealPlayback() {
        auto factory = std::make_shared<SessionListeningOutboxStoreFactory>(_store, [this]() {
            AuthSession session;
            session.username = QStringLiteral("alice");
            session.serverBaseUrl = _server->baseUrl().toString();
            return std::optional(session);
        });
        auto tracker = std::make_shared<ListeningTracker>(std::make_shared<CurrentSessionListeningOutboxStore>(factory),
                                                          std::make_shared<HttpListeningApi>(_client),
                                                          [factory] { return factory->current(); });
        _tracker = tracker;
        _player->dispose();
        _player = makePlayer();
        _lengthMs.insert(id(0), 1500);
        _player->setPlaybackMode(PlaybackMode::sequential);
        awaitTask(_player->setQueueTrackIds({id(0)}, id(0)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::completed, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!_progress->events.value(QString()).isEmpty(), 20000);
        const QJsonObject event = _progress->events.value(QString()).last();
        QCOMPARE(event.value("track_id").toString(), id(0));
        QVERIFY(event.value("completed").toBool());
        QVERIFY(event.value("listened_ms").toInteger() > 500);
    }

    void afterTrackStopsAnAdvancingQueueBeforeTheNextTrackIsHeard() {
        _lengthMs.insert(id(0), 2500);
        _lengthMs.insert(id(1), 20000);
        auto scheduler = std::make_shared<ManualScheduler>();
        std::weak_ptr<PlayerController> weakPlayer = _player;
        auto binding = std::make_shared<SleepTimerMusicBinding>(
            [weakPlayer]() {
                const auto held = weakPlayer.lock();
                return held ? held->state() : PlaybackState();
            },
            [weakPlayer]() -> QCoro::Task<void> {
                if (const auto held = weakPlayer.lock()) {
                    auto pausing = held->pause();
                    co_await std::move(pausing);
                }
            });
        std::weak_ptr<SleepTimerMusicBinding> weak = binding;
        auto timer = std::make_shared<SleepTimerController>(
            [binding] { return binding->currentTrackId(); },
            [weak] { return SleepTimerMusicBinding::pauseAfterCurrentTrackOf(weak); },
            [weak] { return SleepTimerMusicBinding::pausePlaybackOf(weak); }, std::function<void()>(),
            [scheduler] { return scheduler->now; }, scheduler);
        binding->attach(timer);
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
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        scheduler->advance(1s);
        QVERIFY(timer->state().waitingForTrackEnd);
        QCOMPARE(timer->state().pendingTrackId, std::optional(id(0)));

        // Track 0 ends; the queue goes on to track 1, which must not play.
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack->id, id(1), 30000);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().status, PlaybackStatus::paused, 20000);
        QVERIFY(timer->state().isIdle());
        QVERIFY(!binding->hasPendingPause());
        QVERIFY2(_player->state().position < 1s, qPrintable(QString::number(_player->state().position.count())));
        QTest::qWait(500);
        QCOMPARE(_player->state().status, PlaybackStatus::paused);
        QCOMPARE(_player->state().currentTrack->id, id(1));
    }
};

MORAVINE_TEST_MAIN(PlaybackPersistenceTest)
#include "tst_playback_persistence.moc"
