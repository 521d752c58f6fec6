// What the audiobook player keeps about the server it talks to, against
// fake servers: whether the server can start a stream at a time offset is
// asked again after a switch to another server (one API object serves
// both, as in the app); only a progress save the server took hides older
// progress from another device; a position taken over from another device
// brings the skips of its own chapter; the skipped-intro notice without a
// book.

#include "features/audiobooks/application/audiobook_player.h"
#include "l10n/app_localizations.h"

#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/manual_player_clock.h"
#include "support/scripted_audio_backend.h"
#include "support/test_env.h"

#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;

namespace {

// Sends every request to the server that is active now, the way the app's
// one HTTP client follows a server switch.
class ActiveServer : public HttpInterceptor {
public:
    QString baseUrl;
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override {
        request.options.baseUrl = baseUrl;
        co_return request;
    }
};

class RecordingBackend : public test::ScriptedAudioBackend {
public:
    QList<std::optional<qint64>> starts;
    QCoro::Task<void> open(QUrl uri, bool play, std::optional<Duration> start) override {
        starts << (start ? std::optional<qint64>(start->count()) : std::nullopt);
        return ScriptedAudioBackend::open(std::move(uri), play, start);
    }
};

QJsonObject rulesJson(const QString &bookId, qint64 intro, qint64 outro, bool keepFirstIntro) {
    return QJsonObject{{"user_id", "u1"},        {"book_id", bookId},           {"intro_skip_ms", intro},
                       {"outro_skip_ms", outro}, {"keep_first_intro", keepFirstIntro}, {"segments", QJsonArray()},
                       {"updated_at", "2026-01-01T00:00:00Z"}};
}

QJsonObject progressJson(const QString &track, qint64 position, const QString &updatedAt) {
    return QJsonObject{{"current_track_id", track},
                       {"position_ms", position},
                       {"duration_ms", 600000},
                       {"updated_at", updatedAt}};
}

}  // namespace

class AudiobookPlayerServerStateTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<FakeMoravineServer> _first;
    std::unique_ptr<FakeMoravineServer> _second;
    std::shared_ptr<test::FakeAudiobookBackend> _firstBooks;
    std::shared_ptr<test::FakeAudiobookBackend> _secondBooks;
    std::shared_ptr<ActiveServer> _active;
    std::shared_ptr<AudiobookApi> _api;
    std::shared_ptr<test::ManualPlayerClock> _clock;
    std::shared_ptr<RecordingBackend> _engine;
    std::shared_ptr<AudiobookPlayer> _player;

    void switchTo(FakeMoravineServer &server) { _active->baseUrl = server.baseUrl().toString(); }

    AudiobookDetail detail(const QString &id) {
        auto fetch = _api->book(id);
        return awaitTask(std::move(fetch));
    }

    void open(const QString &book, int chapter, std::optional<qint64> at, bool autoplay = true) {
        auto opening = _player->open(detail(book), chapter, at, autoplay);
        awaitTask(std::move(opening));
    }

    void report(qint64 ms) { Q_EMIT _engine->positionChanged(std::chrono::milliseconds(ms)); }

    void refresh() {
        auto refreshing = _player->refreshRemoteProgress();
        awaitTask(std::move(refreshing));
    }

    void pause() {
        auto pausing = _player->pause();
        awaitTask(std::move(pausing));
    }

private slots:
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        _first = std::make_unique<FakeMoravineServer>();
        _second = std::make_unique<FakeMoravineServer>();
        QVERIFY(_first->listen());
        QVERIFY(_second->listen());
        _firstBooks = test::registerAudiobookRoutes(*_first);
        _secondBooks = test::registerAudiobookRoutes(*_second);
        for (const auto &books : {_firstBooks, _secondBooks}) books->addBook("ab-big", "长篇", 2, 600000);
        _active = std::make_shared<ActiveServer>();
        switchTo(*_first);
        auto client = std::make_shared<HttpClient>(HttpClientOptions{});
        client->addInterceptor(_active);
        _api = std::make_shared<HttpAudiobookApi>(client);
        _clock = std::make_shared<test::ManualPlayerClock>();
        _engine = std::make_shared<RecordingBackend>();

        AudiobookPlayerDependencies d;
        d.api = [api = _api]() { return api; };
        d.createBackend = [engine = _engine]() -> std::shared_ptr<AudioPlayerBackend> { return engine; };
        d.readServerBaseUrl = [active = _active]() { return active->baseUrl; };
        d.preferences = std::make_shared<PreferenceStore>(_dir.filePath("prefs-%1.json").arg(QTest::currentTestFunction()));
        d.outboxOwner = []() { return std::optional(AudiobookOutboxOwner{"scope-1", "u-alice"}); };
        d.clock = _clock;
        _player = AudiobookPlayer::create(std::move(d));
    }

    void cleanup() {
        _player->dispose();
        const std::weak_ptr<AudiobookPlayer> gone = _player;
        _player.reset();
        QTRY_VERIFY_WITH_TIMEOUT(gone.expired(), 20000);
        _engine.reset();
        _api.reset();
        _first.reset();
        _second.reset();
    }

    // A .strm chapter opened past its start asks the server for a shifted
    // stream only while the server that is active now said it can.
    void theStreamShiftIsAskedOfEachServer_data() {
        QTest::addColumn<bool>("firstShifts");
        QTest::addColumn<bool>("secondShifts");
        QTest::newRow("to a server that cannot shift") << true << false;
        QTest::newRow("to a server that can") << false << true;
    }
    void theStreamShiftIsAskedOfEachServer() {
        QFETCH(bool, firstShifts);
        QFETCH(bool, secondShifts);
        _firstBooks->seekStream = firstShifts;
        _secondBooks->seekStream = secondShifts;
        open("ab-strm", 0, 30000);
        QCOMPARE(QUrlQuery(_engine->opened.last()).queryItemValue("start_ms"), firstShifts ? "30000" : "");

        switchTo(*_second);
        open("ab-strm", 0, 30000);
        QCOMPARE(_engine->opened.last().port(), _second->baseUrl().port());
        QCOMPARE(_second->requestCount("/api/v1/audiobook/status"), 1);
        const QUrlQuery query(_engine->opened.last());
        QCOMPARE(query.queryItemValue("start_ms"), secondShifts ? "30000" : "");
        QCOMPARE(query.queryItemValue("proxy"), QString("1"));
        QCOMPARE(_engine->starts.last(), secondShifts ? std::nullopt : std::optional<qint64>(30000));
        QCOMPARE(_player->state().isTranscoding, secondShifts);
    }

    // Progress from another device that is older than this player's last
    // save is ignored, but only once the server took a save: a save that
    // failed hides nothing.
    void onlyASaveTheServerTookHidesOlderProgress_data() {
        QTest::addColumn<int>("saveStatus");  // 0: the connection drops
        QTest::addColumn<int>("chapter");
        QTest::newRow("save taken") << 200 << 0;
        QTest::newRow("save refused") << 500 << 1;
        QTest::newRow("connection dropped") << 0 << 1;
    }
    void onlyASaveTheServerTookHidesOlderProgress() {
        QFETCH(int, saveStatus);
        QFETCH(int, chapter);
        if (saveStatus != 200)
            _first->route("PUT", "/api/v1/me/books/:id/progress", [saveStatus](const test::RecordedRequest &) {
                return saveStatus ? test::HttpResponse::error(saveStatus, "refused") : test::HttpResponse::drop();
            });
        open("ab-big", 0, 10000, false);
        report(10000);
        pause();
        QTRY_VERIFY(_first->requestsTo("PUT", "/api/v1/me/books/ab-big/progress").size() > 0);
        _firstBooks->progress.insert("ab-big", progressJson("ab-big-t2", 42000, "2020-01-01T00:00:00Z"));
        refresh();
        QCOMPARE(_player->state().chapterIndex, chapter);
    }

    // A place taken over from another device shows the skips of the
    // chapter it is in (the first keeps its intro, the last its outro),
    // and no notice of an intro that was skipped in the chapter before.
    void anAdoptedPlaceBringsTheSkipsOfItsChapter_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<qint64>("intro");
        QTest::addColumn<qint64>("outro");
        QTest::newRow("back to the first chapter") << 1 << 0 << qint64(0) << qint64(15000);
        QTest::newRow("on to the last chapter") << 0 << 1 << qint64(12400) << qint64(0);
    }
    void anAdoptedPlaceBringsTheSkipsOfItsChapter() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(qint64, intro);
        QFETCH(qint64, outro);
        _firstBooks->rules.insert("ab-big", rulesJson("ab-big", 12400, 15000, true));
        open("ab-big", from, std::nullopt);
        report(_player->state().absolutePositionMs);
        pause();
        QCOMPARE(_player->state().effectiveIntroSkipMs, from == 0 ? 0 : 12400);
        QCOMPARE(_player->state().skippedIntroSeconds.has_value(), from != 0);

        _firstBooks->progress.insert("ab-big", progressJson(QStringLiteral("ab-big-t%1").arg(to + 1), 42000,
                                                            "2099-01-01T00:00:00Z"));
        refresh();
        QCOMPARE(_player->state().chapterIndex, to);
        QCOMPARE(_player->state().absolutePositionMs, 42000);
        QCOMPARE(_player->state().effectiveIntroSkipMs, intro);
        QCOMPARE(_player->state().effectiveOutroSkipMs, outro);
        QCOMPARE(_player->state().playbackRules->introSkipMs, 12400);
        QVERIFY(!_player->state().skippedIntroSeconds);
    }

    void theNoticeWithoutABookDoesNothing() {
        auto replaying = _player->replaySkippedIntro();
        awaitTask(std::move(replaying));
        _player->dismissSkippedNotice();
        QVERIFY(!_player->hasBackend());
        QVERIFY(!_player->state().error);
        QVERIFY(!_player->state().detail);
        QCOMPARE(_first->requestCount("/api/v1/audiobook/status"), 0);
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookPlayerServerStateTest)
#include "tst_audiobook_player_server_state.moc"
