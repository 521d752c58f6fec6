// Where a track's lyrics come from, against the fake server on 127.0.0.1 and
// a real override store in a temporary folder: the lyrics API itself, the
// order override -> local file -> offline lyric file -> server, each source
// failing in turn, and the per-track lyric offsets.

#include "core/diagnostics/diag_log.h"
#include "core/network/api_error.h"
#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "features/local_music/application/local_music_controller.h"
#include "features/lyrics/application/lyrics_providers.h"
#include "features/lyrics/application/parsed_lyrics_cache.h"
#include "features/lyrics/application/lyrics_services.h"
#include "features/lyrics/application/online_lyrics_store_provider.h"
#include "features/lyrics/data/lyrics_api.h"
#include "features/offline/application/offline_cached_lyrics_provider.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/lyrics_offset_repository.h"
#include "features/preferences/data/player_preferences_repository.h"
#include "core/async/completer.h"

#include "core/storage/preference_store.h"
#include "l10n/app_localizations.h"
#include "core/storage/preference_store_provider.h"

#include "support/await_task.h"
#include "support/demo_library.h"
#include "support/fake_lyric_routes.h"
#include "support/fake_moravine_server.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponse;
using namespace std::chrono_literals;

namespace {

const QString kTrack = QStringLiteral("trk-000001");

// The match is a plain substring search for "action=" plus the name, so an action whose name
// merely begins with the given text would match too. The log is not cleared between reads, which
// is why tests compare counts taken before and after a step.
QStringList logLines(const QString &action) {
    return DiagLog::exportText().split(u'\n').filter(QStringLiteral("action=") + action);
}

// The stored preferences, held back until the gate opens.
class GatedPreferencesRepository : public PlayerPreferencesRepository {
public:
    // Only load() waits at the gate; save() goes straight to the wrapped repository.
    explicit GatedPreferencesRepository(std::shared_ptr<PreferenceStore> store) : _inner(std::move(store)) {}
    QCoro::Task<PlayerPreferences> load() override {
        // The suspended coroutine holds its own reference to the completer, so assigning a new
        // gate in the meantime cannot destroy the one it is waiting on. The inner load starts only
        // after the gate opens and so reads what is stored at that moment.
        auto waitFor = gate;
        co_await waitFor->future();
        co_return co_await _inner.load();
    }
    QCoro::Task<void> save(PlayerPreferences preferences) override { co_await _inner.save(std::move(preferences)); }
    std::shared_ptr<Completer<void>> gate = std::make_shared<Completer<void>>();

private:
    StoredPlayerPreferencesRepository _inner;
};

// Derives from std::runtime_error and not from ApiError, so it stands for a source that breaks in
// a way the API layer knows nothing about; apiErrorOf() reports it as none.
struct LyricsFailure : std::runtime_error {
    LyricsFailure() : std::runtime_error("disk went away") {}
};

// The ApiError a task fails with; none when it fails otherwise or not at all.
template <typename T>
std::optional<ApiError> apiErrorOf(QCoro::Task<T> task) {
    // The task's result is dropped. Success and a foreign exception both end in nullopt, so a
    // QVERIFY on the result fails in either case instead of letting an exception leave the test
    // slot. The error is copied into the optional and outlives the handler.
    try {
        awaitTask(std::move(task));
    } catch (const ApiError &error) {
        return error;
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace

// Each test gets its own server, folder and provider scope from init(). A test shapes the sources
// by overriding providers or changing the server's replies, then reads through the container, and
// the request counters show whether the server was reached at all. Stored preferences outlive a
// scope, so init() also puts the online lyrics switch back to off.
class TstLyricsReadPath : public QObject {
    Q_OBJECT

    FakeMoravineServer *_server = nullptr;
    // Replies keyed by track id: text is served as the content, and a nullopt entry makes the
    // server answer 404. An id without an entry can still get the demo lyrics. `requests` counts
    // the lyric fetches that reached the server.
    std::shared_ptr<test::FakeLyricsBackend> _lyrics;
    std::unique_ptr<ProviderScope> _scope;
    std::unique_ptr<QTemporaryDir> _dir;
    // Held by the fixture as well as by the providers, so a test can replace the scope and bind
    // the same store again with its overrides intact.
    std::shared_ptr<OnlineLyricsStore> _store;

    // The reference belongs to the current scope. Fetch it anew after `_scope` is replaced, as
    // noOverrideWhilePreferencesLoad() does.
    ProviderContainer &container() { return _scope->container(); }

    void setOnlineLyrics(bool enabled) {
        auto preferences = container().read(playerPreferencesProvider);
        // The stored record is awaited before the switch is set, so the change is not made while
        // the first load is still running. The setter is awaited too, so the reads that follow see
        // the new value.
        awaitTask(preferences->loadedRecord());
        awaitTask(preferences->setOnlineLyricsEnabled(enabled));
    }

    void setOffline(const QString &trackId, std::optional<QString> content, bool fails = false) {
        // Overrides the provider of this one track id, and a later call replaces the earlier
        // setting. There are three outcomes: an error when `fails` is set, whatever `content`
        // holds; the text when there is one; otherwise a settled "no offline file". The lambda
        // copies its inputs because it runs after this function has returned.
        container().overrideProvider(offlineCachedLyricsProvider(trackId), [content, fails](ProviderRef &) {
            auto value = std::make_shared<OfflineCachedLyricsValue>();
            if (fails)
                value->setError(std::make_exception_ptr(LyricsFailure()));
            else if (content)
                value->setValue(OfflineCachedLyrics{*content, std::nullopt, std::nullopt});
            else
                value->setValue(std::nullopt);
            return value;
        });
    }

    // The lyrics the read path settles with (listening keeps the value).
    Lyrics readLyrics(const QString &trackId) {
        auto subscription = container().listen<LyricsValue>(lyricsProvider(trackId), [](const auto &) {});
        return awaitTask(container().read(lyricsProvider(trackId))->future());
    }

private slots:
    // The order matters: the server must listen before its address goes into the client options,
    // and the scope must exist before anything is overridden in it.
    void init() {
        _server = new FakeMoravineServer(this);
        QVERIFY(_server->listen());
        _lyrics = test::registerLyricRoutes(*_server, 50);
        // Assigning a new folder destroys the previous QTemporaryDir, which removes the last
        // test's folder, so no stored override carries over.
        _dir = std::make_unique<QTemporaryDir>();
        _store = std::make_shared<OnlineLyricsStore>(_dir->filePath(QStringLiteral("store")));
        _scope = std::make_unique<ProviderScope>();
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        container().overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(options));
        // As the app binds it: 404 reads as no lyrics.
        container().overrideProvider(lyricsApiProvider, [](ProviderRef &ref) -> std::shared_ptr<LyricsApi> {
            return std::make_shared<LyricsNotFoundFallbackApi>(ref.watch(httpClientProvider));
        });
        // A local copy lets the lambda capture the shared pointer itself. Using the member inside
        // it would capture `this` and follow later changes of `_store`.
        auto store = _store;
        container().overrideProvider(onlineLyricsStoreProvider, [store](ProviderRef &) {
            auto value = std::make_shared<OnlineLyricsStoreValue>();
            value->setValue(store);
            return value;
        });
        // Has to come last, since it reads through the container. The preference store keeps its
        // values across scopes, so a test that switched online lyrics on would otherwise affect
        // the next one.
        setOnlineLyrics(false);
    }

    void cleanup() {
        // The scope goes first, so the HTTP client and the providers using it are released before
        // the server they talk to. The server is a child of the test object, which lives through
        // all tests, so it is deleted here by hand.
        _scope.reset();
        delete _server;
        _server = nullptr;
    }

    // ---- the lyrics API ----------------------------------------------------

    void apiReadsTheReply() {
        _lyrics->contents.insert(kTrack, QStringLiteral("[00:01.00]Hello"));
        const Lyrics lyrics = awaitTask(container().read(lyricsApiProvider)->fetchLyrics(kTrack));
        QCOMPARE(lyrics, (Lyrics{kTrack, QStringLiteral("[00:01.00]Hello")}));
    }

    void apiEncodesTheIdAsOneSegment() {
        // The slash is the critical character: left as it is, it would split the id into two path
        // segments. The check reads the raw request target, so "a/b c" must arrive as "a%2Fb%20c";
        // the fetched text is not looked at.
        const QString id = QStringLiteral("a/b c");
        _lyrics->contents.insert(id, QStringLiteral("X"));
        awaitTask(container().read(lyricsApiProvider)->fetchLyrics(id));
        QCOMPARE(_server->lastRequest().target, QByteArray("/api/v1/tracks/a%2Fb%20c/lyrics"));
    }

    void apiReplyShapes_data() {
        // The rules behind the rows: content that is missing or not text becomes empty, a missing
        // track id falls back to the one asked for, and an id in the reply wins over it, with the
        // number 7 read as "7". A body that is no object counts as an empty reply. Null in an
        // optional field is accepted, unlike the number used in apiFailures().
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("trackId");
        QTest::addColumn<QString>("content");
        QTest::newRow("content missing") << QByteArray("{\"track_id\":\"trk-000001\"}") << kTrack << "";
        QTest::newRow("content not text") << QByteArray("{\"content\":12}") << kTrack << "";
        QTest::newRow("other track id") << QByteArray("{\"track_id\":\"other\",\"content\":\"A\"}") << "other" << "A";
        QTest::newRow("numeric track id") << QByteArray("{\"track_id\":7,\"content\":\"A\"}") << "7" << "A";
        QTest::newRow("not a map") << QByteArray("[1,2]") << kTrack << "";
        QTest::newRow("null path and encoding")
            << QByteArray("{\"content\":\"A\",\"path\":null,\"encoding\":null}") << kTrack << "A";
    }
    void apiReplyShapes() {
        QFETCH(QByteArray, body);
        QFETCH(QString, trackId);
        QFETCH(QString, content);
        // This route takes over from the one init() registered, so the body reaches the API
        // exactly as written in the row.
        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"), HttpResponse::bytes(body, "application/json"));
        const Lyrics lyrics = awaitTask(container().read(lyricsApiProvider)->fetchLyrics(kTrack));
        QCOMPARE(lyrics, (Lyrics{trackId, content}));
    }

    void apiFailures() {
        auto api = container().read(lyricsApiProvider);
        // 404: no lyrics; the failure is still logged.
        _lyrics->contents.insert(kTrack, std::nullopt);
        QCOMPARE(awaitTask(api->fetchLyrics(kTrack)), (Lyrics{kTrack, QString()}));
        // A malformed reply and a server error reach the caller as ApiError.
        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"),
                       HttpResponse::json(QJsonObject{{"content", "A"}, {"path", 5}}));
        // The content is fine here, but `path` is a number where text or null is expected, and
        // that alone makes the whole reply fail.
        QVERIFY(apiErrorOf(api->fetchLyrics(kTrack)));
        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"), HttpResponse::error(500, "boom"));
        const std::optional<ApiError> error = apiErrorOf(api->fetchLyrics(kTrack));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(500));
        // Three fetches failed above: the 404, the malformed reply and the 500. It is a lower
        // bound because the log may already hold such lines from earlier tests.
        QVERIFY(logLines(QStringLiteral("operation_failed")).size() >= 3);
    }

    // Without the app's binding a 404 is an error like any other.
    void plainApiFailsOnNotFound() {
        _lyrics->contents.insert(kTrack, std::nullopt);
        LyricsApi plain(container().read(httpClientProvider));
        const std::optional<ApiError> error = apiErrorOf(plain.fetchLyrics(kTrack));
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(404));
        // The helper takes a function that starts the fetch, not a running task, and turns a 404
        // into empty lyrics under the id passed as second argument. Capturing `plain` by reference
        // works because awaitTask() finishes before it goes out of scope.
        QCOMPARE(awaitTask(loadLyricsAllowingNotFound([&plain]() { return plain.fetchLyrics(kTrack); }, kTrack)),
                 (Lyrics{kTrack, QString()}));
    }

    // The default binding reads the offline lyric file before the server.
    void defaultApiReadsOfflineLyricsFirst() {
        // Drops the binding from init(), so the provider's own default is what the rest of this
        // test reads.
        container().removeOverride(lyricsApiProvider);
        setOffline(kTrack, QStringLiteral("[00:02.00]Offline"));
        const Lyrics lyrics = awaitTask(container().read(lyricsApiProvider)->fetchLyrics(kTrack));
        QCOMPARE(lyrics.content, QStringLiteral("[00:02.00]Offline"));
        QCOMPARE(_lyrics->requests, 0);
        // With the offline source failing, the default API must fall through to the server. No
        // text was inserted for this track, so the demo lyrics answer; the test checks only that
        // there are some and that exactly one request was made.
        setOffline(kTrack, std::nullopt, true);
        QVERIFY(!awaitTask(container().read(lyricsApiProvider)->fetchLyrics(kTrack)).content.isEmpty());
        QCOMPARE(_lyrics->requests, 1);
        QVERIFY(!logLines(QStringLiteral("cache_fallback")).isEmpty());
    }

    // Every demo track's form parses into what it shows; some have none.
    void demoForms() {
        auto api = container().read(lyricsApiProvider);
        for (int index = 0; index < test::kDemoLyricsFormCount; ++index) {
            const QString id = test::DemoLibrary::trackId(index);
            const ParsedLyrics parsed = awaitTask(api->fetchLyrics(id)).parsed();
            const auto form = test::demoLyricsForm(index);
            QVERIFY2(parsed.lines().isEmpty() == (form == test::DemoLyricsForm::none), qPrintable(id));
            QVERIFY2(parsed.hasTimestamps() == (form != test::DemoLyricsForm::none && form != test::DemoLyricsForm::untimed),
                     qPrintable(id));
            bool words = false;
            int pairs = 0;
            // One line with a non-empty syllable list is enough to call the track word-timed. The
            // list is optional, so its presence is tested before its contents.
            for (const LyricLine &line : parsed.lines()) words = words || (line.syllables && !line.syllables->isEmpty());
            // A cue holding exactly two lines counts as an original with its translation.
            // Bilingual forms must give six such pairs, while the others may have one at most.
            for (const LyricCue &cue : parsed.cues()) pairs += cue.lines.size() == 2 ? 1 : 0;
            const bool wordForm = form == test::DemoLyricsForm::enhanced ||
                                  form == test::DemoLyricsForm::inlineWordStamps || form == test::DemoLyricsForm::wordTimed;
            QVERIFY2(words == wordForm, qPrintable(id));
            const bool bilingual = form == test::DemoLyricsForm::bilingualInline ||
                                   form == test::DemoLyricsForm::bilingualJapanese ||
                                   form == test::DemoLyricsForm::delayedTranslation;
            QVERIFY2(bilingual ? pairs == 6 : pairs <= 1, qPrintable(QStringLiteral("%1: %2 pairs").arg(id).arg(pairs)));
        }
    }

    // ---- the read path -----------------------------------------------------

    void order_data() {
        // Empty text in a row means the source is absent. The blank override " \n " is therefore
        // different from "": it is written to the store and must then be passed over by the read
        // path.
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("override");  // empty: none stored
        QTest::addColumn<QString>("offline");   // empty: no offline lyric file
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("serverRequests");
        QTest::newRow("override wins") << true << "override" << "offline" << "override" << 0;
        QTest::newRow("override unused while online lyrics are off") << false << "override" << "offline" << "offline" << 0;
        QTest::newRow("blank override is ignored") << true << " \n " << "offline" << "offline" << 0;
        QTest::newRow("offline lyric file before the server") << true << "" << "offline" << "offline" << 0;
        QTest::newRow("server last") << true << "" << "" << "server" << 1;
    }
    void order() {
        QFETCH(bool, online);
        QFETCH(QString, override);
        QFETCH(QString, offline);
        QFETCH(QString, expected);
        QFETCH(int, serverRequests);
        setOnlineLyrics(online);
        _lyrics->contents.insert(kTrack, QStringLiteral("server"));
        if (!override.isEmpty()) {
            // Written straight into the index: the store itself refuses blank documents.
            QDir().mkpath(_store->directory());
            // The index is a JSON object keyed by track id, each entry carrying `trackId` and
            // `content`. The QFile closes at the end of this block, so the data is on disk before
            // the lyrics are read; keep it scoped this way.
            QFile index(_store->indexPath());
            QVERIFY(index.open(QIODevice::WriteOnly));
            index.write(QJsonDocument(QJsonObject{{kTrack, QJsonObject{{"trackId", kTrack}, {"content", override}}}}).toJson());
        }
        setOffline(kTrack, offline.isEmpty() ? std::nullopt : std::optional<QString>(offline));
        QCOMPARE(readLyrics(kTrack), (Lyrics{kTrack, expected}));
        QCOMPARE(_lyrics->requests, serverRequests);
    }

    void notFoundIsEmpty() {
        // Neither source has a text and the override is switched off, yet the read must settle
        // with an empty value under the track's id, not with an error.
        _lyrics->contents.insert(kTrack, std::nullopt);
        setOffline(kTrack, std::nullopt);
        QCOMPARE(readLyrics(kTrack), (Lyrics{kTrack, QString()}));
    }

    // Each source that fails is logged and skipped; only the server's own
    // failure reaches the reader.
    void failingSources() {
        setOnlineLyrics(true);
        _lyrics->contents.insert(kTrack, QStringLiteral("server"));
        container().overrideProvider(onlineLyricsStoreProvider, [](ProviderRef &) {
            auto value = std::make_shared<OnlineLyricsStoreValue>();
            value->setError(std::make_exception_ptr(LyricsFailure()));
            return value;
        });
        setOffline(kTrack, QStringLiteral("offline"));
        // The log accumulates, so the count before the read is the baseline, and the failing store
        // must add exactly one line.
        const qsizetype overrideWarnings = logLines(QStringLiteral("online_override_unavailable")).size();
        QCOMPARE(readLyrics(kTrack).content, QStringLiteral("offline"));
        QCOMPARE(logLines(QStringLiteral("online_override_unavailable")).size(), overrideWarnings + 1);

        // Now the override store and the offline file both fail, and the server's text must still
        // come through.
        setOffline(kTrack, std::nullopt, true);
        const qsizetype cacheWarnings = logLines(QStringLiteral("cache_fallback")).size();
        QCOMPARE(readLyrics(kTrack).content, QStringLiteral("server"));
        QCOMPARE(logLines(QStringLiteral("cache_fallback")).size(), cacheWarnings + 1);

        _server->route("GET", QStringLiteral("/api/v1/tracks/:id/lyrics"), HttpResponse::error(500, "boom"));
        // Swapping the server's route changes nothing the container tracks, so without this the
        // reader could still be handed the text from the read before.
        container().invalidate(lyricsProvider(kTrack));
        auto subscription = container().listen<LyricsValue>(lyricsProvider(kTrack), [](const auto &) {});
        auto value = container().read(lyricsProvider(kTrack));
        const std::optional<ApiError> error = apiErrorOf(value->future());
        QVERIFY(error);
        QCOMPARE(error->statusCode(), std::optional<int>(500));
        QVERIFY(value->hasError());
    }

    // A text the read path hands out is parsed already (off the GUI
    // thread), and every view gets that one parse; a text over the size cap
    // is refused with a message that says why.
    void lyricsComeParsedOnceAndWithinTheCap() {
        // The size message is compared word for word below, so the language is fixed first.
        AppLocalizations::setActiveLocaleName(QStringLiteral("en"));
        // The cache is shared by the whole process. Clearing it makes the later contains() check
        // prove that this very read filled it.
        ParsedLyricsCache::clear();
        const QString content = QStringLiteral("[00:01.00]first line\n[00:02.00]second line");
        setOffline(kTrack, content);
        const Lyrics lyrics = readLyrics(kTrack);
        QCOMPARE(lyrics.content, content);
        QVERIFY(ParsedLyricsCache::contains(content));
        const auto shared = ParsedLyricsCache::shared(content);
        // Comparing the raw pointers proves that both callers hold the same parse, not two equal
        // ones.
        QCOMPARE(ParsedLyricsCache::shared(content).get(), shared.get());
        QCOMPARE(shared->cues().size(), 2);

        // The time tag has ten characters, so the text is ten past the limit. That small excess
        // has to show as 1025 KB against 1024 KB, so the size is rounded up; rounded down, both
        // figures would be the same.
        const QString tooLarge = QStringLiteral("[00:01.00]") + QString(maxLyricTextLength, QLatin1Char('a'));
        const QString other = QStringLiteral("trk-000002");
        setOffline(other, tooLarge);
        auto subscription = container().listen<LyricsValue>(lyricsProvider(other), [](const auto &) {});
        auto value = container().read(lyricsProvider(other));
        // Polls for the error instead of awaiting the future, which would throw here. The
        // exception is then rethrown from the value so its type and message can be checked.
        QTRY_VERIFY_WITH_TIMEOUT(value->hasError(), 20000);
        try {
            std::rethrow_exception(value->error());
        } catch (const LyricsTooLargeError &error) {
            QCOMPARE(QString::fromStdString(error.what()),
                     QStringLiteral("These lyrics are too large to show (1025 KB; the limit is 1024 KB)."));
        }
        // A refused text must not leave an entry behind in the cache.
        QVERIFY(!ParsedLyricsCache::contains(tooLarge));
    }

    void noStoreMeansNoOverride() {
        setOnlineLyrics(true);
        container().overrideProvider(onlineLyricsStoreProvider, [](ProviderRef &) {
            auto value = std::make_shared<OnlineLyricsStoreValue>();
            // A null store is a successful result, unlike the error in failingSources(), so the
            // read path has to test the pointer itself before looking anything up.
            value->setValue(nullptr);
            return value;
        });
        _lyrics->contents.insert(kTrack, QStringLiteral("server"));
        setOffline(kTrack, std::nullopt);
        QCOMPARE(readLyrics(kTrack).content, QStringLiteral("server"));
    }

    void noOverrideWhilePreferencesLoad() {
        setOnlineLyrics(true);
        // Saved to the folder while online lyrics are on, so both the override and the switch are
        // there for the new scope to find.
        awaitTask(_store->save(OnlineLyricsOverride{kTrack, QStringLiteral("override"), {}, QDateTime::currentDateTime()}));
        _lyrics->contents.insert(kTrack, QStringLiteral("server"));
        setOffline(kTrack, std::nullopt);
        // A fresh registry: the stored preferences (online lyrics on) load anew.
        _scope = std::make_unique<ProviderScope>();
        // The new scope has none of the overrides from init(), so the client, the store and the
        // offline value are bound again. The lyrics API is left at its default binding.
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        container().overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(options));
        auto store = _store;
        container().overrideProvider(onlineLyricsStoreProvider, [store](ProviderRef &) {
            auto value = std::make_shared<OnlineLyricsStoreValue>();
            value->setValue(store);
            return value;
        });
        setOffline(kTrack, std::nullopt);
        // Must be bound before the first read of the player preferences, because that read starts
        // the load the gate is meant to hold.
        auto repository = std::make_shared<GatedPreferencesRepository>(container().read(preferenceStoreProvider));
        container().overrideWithValue<PlayerPreferencesRepository>(playerPreferencesRepositoryProvider, repository);
        QVERIFY(!container().read(playerPreferencesProvider)->record());
        // The read must settle without waiting for the preferences. Until they are known, the
        // stored override is left out and the server's text is used.
        QCOMPARE(readLyrics(kTrack).content, QStringLiteral("server"));
        // Once they are loaded, the override is looked up.
        repository->gate->complete();
        // Opening the gate only lets the load continue. Waiting for the record makes sure the
        // switch is known before the lyrics are read again.
        awaitTask(container().read(playerPreferencesProvider)->loadedRecord());
        container().invalidate(lyricsProvider(kTrack));
        QCOMPARE(readLyrics(kTrack).content, QStringLiteral("override"));
    }

    void localTracks() {
        setOnlineLyrics(true);
        const QString withLyrics = QStringLiteral("local:/music/a.flac");
        const QString without = QStringLiteral("local:/music/b.flac");
        // An override is stored and the switch is on, yet the text from the local music state must
        // win for a "local:" id.
        awaitTask(_store->save(OnlineLyricsOverride{withLyrics, QStringLiteral("override"), {}, QDateTime::currentDateTime()}));
        LocalMusicState state;
        state.localLyrics.insert(withLyrics, QStringLiteral("[00:01.00]Local"));
        container().overrideWithValue(localMusicControllerProvider, std::make_shared<LocalMusicController>(state));
        QCOMPARE(readLyrics(withLyrics), (Lyrics{withLyrics, QStringLiteral("[00:01.00]Local")}));
        QCOMPARE(readLyrics(without), (Lyrics{without, QString()}));
        // Counts requests of every kind, so a local track without lyrics must end up empty without
        // contacting the server at all.
        QCOMPARE(_server->requestCount(), 0);
    }

    // A change of a source it used reads the lyrics again.
    void sourceChangeReadsAgain() {
        _lyrics->contents.insert(kTrack, QStringLiteral("first"));
        setOffline(kTrack, std::nullopt);
        QList<QString> seen;
        auto subscription = container().listen<LyricsValue>(
            lyricsProvider(kTrack),
            [&seen](const std::shared_ptr<LyricsValue> &value) {
                // Notifications that carry no value yet are skipped, so the list holds only
                // delivered texts. The exact comparisons below then also catch a text reported
                // twice.
                if (value->value()) seen.append(value->value()->content);
            },
            true);
        QTRY_COMPARE_WITH_TIMEOUT(seen, QList<QString>{"first"}, 30000);
        _lyrics->contents.insert(kTrack, QStringLiteral("second"));
        // New content on the server is invisible to the container. Invalidating the whole family
        // makes the track that is being listened to read again.
        invalidateLyricsProviderFamily(container());
        QTRY_COMPARE_WITH_TIMEOUT(seen, (QList<QString>{"first", "second"}), 30000);
    }

    // ---- offsets -----------------------------------------------------------

    void offsetsLoadAndStore() {
        auto repository = container().read(lyricsOffsetRepositoryProvider);
        // Stored before the controller is first read, so the controller has something to load. Its
        // offset arrives later, hence the polling below.
        awaitTask(repository->save(kTrack, 1500ms));
        auto controller = container().read(lyricsOffsetProvider(kTrack));
        QTRY_COMPARE_WITH_TIMEOUT(controller->offset(), std::optional(std::chrono::milliseconds(1500)), 30000);

        auto first = controller->setOffset(200ms);
        // Both changes are started before either is awaited. The controller must show 400 ms at
        // once, and after both have finished the store must hold 400 ms too, so the earlier write
        // of 200 ms may not land last.
        auto second = controller->setOffset(400ms);
        QCOMPARE(controller->offsetOrZero(), 400ms);  // at once
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(awaitTask(repository->load(kTrack)), 400ms);

        awaitTask(controller->setOffset(0ms));
        QCOMPARE(awaitTask(repository->load(kTrack)), 0ms);
        // Loading gives 0 ms here although the key is gone: a zero offset is stored by removing
        // the entry.
        QVERIFY(!container().read(preferenceStoreProvider)->value(StoredLyricsOffsetRepository::keyFor(kTrack)));
        QCOMPARE(container().read(lyricsOffsetProvider(kTrack)), controller);  // kept for the app's life
    }
};

// The class uses Q_OBJECT inside a .cpp file, so the moc include below has to stay; without it the
// meta-object code would be missing at link time.
MORAVINE_TEST_CORE_MAIN(TstLyricsReadPath)
#include "tst_lyrics_read_path.moc"
