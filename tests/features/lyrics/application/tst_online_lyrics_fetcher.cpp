// The automatic online lyric fetcher as the app binds it, against the fake
// server (lyrics, lyric gateway) with a signed-in user, a real override
// store in the temporary app-data folder and a player on a scripted engine:
// the switch, the two modes, the score threshold and the candidate limit,
// one run per track, a new run after a mode change, stale runs writing
// nothing, and local files never reaching the server.

#include "core/diagnostics/diag_log.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/application/lyrics_services.h"
#include "features/lyrics/application/online_lyrics_controller.h"
#include "features/lyrics/application/online_lyrics_store_provider.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "library/data/tracks_api.h"
#include "core/network/http_client_provider.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_remote_lyric_routes.h"
#include "support/router_scene.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QDir>
#include <QtTest>

using namespace moravine;
using namespace moravine::test;

namespace {

// Demo track 1 has lyrics on the server; demo tracks 9 and 18 have none (404).
const QString kWithLyrics = DemoLibrary::trackId(0);
const QString kWithout = DemoLibrary::trackId(8);
const QString kOther = DemoLibrary::trackId(17);

// The audiobook player as the fetcher reads it: a loaded book and the
// chapter that plays.
class ChapterPlayer : public AudiobookPlayerController {
public:
    const AudiobookPlaybackState &state() const override { return _state; }
    void load(QList<QString> chapterTracks, int chapterIndex) {
        AudiobookDetail detail;
        for (int i = 0; i < chapterTracks.size(); ++i) {
            AudiobookChapter chapter;
            chapter.index = i + 1;
            chapter.title = QStringLiteral("Chapter %1").arg(i + 1);
            chapter.trackId = chapterTracks.at(i);
            detail.chapters.append(chapter);
        }
        _state.bookId = QStringLiteral("book-1");
        _state.chapterCount = int(chapterTracks.size());
        _state.chapterIndex = chapterIndex;
        _state.detail = detail;
        Q_EMIT stateChanged();
    }
    void unload() {
        _state = AudiobookPlaybackState();
        Q_EMIT stateChanged();
    }

private:
    AudiobookPlaybackState _state;
};

}  // namespace

class TstOnlineLyricsFetcher : public QObject {
    Q_OBJECT

    std::unique_ptr<RouterScene> _scene;
    std::shared_ptr<FakeLyricsBackend> _lyrics;
    std::shared_ptr<FakeRemoteLyricsBackend> _remote;
    std::shared_ptr<PlayerController> _player;

    ProviderContainer &container() { return _scene->container(); }
    std::shared_ptr<OnlineLyricsController> fetcher() { return container().read(onlineLyricsControllerProvider); }

    void setPreferences(bool enabled, OnlineLyricsMode mode) {
        auto preferences = container().read(playerPreferencesProvider);
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setOnlineLyricsMode(mode));
        awaitTask(preferences->setOnlineLyricsEnabled(enabled));
    }

    void play(const QString &trackId) {
        awaitTask(_player->playNow(Track(trackId, QStringLiteral("Song ") + trackId)));
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().currentTrack ? _player->state().currentTrack->id : QString(), trackId,
                                  20000);
    }

    // Waits until `runs` runs have ended.
    bool waitRuns(int runs) {
        QDeadlineTimer deadline(20000);
        while (fetcher()->finishedRuns() < runs && !deadline.hasExpired()) QTest::qWait(20);
        return fetcher()->finishedRuns() >= runs;
    }

    std::optional<OnlineLyricsOverride> stored(const QString &trackId) {
        auto store = awaitTask(container().read(onlineLyricsStoreProvider)->future());
        if (!store) return std::nullopt;
        return awaitTask(store->read(trackId));
    }

    Lyrics serverLyrics(const QString &trackId) {
        return awaitTask(container().read(lyricsApiProvider)->fetchLyrics(trackId));
    }

private slots:
    void init() {
        // Every test starts without lyrics kept on this device.
        QVERIFY(QDir(OnlineLyricsStore::defaultBaseDirectory() + QStringLiteral("/moravine-online-lyrics")).removeRecursively());
        _scene = std::make_unique<RouterScene>();
        auto library = registerDemoLibraryRoutes(_scene->server(), 20);
        Q_UNUSED(library);
        _lyrics = registerLyricRoutes(_scene->server(), 20);
        _remote = registerRemoteLyricRoutes(_scene->server(), _lyrics);
        // As the app binds it: a 404 reads as no lyrics.
        container().overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
            return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
        });
        PlayerControllerDependencies deps;
        const QString base = _scene->server().baseUrl().toString();
        deps.readServerBaseUrl = [base]() { return base; };
        _player = std::make_shared<PlayerController>(std::make_shared<ScriptedAudioBackend>(), std::move(deps));
        container().overrideWithValue(playerControllerProvider, _player);
        QVERIFY(_scene->signIn(QStringLiteral("demo"), QStringLiteral("moravine-demo")));
        // The root view keeps the fetcher from the start; it reports once
        // it is up.
        fetcher();
        QTest::qWait(100);
    }

    void cleanup() {
        if (_player) _player->dispose();
        _player.reset();
        _scene.reset();
    }

    void switchedOffAsksNothing() {
        setPreferences(false, OnlineLyricsMode::always);
        fetcher();
        play(kWithout);
        QTest::qWait(300);
        QCOMPARE(_remote->searchRequests, 0);
        QCOMPARE(fetcher()->trackId(), std::nullopt);
    }

    void modes_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<bool>("searches");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<bool>("stores");
        QTest::newRow("onlyWhenMissing, server has lyrics") << int(OnlineLyricsMode::onlyWhenMissing) << kWithLyrics << false << false << false;
        QTest::newRow("onlyWhenMissing, server 404") << int(OnlineLyricsMode::onlyWhenMissing) << kWithout << true << true << false;
        QTest::newRow("always, server has lyrics") << int(OnlineLyricsMode::always) << kWithLyrics << true << false << true;
    }
    void modes() {
        QFETCH(int, mode);
        QFETCH(QString, trackId);
        QFETCH(bool, searches);
        QFETCH(bool, applies);
        QFETCH(bool, stores);
        // 0.84 is below the threshold; 0.86 qualifies but has no text; 0.9 is taken.
        _remote->candidates.insert(trackId, {
            FakeRemoteCandidate::make(QStringLiteral("c84"), 0.84, QStringLiteral("[00:01.00]Low score")),
            FakeRemoteCandidate::make(QStringLiteral("c86"), 0.86, QStringLiteral("   ")),
            FakeRemoteCandidate::make(QStringLiteral("c90"), 0.9, QStringLiteral("[00:01.00]Found online")),
        });
        setPreferences(true, OnlineLyricsMode(mode));
        const int before = fetcher()->finishedRuns();
        play(trackId);
        QVERIFY(waitRuns(before + 1));
        QCOMPARE(fetcher()->trackId(), std::optional(trackId));
        QCOMPARE(_remote->searchRequests > 0, searches);
        if (searches) QCOMPARE(_remote->previewedCandidates, (QStringList{QStringLiteral("c86"), QStringLiteral("c90")}));
        QCOMPARE(_remote->applyRequests, applies ? 1 : 0);
        if (applies) {
            QCOMPARE(_remote->applyBodies.first().value(QLatin1String("candidate_id")).toString(), QStringLiteral("c90"));
            QCOMPARE(serverLyrics(trackId).content, QStringLiteral("[00:01.00]Found online"));
        }
        const auto local = stored(trackId);
        QCOMPARE(local.has_value(), stores);
        if (stores) {
            QCOMPARE(local->content, QStringLiteral("[00:01.00]Found online"));
            QCOMPARE(local->source, QStringLiteral("fakelyric"));
        }
        // Every view reads the track's lyrics again: in mode always, the stored ones.
        if (stores) {
            auto listening = container().listen<LyricsValue>(lyricsProvider(trackId), [](const auto &) {});
            QCOMPARE(awaitTask(container().read(lyricsProvider(trackId))->future()).content,
                     QStringLiteral("[00:01.00]Found online"));
        }
    }

    // Four qualifying candidates without text: three previews, nothing kept.
    void atMostThreeCandidatesArePreviewed() {
        QList<FakeRemoteCandidate> blanks;
        for (int i = 0; i < 4; ++i) blanks << FakeRemoteCandidate::make(QStringLiteral("b%1").arg(i), 0.95, QString());
        _remote->candidates.insert(kWithout, blanks);
        setPreferences(true, OnlineLyricsMode::always);
        const int before = fetcher()->finishedRuns();
        play(kWithout);
        QVERIFY(waitRuns(before + 1));
        QCOMPARE(_remote->previewRequests, 3);
        QCOMPARE(stored(kWithout), std::nullopt);
        QCOMPARE(fetcher()->trackId(), std::optional(kWithout));
    }

    // An instrumental first candidate is passed over for the next one.
    void instrumentalIsSkipped() {
        auto instrumental = FakeRemoteCandidate::make(QStringLiteral("inst"), 0.97, QStringLiteral("[00:01.00]la"));
        instrumental.document.insert(QStringLiteral("instrumental"), true);
        auto words = FakeRemoteCandidate::make(QStringLiteral("words"), 0.9, QStringLiteral("[00:01.00]Line"));
        words.document.insert(QStringLiteral("word_timed"), QStringLiteral("[1000,400](1000,400,0)Line"));
        words.document.insert(QStringLiteral("translated_lrc"), QStringLiteral(" [00:01.00]行 "));
        words.document.insert(QStringLiteral("source"), QString());
        _remote->candidates.insert(kWithout, {instrumental, words});
        setPreferences(true, OnlineLyricsMode::always);
        const int before = fetcher()->finishedRuns();
        play(kWithout);
        QVERIFY(waitRuns(before + 1));
        const auto local = stored(kWithout);
        QVERIFY(local);
        QCOMPARE(local->content, QStringLiteral("[1000,400](1000,400,0)Line\n[00:01.00]行"));
        // Without a source of its own, the provider names it.
        QCOMPARE(local->source, QStringLiteral("fakelyric"));
    }

    // One run per track: the same id again asks nothing; a mode change runs
    // again for the current track; a failure counts as handled.
    void oncePerTrack() {
        setPreferences(true, OnlineLyricsMode::always);
        int runs = fetcher()->finishedRuns();
        play(kWithout);
        QVERIFY(waitRuns(++runs));
        QCOMPARE(_remote->searchRequests, 1);
        awaitTask(_player->pause());
        awaitTask(_player->play());
        fetcher()->handleTrack(kWithout, true, OnlineLyricsMode::always);
        QTest::qWait(300);
        QCOMPARE(_remote->searchRequests, 1);

        setPreferences(true, OnlineLyricsMode::onlyWhenMissing);
        QVERIFY(waitRuns(++runs));
        QCOMPARE(_remote->searchRequests, 2);

        // A failing gateway: logged, handled, not retried.
        _remote->searchStatus = 500;
        play(kOther);
        QVERIFY(waitRuns(++runs));
        QCOMPARE(_remote->searchRequests, 3);
        QCOMPARE(fetcher()->trackId(), std::optional(kOther));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("online_lyrics_failed")));
        fetcher()->handleTrack(kOther, true, OnlineLyricsMode::onlyWhenMissing);
        QTest::qWait(300);
        QCOMPARE(_remote->searchRequests, 3);

        // Off: idle; on again: a new run for the current track.
        setPreferences(false, OnlineLyricsMode::onlyWhenMissing);
        QTRY_COMPARE(fetcher()->trackId(), std::nullopt);
        _remote->searchStatus = 0;
        setPreferences(true, OnlineLyricsMode::onlyWhenMissing);
        QTRY_COMPARE_WITH_TIMEOUT(_remote->searchRequests, 4, 20000);
    }

    // The track changes while a preview is out: the old run writes nothing
    // and the new track's run starts at once.
    void staleRunWritesNothing() {
        setPreferences(true, OnlineLyricsMode::always);
        _remote->holdPreviews = true;
        play(kWithout);
        QTRY_COMPARE_WITH_TIMEOUT(_remote->heldPreviews(), 1, 20000);
        const int runs = fetcher()->finishedRuns();
        play(kOther);
        QTRY_COMPARE_WITH_TIMEOUT(_remote->heldPreviews(), 2, 20000);
        QCOMPARE(fetcher()->trackId(), std::optional(kOther));
        _remote->releasePreviews();
        QVERIFY(waitRuns(runs + 2));
        QCOMPARE(stored(kWithout), std::nullopt);
        QVERIFY(stored(kOther).has_value());
        QCOMPARE(fetcher()->trackId(), std::optional(kOther));
    }

    // In audiobook mode the current chapter's track is looked up: its
    // lyrics are found and kept; another chapter starts a new run; with no
    // book loaded the fetcher is idle.
    void audiobookModeLooksUpTheChapter() {
        auto book = std::make_shared<ChapterPlayer>();
        container().overrideProvider(audiobookPlayerProvider,
                                     [book](ProviderRef &ref) -> std::shared_ptr<AudiobookPlayerController> {
                                         ref.bindChanges(book.get(), &AudiobookPlayerController::stateChanged);
                                         return book;
                                     });
        container().overrideWithValue(effectivePlayerModeProvider, std::make_shared<PlayerMode>(PlayerMode::audiobook));
        setPreferences(true, OnlineLyricsMode::always);
        // The music player's track does not count in audiobook mode.
        play(kWithLyrics);
        QTRY_COMPARE(fetcher()->trackId(), std::nullopt);

        int runs = fetcher()->finishedRuns();
        book->load({kWithout, kOther}, 0);
        QTRY_COMPARE(fetcher()->trackId(), std::optional(kWithout));
        QVERIFY(waitRuns(++runs));
        QVERIFY(stored(kWithout).has_value());

        book->load({kWithout, kOther}, 1);
        QTRY_COMPARE(fetcher()->trackId(), std::optional(kOther));
        QVERIFY(waitRuns(++runs));
        QVERIFY(stored(kOther).has_value());
        QCOMPARE(_remote->searchRequests, 2);

        book->unload();
        QTRY_COMPARE(fetcher()->trackId(), std::nullopt);
    }

    // A local file never reaches the server's lyric gateway.
    void localFilesStayLocal() {
        setPreferences(true, OnlineLyricsMode::always);
        auto controller = fetcher();
        const int runs = controller->finishedRuns();
        controller->handleTrack(QStringLiteral("local:/music/song.flac"), true, OnlineLyricsMode::always);
        QVERIFY(waitRuns(runs + 1));
        QTest::qWait(200);
        QCOMPARE(_remote->searchRequests, 0);
        QCOMPARE(controller->trackId(), std::optional(QStringLiteral("local:/music/song.flac")));
    }
};

MORAVINE_TEST_MAIN(TstOnlineLyricsFetcher)
#include "tst_online_lyrics_fetcher.moc"
