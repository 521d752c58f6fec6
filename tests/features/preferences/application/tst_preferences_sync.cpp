// Preference synchronisation through the controller, against the fake
// server: the debounced push (quiet period, one PUT at a time, newest
// payload wins, nothing before initializeSync or with synchronisation off),
// the merge of the server's copy (bad values skipped), and the cases that
// must neither save nor push. Timers run on a hand-driven clock.

#include "features/preferences/application/player_preferences_providers.h"
#include "features/preferences/data/preferences_sync_api.h"
#include "features/preferences/domain/syncable_preferences.h"

#include "core/network/http_client.h"
#include "core/network/http_client_provider.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store.h"
#include "core/storage/preference_store_provider.h"
#include "support/await_task.h"
#include "support/fake_moravine_server.h"
#include "support/fake_preference_routes.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

using namespace moravine;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::HttpResponder;
using moravine::test::HttpResponse;
using moravine::test::RecordedRequest;

namespace {

// Timers that fire only when the test moves the clock on.
class ManualClock : public PreferencesSyncClock {
public:
    // Shared between one timer, which owns it, and the clock, which only looks at it. `due` is an
    // absolute time on the clock, in milliseconds, and means something only while `active` is set.
    struct Entry {
        bool active = false;
        qint64 due = 0;
        std::function<void()> fire;
    };

    class Timer : public PreferencesSyncTimer {
    public:
        // The clock is held as a plain pointer, so it has to outlive every call of start() on its
        // timers.
        Timer(ManualClock *clock, std::shared_ptr<Entry> entry) : _clock(clock), _entry(std::move(entry)) {}
        // A destroyed timer can no longer fire, even if advance() holds a reference to its entry
        // at that moment.
        ~Timer() override { _entry->active = false; }
        // Starting a running timer replaces both its due time and its callback. A restart
        // therefore pushes the deadline back and never leads to two firings.
        void start(std::chrono::milliseconds delay, std::function<void()> onTimeout) override {
            _entry->active = true;
            _entry->due = _clock->now + delay.count();
            _entry->fire = std::move(onTimeout);
        }
        void cancel() override {
            _entry->active = false;
            // Dropping the callback also releases whatever it captured.
            _entry->fire = nullptr;
        }

    private:
        ManualClock *_clock;
        std::shared_ptr<Entry> _entry;
    };

    std::unique_ptr<PreferencesSyncTimer> createTimer() override {
        auto entry = std::make_shared<Entry>();
        // Only a weak reference is kept, so the entry goes away with its timer. Expired ones stay
        // in the list and are passed over when lock() yields null.
        _entries.push_back(entry);
        return std::make_unique<Timer>(this, entry);
    }

    // Fires, in time order, every timer due within the next `ms`.
    void advance(qint64 ms) {
        // Fixed before the loop, because `now` moves forward with each firing.
        const qint64 target = now + ms;
        // The search starts afresh after each firing, since a callback may start, restart or
        // cancel timers. A timer that restarts itself every 200 ms fires three times within
        // advance(600), at 200, 400 and 600.
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto &weak : _entries) {
                const auto entry = weak.lock();
                if (entry && entry->active && entry->due <= target && (!next || entry->due < next->due)) next = entry;
            }
            if (!next) break;
            // The clock stands at the due time while the callback runs, so a timer started there
            // counts from that moment and not from the end of the whole step.
            now = next->due;
            next->active = false;
            // The callback is moved out and the entry marked inactive before the call. The
            // callback may then start the same timer again without destroying itself while it
            // runs, and the new start is not overwritten afterwards.
            const auto fire = std::move(next->fire);
            next->fire = nullptr;
            fire();
        }
        // Time ends at the target even when nothing was due, so steps add up exactly: 1499 and
        // then 1 make 1500.
        now = target;
    }

    qint64 now = 0;

private:
    std::vector<std::weak_ptr<Entry>> _entries;
};

}  // namespace

// The server runs once for all tests, while routes, store, clock and container are new for each.
// Only the timers follow the manual clock; requests take real time, so tests wait for them with
// QTRY macros or settle().
class PreferencesSyncTest : public QObject {
    Q_OBJECT

    FakeMoravineServer _server;
    std::shared_ptr<test::FakePreferenceBackend> _backend;
    QTemporaryDir _tmp;
    QString _path;
    std::shared_ptr<PreferenceStore> _store;
    // Given to the container in place of the real clock, so the quiet period passes only when a
    // test calls advance().
    std::shared_ptr<ManualClock> _clock;
    std::unique_ptr<ProviderScope> _scope;

    std::shared_ptr<PlayerPreferencesController> controller() {
        return ProviderContainer::instance().read(playerPreferencesProvider);
    }
    // A loaded controller with synchronisation initialised.
    std::shared_ptr<PlayerPreferencesController> syncingController() {
        auto c = controller();
        // The record is loaded before synchronisation starts, so a test begins with no load or
        // update still under way.
        awaitTask(c->loadedRecord());
        c->initializeSync();
        return c;
    }
    void run(QCoro::Task<void> task) { awaitTask(std::move(task)); }

    // Taken from the server's own log of requests, so a PUT that has arrived but is still
    // unanswered is counted too.
    QList<RecordedRequest> puts() const { return _server.requestsTo("PUT", PreferencesSyncApi::path); }
    QList<RecordedRequest> gets() const { return _server.requestsTo("GET", PreferencesSyncApi::path); }
    static QJsonObject payloadOf(const RecordedRequest &put) { return put.jsonObject().value("payload").toObject(); }
    PlayerPreferences stored() {
        // A second store on the same file, so the comparison is with what was written and not with
        // the state in memory.
        StoredPlayerPreferencesRepository fresh(std::make_shared<PreferenceStore>(_path));
        return awaitTask(fresh.load());
    }
    // Lets the event loop run, so that a request that was started would
    // reach the server.
    static void settle() { QTest::qWait(50); }

private slots:
    // The server must be listening before init() runs, which reads its base URL for the HTTP
    // client.
    void initTestCase() { QVERIFY(_server.listen()); }

    void init() {
        // Removes replies that the previous test put in place, such as an error or a deferred
        // route. The standard routes are registered after this, or they would be removed as well.
        _server.resetRoutes();
        _server.clearRequests();
        _backend = test::registerPreferenceRoutes(_server);
        // Rows of a data-driven test share the function name, so the row's tag becomes part of the
        // path. Tests without rows use "-".
        _path = _tmp.filePath(QStringLiteral("%1/%2/preferences.json")
                                  .arg(QTest::currentTestFunction(),
                                       QTest::currentDataTag() ? QTest::currentDataTag() : "-"));
        QDir().mkpath(QFileInfo(_path).absolutePath());
        QFile::remove(_path);
        _store = std::make_shared<PreferenceStore>(_path);
        _clock = std::make_shared<ManualClock>();
        HttpClientOptions options;
        options.baseUrl = _server.baseUrl().toString();
        _scope = std::make_unique<ProviderScope>();
        // All overrides are set before anything reads the controller, so that it starts out with
        // this store, client and clock.
        _scope->container().overrideWithValue(preferenceStoreProvider, _store);
        _scope->container().overrideWithValue(httpClientProvider, std::make_shared<HttpClient>(options));
        _scope->container().overrideWithValue<PreferencesSyncClock>(preferencesSyncClockProvider, _clock);
    }
    // Ends the container of this test before init() builds the next one, so two scopes never
    // overlap.
    void cleanup() { _scope.reset(); }

    // ---- push ----

    void burstOfChangesGivesOnePutAfterTheLastOne() {
        auto c = syncingController();
        const auto debouncer = c->syncDebouncer();
        QVERIFY(debouncer);
        // The three changes come at 0, 500 and 1000 ms. Each restarts the quiet period of 1500 ms,
        // so the push is due at 2500 ms.
        run(c->setInitialRailBackgroundOpacity(0.1));
        _clock->advance(500);
        run(c->setInitialRailBackgroundOpacity(0.2));
        _clock->advance(500);
        run(c->setInitialRailBackgroundOpacity(0.3));

        // Brings the clock to 2499 ms, one short of the due time. settle() then gives a request
        // sent too early the real time to arrive, so the count of zero means something.
        _clock->advance(1499);
        QVERIFY(debouncer->hasPending());
        QVERIFY(!debouncer->isInFlight());
        settle();
        QCOMPARE(puts().size(), 0);

        _clock->advance(1);
        // The push starts within the timer callback, so it is under way as soon as advance()
        // returns, while its arrival at the server has to be waited for.
        QVERIFY(debouncer->isInFlight());
        QTRY_COMPARE(_backend->puts, 1);
        QCOMPARE(payloadOf(puts().at(0)), encodeSyncablePreferences(*c->record()));
        QCOMPARE(payloadOf(puts().at(0)).value("initialRailBackgroundOpacity").toDouble(), 0.3);
        QTRY_VERIFY(!debouncer->isInFlight());

        // With no further change no further push follows, however far the clock moves.
        _clock->advance(10'000);
        settle();
        QCOMPARE(puts().size(), 1);
    }

    void oneInFlightAndTheNewestPayloadWins() {
        // Keeps the responder of each PUT, so the test decides when a request is answered and can
        // leave the first one open.
        std::vector<HttpResponder> open;
        _server.routeDeferred("PUT", PreferencesSyncApi::path,
                              [&open](const RecordedRequest &, HttpResponder responder) { open.push_back(responder); });
        auto c = syncingController();
        const auto debouncer = c->syncDebouncer();

        run(c->setLiquidGlassEnabled(true));
        _clock->advance(1500);
        QTRY_COMPARE(open.size(), size_t(1));

        run(c->setCompactUiEnabled(true));
        _clock->advance(1500);  // due, but a PUT is out: checks again every 200 ms
        // Long enough for three of those checks, each of which finds the first PUT still open and
        // waits again.
        _clock->advance(600);
        run(c->setDrivingModeEnabled(true));
        _clock->advance(5000);
        settle();
        // In the 7100 ms since the first PUT went out, two more changes came and fell due, yet no
        // second request was sent. They are kept as one pending push.
        QCOMPARE(puts().size(), 1);
        QVERIFY(debouncer->hasPending());

        // The first PUT fails; the newest payload still goes out, after a
        // full quiet period counted from the end of the first.
        open[0].reply(HttpResponse::error(500, QStringLiteral("boom")));
        QTRY_VERIFY(!debouncer->isInFlight());
        // The long wait before the reply does not count towards the quiet period: 1499 ms after
        // the end of the first PUT nothing has been sent, and one more millisecond sends it.
        _clock->advance(1499);
        settle();
        QCOMPARE(puts().size(), 1);
        _clock->advance(1);
        QTRY_COMPARE(open.size(), size_t(2));
        const QJsonObject second = payloadOf(puts().at(1));
        // Both changes made during the first PUT arrive in a single request that carries the
        // newest state.
        QCOMPARE(second, encodeSyncablePreferences(*c->record()));
        QVERIFY(second.value("compactUiEnabled").toBool());
        QVERIFY(second.value("drivingModeEnabled").toBool());

        open[1].reply(HttpResponse::json(QJsonObject{{"ok", true}}));
        QTRY_VERIFY(!debouncer->isInFlight());
        _clock->advance(10'000);
        settle();
        QCOMPARE(puts().size(), 2);
    }

    void pushesOnlyAfterInitializeSyncAndWhileSyncIsOn() {
        auto c = controller();
        // Made before synchronisation is initialised, so it is saved but never pushed by itself,
        // not even after initializeSync(), as the advance by 5000 ms shows.
        run(c->setLiquidGlassEnabled(true));
        QVERIFY(!c->syncDebouncer());

        c->initializeSync();
        const auto debouncer = c->syncDebouncer();
        // A second call keeps the existing debouncer, so a push waiting in it would not be lost.
        c->initializeSync();
        QCOMPARE(c->syncDebouncer(), debouncer);
        _clock->advance(5000);
        QVERIFY(!debouncer->hasPending());

        // Setting a value it already has changes nothing and sends nothing.
        run(c->setLiquidGlassEnabled(true));
        QVERIFY(!debouncer->hasPending());

        // Switching synchronisation off is itself not pushed, so the server is not told about it.
        run(c->setSyncPreferences(false));
        QVERIFY(!debouncer->hasPending());
        run(c->setCompactUiEnabled(true));
        QVERIFY(!debouncer->hasPending());
        _clock->advance(5000);
        settle();
        QCOMPARE(puts().size(), 0);

        // Switching it on again is a change that gets pushed. The payload is the full state, so it
        // also carries the two settings changed while nothing was being sent.
        run(c->setSyncPreferences(true));
        QVERIFY(debouncer->hasPending());
        _clock->advance(1500);
        QTRY_COMPARE(_backend->puts, 1);
        const QJsonObject sent = payloadOf(puts().at(0));
        QVERIFY(sent.value("syncPreferences").toBool());
        QVERIFY(sent.value("liquidGlassEnabled").toBool());
        QVERIFY(sent.value("compactUiEnabled").toBool());
    }

    void disposingDropsThePendingPush() {
        auto c = syncingController();
        const auto debouncer = c->syncDebouncer();
        run(c->setLiquidGlassEnabled(true));
        QVERIFY(debouncer->hasPending());
        // Invalidating the provider disposes of the controller although the test still holds a
        // pointer to it, so it can be checked that its debouncer is gone and that the waiting push
        // was dropped.
        _scope->container().invalidate(playerPreferencesProvider);
        QVERIFY(!debouncer->hasPending());
        QVERIFY(!c->syncDebouncer());
        _clock->advance(5000);
        settle();
        QCOMPARE(puts().size(), 0);
    }

    // ---- merge ----

    void serverCopyIsMergedWithoutItsBadValuesAndPushedBack() {
        // Three numbers are out of range. The roaming, audiobook mode and volume entries are not
        // taken over either, as the record keeps its own values for them.
        _backend->payloads.insert(QString(), QJsonObject{
                                                 {"themeMode", "light"},
                                                 {"inAppLyricsFontSize", 0},
                                                 {"inAppLyricsLineCount", 1000},
                                                 {"taskbarLyricsFontSize", 99.5},
                                                 {"desktopLyricsFontSize", 30},
                                                 {"accentScheme", "mint"},
                                                 {"seamlessRoaming", true},
                                                 {"autoPlayOnLaunch", false},
                                                 {"audiobookModeEnabled", true},
                                                 {"musicVolume", 5},
                                             });
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                 "synced_values_rejected.*inAppLyricsFontSize,inAppLyricsLineCount,taskbarLyricsFontSize")));
        // Loads the record, initialises synchronisation and reads the server's copy in one go. The
        // controller read afterwards is the same one, and a single GET has been made.
        run(bootstrapPreferenceSync(_scope->container()));
        auto c = controller();
        QVERIFY(c->isSyncInitialized());
        QCOMPARE(gets().size(), 1);

        const PlayerPreferences r = *c->record();
        QCOMPARE(r.themeMode, ThemeMode::light);
        QCOMPARE(r.accentScheme, PlayerAccentScheme::mint);
        QCOMPARE(r.desktopLyricsFontSize, 30.0);
        // Each refused value leaves its field at the default, here 22, 1 and 13, while the good
        // values beside it are still merged.
        QCOMPARE(r.inAppLyricsFontSize, 22.0);
        QCOMPARE(r.inAppLyricsLineCount, 1);
        QCOMPARE(r.taskbarLyricsFontSize, 13.0);
        QVERIFY(!r.seamlessRoaming);
        QVERIFY(!r.audiobookModeEnabled);
        QCOMPARE(r.musicVolume, 100.0);
        QCOMPARE(*ProviderContainer::instance().read(inAppLyricsFontSizeProvider), 22.0);
        QCOMPARE(*ProviderContainer::instance().read(inAppLyricsLineCountProvider), 1);
        QCOMPARE(*ProviderContainer::instance().read(desktopLyricsFontSizeProvider), 30.0);
        QCOMPARE(stored(), r);

        // The merged state goes back to the server after the quiet period,
        // so the bad values there are replaced.
        _clock->advance(1500);
        QTRY_COMPARE(_backend->puts, 1);
        const QJsonObject sent = _backend->payloads.value(QString());
        QCOMPARE(sent, encodeSyncablePreferences(r));
        QCOMPARE(sent.value("inAppLyricsFontSize").toDouble(), 22.0);
        QCOMPARE(sent.value("inAppLyricsLineCount").toInt(), 1);
    }

    void nothingToMergeMeansNoSaveAndNoPush_data() {
        QTest::addColumn<QString>("reply");
        QTest::newRow("nothing stored (404)") << "404";
        QTest::newRow("empty payload") << "empty";
        QTest::newRow("payload equal to the record") << "equal";
        QTest::newRow("only values that are refused") << "refused";
        QTest::newRow("server error") << "500";
        QTest::newRow("connection dropped") << "drop";
    }
    void nothingToMergeMeansNoSaveAndNoPush() {
        QFETCH(QString, reply);
        if (reply == "empty") _backend->payloads.insert(QString(), QJsonObject());
        // The payload matches the default record field by field, so the merge changes nothing and
        // has to count as no change.
        if (reply == "equal") _backend->payloads.insert(QString(), encodeSyncablePreferences(PlayerPreferences()));
        if (reply == "refused") {
            // Both values are refused: 0 is no font size, and "Light" with a capital differs from
            // the accepted "light". A merge in which nothing is left must not save either.
            _backend->payloads.insert(QString(), QJsonObject{{"inAppLyricsFontSize", 0}, {"themeMode", "Light"}});
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("synced_values_rejected")));
        }
        // Replaces the standard GET route for this test only; the next init() resets it.
        if (reply == "500") _server.route("GET", PreferencesSyncApi::path, HttpResponse::error(500, "boom"));
        if (reply == "drop") _server.route("GET", PreferencesSyncApi::path, HttpResponse::drop());

        auto c = syncingController();
        QSignalSpy published(c.get(), &PlayerPreferencesController::stateChanged);
        // Awaited without a handler, so a server error or a dropped connection must not reach the
        // caller as an exception.
        run(c->syncFromServer());
        // Makes sure that the server was really asked. Otherwise the checks below would also pass
        // if no read had taken place.
        QVERIFY(!gets().isEmpty());
        QCOMPARE(published.count(), 0);
        QCOMPARE(*c->record(), PlayerPreferences());
        QVERIFY(!QFile::exists(_path));
        QVERIFY(!c->syncDebouncer()->hasPending());
    }

    void syncOffLocallyNeitherReadsNorWritesTheServerCopy() {
        PlayerPreferences off;
        off.syncPreferences = false;
        awaitTask(StoredPlayerPreferencesRepository(_store).save(off));
        // The server's copy would switch synchronisation back on if it were read. The local switch
        // decides before any request is made, so this copy has no say.
        _backend->payloads.insert(QString(), QJsonObject{{"syncPreferences", true}, {"themeMode", "light"}});

        run(bootstrapPreferenceSync(_scope->container()));
        auto c = controller();
        run(c->setLiquidGlassEnabled(true));
        _clock->advance(5000);
        settle();
        QCOMPARE(gets().size(), 0);
        QCOMPARE(puts().size(), 0);
        QCOMPARE(c->record()->themeMode, ThemeMode::dark);
    }

    void serverSwitchingSyncOffIsMergedAndNotPushed() {
        _backend->payloads.insert(QString(), QJsonObject{{"syncPreferences", false}, {"compactUiEnabled", true}});
        auto c = syncingController();
        run(c->syncFromServer());
        QVERIFY(!c->record()->syncPreferences);
        QVERIFY(c->record()->compactUiEnabled);
        // The merged record has synchronisation off, so the push that normally follows a merge is
        // left out, though the merge itself is saved.
        QVERIFY(!c->syncDebouncer()->hasPending());
        QCOMPARE(stored(), *c->record());
    }

    void syncFromServerBeforeInitializeSyncDoesNothing() {
        _backend->payloads.insert(QString(), QJsonObject{{"themeMode", "light"}});
        auto c = controller();
        // The call ends normally without sending a GET, so the stored copy has no effect and the
        // theme stays at its default.
        run(c->syncFromServer());
        QCOMPARE(gets().size(), 0);
        QCOMPARE(c->record()->themeMode, ThemeMode::dark);
    }

    void localChangeDuringTheReadSurvivesTheMerge() {
        std::vector<HttpResponder> open;
        _server.routeDeferred("GET", PreferencesSyncApi::path,
                              [&open](const RecordedRequest &, HttpResponder responder) { open.push_back(responder); });
        auto c = syncingController();
        // The task is kept and not awaited. Waiting for the GET to arrive then guarantees that the
        // two changes below fall between the request and its reply.
        auto sync = c->syncFromServer();
        QTRY_COMPARE(open.size(), size_t(1));
        run(c->setMusicVolume(40));
        run(c->setCompactUiEnabled(true));
        // The reply says nothing about the compact interface and gives a volume of 90, which is
        // not taken over.
        open[0].reply(HttpResponse::json(QJsonObject{
            {"payload", QJsonObject{{"themeMode", "light"}, {"musicVolume", 90}, {"wordBounceEnabled", true}}}}));
        run(std::move(sync));
        const PlayerPreferences r = *c->record();
        QCOMPARE(r.themeMode, ThemeMode::light);
        QVERIFY(r.wordBounceEnabled);
        // The merge works on the record as it is when the reply arrives. Built on the state from
        // before the request, it would undo both the 40 and the compact interface.
        QCOMPARE(r.musicVolume, 40.0);
        QVERIFY(r.compactUiEnabled);
        QCOMPARE(stored(), r);
    }
};

MORAVINE_TEST_CORE_MAIN(PreferencesSyncTest)
#include "tst_preferences_sync.moc"
