// Closing the window while a book plays, against the fake server: the
// window's close ends the event loop at once, so whatever the player still
// had to send waits in the local listening store; the next start sends the
// place before it brings the book back and the time heard with the outbox.

#include "features/audiobooks/application/audiobook_player.h"
#include "features/audiobooks/application/audiobook_unsent_progress.h"
#include "l10n/app_localizations.h"

#include "core/network/http_client.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_account_key.h"
#include "features/audiobooks/application/audiobook_page_providers.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/manual_player_clock.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;

namespace {

class ToServer : public HttpInterceptor {
public:
    explicit ToServer(QString baseUrl) : _baseUrl(std::move(baseUrl)) {}
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        request.options.baseUrl = _baseUrl;
        co_return request;
    }

private:
    QString _baseUrl;
};

const AudiobookOutboxOwner kAlice{"scope-1", "u-alice"};

}  // namespace

class AudiobookPlayerCloseTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<AudiobookApi> _api;
    std::shared_ptr<HttpClient> _client;
    std::shared_ptr<test::ManualPlayerClock> _clock;
    std::shared_ptr<test::ScriptedAudioBackend> _engine;

    QString storePath() const { return _dir.filePath("state/outboxes.json"); }

    // A run of the program talks to the server through a client of its own.
    void newRun() {
        _client = std::make_shared<HttpClient>(HttpClientOptions{});
        _client->addInterceptor(std::make_shared<ToServer>(_server->baseUrl().toString()));
        _api = std::make_shared<HttpAudiobookApi>(_client);
    }
    // The program ends: what it still had to send never leaves.
    void endRun() { _client->close(); }

    // One run of the program: its own listening store on the same file.
    std::shared_ptr<AudiobookPlayer> start(std::shared_ptr<PreferenceStore> store) {
        AudiobookPlayerDependencies d;
        d.api = [api = _api]() { return api; };
        d.createBackend = [engine = _engine]() -> std::shared_ptr<AudioPlayerBackend> { return engine; };
        d.readServerBaseUrl = [base = _server->baseUrl().toString()]() { return base; };
        d.preferences = std::make_shared<PreferenceStore>(_dir.filePath("preferences.json"));
        d.listeningStore = std::move(store);
        d.outboxOwner = []() { return std::optional(kAlice); };
        d.clock = _clock;
        return AudiobookPlayer::create(std::move(d));
    }

    std::shared_ptr<PreferenceStore> openStore() {
        return std::make_shared<PreferenceStore>(storePath(), PreferenceWriteMode::background);
    }

    // Plays `seconds` of chapter 0 of "ab-big" from 10 s, a report every 250 ms.
    void listen(AudiobookPlayer &player, int seconds) {
        auto fetching = _api->book("ab-big");
        const AudiobookDetail detail = awaitTask(std::move(fetching));
        awaitTask(player.open(detail, 0, 10000));
        for (int step = 0; step <= seconds * 4; ++step) {
            Q_EMIT _engine->positionChanged(std::chrono::milliseconds(10000 + step * 250));
            _clock->advance(250ms);
        }
    }

    QList<QJsonObject> postedEvents() const {
        QList<QJsonObject> events;
        for (const auto &request : _server->requestsTo("POST", "/api/v1/audiobook/listening/events"))
            for (const QJsonValue &event : request.jsonObject().value("events").toArray()) events << event.toObject();
        return events;
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        QVERIFY(_dir.isValid());
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server);
        _books->addBook("ab-big", QStringLiteral("长篇"), 2, 600000);
        _books->progress.clear();  // the only book with progress is the one heard here
        newRun();
        _clock = std::make_shared<test::ManualPlayerClock>();
        _engine = std::make_shared<test::ScriptedAudioBackend>();
    }

    void cleanup() {
        _engine.reset();
        _api.reset();
        _server.reset();
    }

    // The window closes while chapter 0 plays at 16 s, 6 s heard since the
    // open; the server never answers before the program has ended.
    void closingDuringPlaybackKeepsThePlaceAndTheTimeHeard() {
        {
            auto player = start(openStore());
            listen(*player, 6);
            QCOMPARE(player->state().absolutePositionMs, 16000);
            QVERIFY(player->pendingListenedMs() >= 5000);
            // As the host's close: the player goes, the loop does not run again.
            player->dispose();
            // What the next start reads from the file.
            PreferenceStore disk(storePath());
            const auto place = AudiobookUnsentProgress::read(disk, kAlice);
            QVERIFY(place);
            QCOMPARE(place->bookId, QString("ab-big"));
            QCOMPARE(place->positionMs, 16000);
            const auto events = AudiobookListeningOutbox::create(std::make_shared<PreferenceStore>(storePath()), kAlice)
                                    ->entries();
            QCOMPARE(events.size(), 1);
            QVERIFY2(events.first().listenedMs >= 5000, qPrintable(QString::number(events.first().listenedMs)));
        }
        endRun();
        QCoreApplication::processEvents();
        _server->clearRequests();
        newRun();

        // The next start: the place goes out before the last book is asked
        // for, which then comes back there; the time heard is sent.
        auto store = openStore();
        auto next = start(store);
        awaitTask(next->restoreLastProgress());
        const auto saves = _server->requestsTo("PUT", "/api/v1/me/books/ab-big/progress");
        QCOMPARE(saves.size(), 1);
        QCOMPARE(qint64(saves.first().jsonObject().value("position_ms").toDouble()), 16000);
        QCOMPARE(next->state().bookId, QString("ab-big"));
        QCOMPARE(next->state().absolutePositionMs, 16000);
        awaitTask(next->flushListeningOutbox());
        QTRY_VERIFY_WITH_TIMEOUT(AudiobookListeningOutbox::create(store, kAlice)->entries().isEmpty(), 20000);
        QCOMPARE(postedEvents().size(), 1);
        QVERIFY(qint64(postedEvents().first().value("listened_ms").toDouble()) >= 5000);
        QVERIFY(!AudiobookUnsentProgress::read(*store, kAlice));
        next->dispose();
    }

    // The year's report read at a start while the outbox still holds what
    // the last run heard: it waits for the outbox and counts it all.
    void theReportAfterARestartCountsWhatTheLastRunHeard() {
        {
            auto player = start(openStore());
            listen(*player, 6);
            awaitTask(player->pause());
        }
        const int reported = int(_books->listeningEvents.size());
        QVERIFY(reported >= 1);
        // The last run heard 4 s more and was closed before it could send them.
        {
            auto player = start(openStore());
            listen(*player, 4);
            player->dispose();
        }
        endRun();
        QCoreApplication::processEvents();
        QCOMPARE(int(_books->listeningEvents.size()), reported);
        newRun();

        // The next start sends the outbox at once; the server is slow to take it.
        std::vector<std::pair<QJsonObject, test::HttpResponder>> sending;
        _server->routeDeferred("POST", "/api/v1/audiobook/listening/events",
                               [&sending](const test::RecordedRequest &request, test::HttpResponder r) {
                                   sending.emplace_back(request.jsonObject(), std::move(r));
                               });
        auto next = start(openStore());
        QTRY_COMPARE_WITH_TIMEOUT(int(sending.size()), 1, 20000);

        // The report page's value, read as the start shows the page.
        ProviderScope scope;
        scope.container().overrideWithValue(audiobookApiProvider, _api);
        scope.container().overrideWithValue(
            audiobookSessionKeyProvider,
            std::make_shared<AudiobookSessionKey>(AudiobookSessionKey{true, true, true, "scope-1", "u-alice"}));
        scope.container().overrideWithValue<AudiobookPlayerController>(audiobookPlayerProvider, next);
        scope.container().read(audiobookPlayerProvider);
        auto report = scope.container().read(audiobookReportProvider(QDate::currentDate().year()));
        QTest::qWait(300);
        QCOMPARE(_server->requestCount("/api/v1/audiobook/report"), 0);

        // The server takes the events; only then is the report read.
        for (auto &[body, responder] : sending) {
            for (const QJsonValue &event : body.value("events").toArray())
                _books->listeningEvents.append(event.toObject());
            responder.reply(test::HttpResponse::json(QJsonObject{{"accepted", 1}}));
        }
        const AudiobookReport shown = awaitTask(report->future());
        QCOMPARE(int(_books->listeningEvents.size()), reported + 1);
        QCOMPARE(_server->requestCount("/api/v1/audiobook/report"), 1);
        QVERIFY2(shown.totalListenedMs >= 9000, qPrintable(QString::number(shown.totalListenedMs)));
        next->dispose();
    }
};

MORAVINE_TEST_MAIN(AudiobookPlayerCloseTest)
#include "tst_audiobook_player_close.moc"
