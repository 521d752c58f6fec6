// The audiobook player's engine failures on a scripted engine and a
// hand-driven clock, against the fake server's audiobook routes: what the
// listener reads of an engine error (never the engine's English with the
// stream's address), and a chapter whose stream fails before it plays.

#include "features/audiobooks/application/audiobook_player.h"
#include "l10n/app_localizations.h"

#include "core/diagnostics/diag_log.h"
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
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::ManualPlayerClock;

class AudiobookEngineFailuresTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<AudiobookApi> _api;
    std::shared_ptr<ManualPlayerClock> _clock;
    std::shared_ptr<test::ScriptedAudioBackend> _engine;
    std::shared_ptr<AudiobookPlayer> _player;

    AudiobookDetail detail(const QString &id) {
        auto fetch = _api->book(id);
        return awaitTask(std::move(fetch));
    }

    void open(const QString &book, int chapter, std::optional<qint64> at) {
        auto opening = _player->open(detail(book), chapter, at, true);
        awaitTask(std::move(opening));
    }

    void report(qint64 ms) { Q_EMIT _engine->positionChanged(std::chrono::milliseconds(ms)); }

    int opens() const { return int(_engine->opened.size()); }

    void playing(int chapter, qint64 at) {
        open("ab-big", chapter, at);
        Q_EMIT _engine->playingChanged(true);
        report(at);
        report(at + 200);
        QVERIFY(!_player->state().isSeeking);
    }

private slots:
    // The texts these cases read are the Chinese ones unless a row says otherwise.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server);
        _books->addBook("ab-big", "长篇", 2, 600000);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
        _clock = std::make_shared<ManualPlayerClock>();
        _engine = std::make_shared<test::ScriptedAudioBackend>();
        AudiobookPlayerDependencies d;
        d.api = [api = _api]() { return api; };
        d.createBackend = [engine = _engine]() -> std::shared_ptr<AudioPlayerBackend> { return engine; };
        d.readServerBaseUrl = [base = _server->baseUrl().toString()]() { return base; };
        d.preferences =
            std::make_shared<PreferenceStore>(_dir.filePath("prefs-%1.json").arg(QTest::currentTestFunction()));
        d.outboxOwner = []() { return std::optional(AudiobookOutboxOwner{"scope-1", "u-alice"}); };
        d.clock = _clock;
        _player = AudiobookPlayer::create(std::move(d));
    }

    void cleanup() {
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        _player->dispose();
        const std::weak_ptr<AudiobookPlayer> gone = _player;
        _player.reset();
        QTRY_VERIFY_WITH_TIMEOUT(gone.expired(), 20000);
        _engine.reset();
        _api.reset();
    }

    // The engine's English, with the stream's address, never reaches the
    // listener: the page and the bar show one sentence in their language
    // with the kind of failure; the engine's words go to the log.
    void engineErrorsAreToldInTheListenersWords_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QString>("shown");
        const QString failedOpen = QStringLiteral(
            "Playback failed: loading failed (stream: Failed to open "
            "http://127.0.0.1:43210/api/v1/tracks/abt-1/stream?seek_nonce=2&access_token=secret.)");
        const QString refused = QStringLiteral("Playback failed: tcp: Connection refused (http://nas.example:8080/x)");
        const QString format = QStringLiteral("Playback failed: Invalid data found when processing input (https://h/a.m4b)");
        QTest::newRow("not sent, en") << "en" << failedOpen
                                      << "This chapter could not be played: the server did not send it.";
        QTest::newRow("not sent, zh") << "zh" << failedOpen << QStringLiteral("这一章无法播放：服务器没有发送它。");
        QTest::newRow("no network, en") << "en" << refused
                                        << "This chapter could not be played: the server could not be reached.";
        QTest::newRow("no network, zh") << "zh" << refused << QStringLiteral("这一章无法播放：无法连接服务器。");
        QTest::newRow("format, en") << "en" << format
                                    << "This chapter could not be played: its format is not supported.";
        QTest::newRow("format, zh") << "zh" << format << QStringLiteral("这一章无法播放：不支持它的格式。");
    }
    void engineErrorsAreToldInTheListenersWords() {
        QFETCH(QString, locale);
        QFETCH(QString, engine);
        QFETCH(QString, shown);
        AppLocalizations::setActiveLocaleName(locale);
        playing(0, 10000);
        Q_EMIT _engine->errorReported(engine);
        _clock->advance(1500ms);
        QTRY_VERIFY_WITH_TIMEOUT(_player->state().error.has_value(), 20000);
        AppLocalizations::setActiveLocaleName(QStringLiteral("zh"));
        const QString error = *_player->state().error;
        QCOMPARE(error, shown);
        for (const char *part : {"http", "://", "127.0.0.1", "nas.example", "stream?", "secret", "Playback failed"})
            QVERIFY2(!error.contains(QLatin1String(part)), qPrintable(error));
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("action=engine_error")));
        QVERIFY(!DiagLog::exportText().contains(QStringLiteral("access_token=secret")));
    }

    // A chapter whose stream fails before it played a moment (a 503) is
    // asked for again at once and after 2 s, as the music player asks its
    // stream again; a third failure tells the listener that the chapter
    // could not be opened, stops (the bar shows play) and keeps the place
    // and the time heard before.
    void aFailedChapterOpenIsAskedAgainThenTold_data() {
        QTest::addColumn<int>("failures");
        QTest::newRow("two 503s: it plays") << 2;
        QTest::newRow("three 503s: told") << 3;
    }
    void aFailedChapterOpenIsAskedAgainThenTold() {
        QFETCH(int, failures);
        const QString failure = QStringLiteral("Playback failed: loading failed (HTTP error 503 Service Unavailable)");
        playing(0, 10000);
        for (qint64 at = 10450; at <= 13000; at += 250) {
            _clock->advance(250ms);
            report(at);
        }
        const qint64 heard = _player->pendingListenedMs();
        QVERIFY(heard >= 2000);
        auto next = _player->next();
        awaitTask(std::move(next));
        QCOMPARE(opens(), 2);
        QCOMPARE(_player->state().chapterIndex, 1);

        Q_EMIT _engine->errorReported(failure);
        _clock->advance(0ms);
        QTRY_COMPARE(opens(), 3);  // at once
        Q_EMIT _engine->errorReported(failure);
        _clock->advance(1900ms);
        QCoreApplication::processEvents();
        QCOMPARE(opens(), 3);
        _clock->advance(100ms);
        QTRY_COMPARE(opens(), 4);  // after 2 s
        if (failures == 2) {
            const qint64 start = _player->state().actualPositionMs;
            report(start + 200);
            report(start + 400);
            QVERIFY(!_player->state().error);
            QVERIFY(_player->state().isPlaying);
            return;
        }
        Q_EMIT _engine->errorReported(failure);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().error,
                                  std::optional<QString>(QStringLiteral("这一章无法打开：服务器没有发送它。")), 20000);
        QCOMPARE(opens(), 4);
        QVERIFY(!_player->state().isPlaying);
        QCOMPARE(_player->state().chapterIndex, 1);
        QCOMPARE(_player->state().bookId, QString("ab-big"));
        // Six seconds on, the position watchdog has nothing else to say.
        _clock->advance(7s);
        QCOMPARE(_player->state().error, std::optional<QString>(QStringLiteral("这一章无法打开：服务器没有发送它。")));
        // What was heard of the chapter before went out.
        QTRY_VERIFY_WITH_TIMEOUT(!_server->requestsTo("POST", "/api/v1/audiobook/listening/events").isEmpty(), 20000);
    }

};

MORAVINE_TEST_CORE_MAIN(AudiobookEngineFailuresTest)
#include "tst_audiobook_engine_failures.moc"
