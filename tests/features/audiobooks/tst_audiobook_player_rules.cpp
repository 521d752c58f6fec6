// The audiobook player's rules on a scripted engine and a hand-driven
// clock, against the fake server's audiobook routes: which position reports
// a seek accepts, the position / start / pause / end-of-media watchdogs,
// engine errors that heal, the chapter end by its outro and the last
// chapter, segment skipping, .strm streams, listened-time measuring and
// progress buckets, overlapping opens, and play after a failure.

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

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;
using moravine::test::ManualPlayerClock;

namespace {

// Records where each open starts, besides what the scripted engine records.
class RecordingBackend : public test::ScriptedAudioBackend {
public:
    QList<std::optional<qint64>> starts;
    QList<bool> playFlags;
    QCoro::Task<void> open(QUrl uri, bool play, std::optional<Duration> start) override {
        starts << (start ? std::optional<qint64>(start->count()) : std::nullopt);
        playFlags << play;
        return ScriptedAudioBackend::open(std::move(uri), play, start);
    }
};

QJsonObject rulesJson(const QString &bookId, qint64 intro, qint64 outro, const QJsonArray &segments = {}) {
    return QJsonObject{{"user_id", "u1"},        {"book_id", bookId},          {"intro_skip_ms", intro},
                       {"outro_skip_ms", outro}, {"keep_first_intro", false}, {"segments", segments},
                       {"updated_at", "2026-01-01T00:00:00Z"}};
}

}  // namespace

class AudiobookPlayerRulesTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    std::shared_ptr<AudiobookApi> _api;
    std::shared_ptr<PreferenceStore> _store;
    std::shared_ptr<ManualPlayerClock> _clock;
    std::shared_ptr<RecordingBackend> _engine;
    std::shared_ptr<AudiobookPlayer> _player;
    QList<double> _rates;
    bool _signedOut = false;

    void makePlayer() {
        AudiobookPlayerDependencies d;
        d.api = [this]() { return _signedOut ? nullptr : _api; };
        d.createBackend = [engine = _engine]() -> std::shared_ptr<AudioPlayerBackend> { return engine; };
        d.setPlaybackRate = [this](std::shared_ptr<AudioPlayerBackend>, double rate) -> QCoro::Task<void> {
            _rates << rate;
            return []() -> QCoro::Task<void> { co_return; }();
        };
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base; };
        d.preferences = _store;
        d.outboxOwner = []() { return std::optional(AudiobookOutboxOwner{"scope-1", "u-alice"}); };
        d.clock = _clock;
        _player = AudiobookPlayer::create(std::move(d));
    }

    AudiobookDetail detail(const QString &id) {
        auto fetch = _api->book(id);
        return awaitTask(std::move(fetch));
    }

    void open(const QString &book, int chapter, std::optional<qint64> at, bool autoplay = true) {
        auto opening = _player->open(detail(book), chapter, at, autoplay);
        awaitTask(std::move(opening));
    }

    void report(qint64 ms) { Q_EMIT _engine->positionChanged(std::chrono::milliseconds(ms)); }

    int opens() const { return int(_engine->opened.size()); }

    QUrlQuery lastQuery() const { return QUrlQuery(_engine->opened.last()); }

    // Opens chapter `chapter` of the 600 s book at `at`, playing, and lets
    // the engine confirm it and move on by 200 ms.
    void playing(int chapter, qint64 at) {
        open("ab-big", chapter, at);
        Q_EMIT _engine->playingChanged(true);
        report(at);
        report(at + 200);
        QVERIFY(!_player->state().isSeeking);
    }

    int progressSaves() const { return int(_server->requestsTo("PUT", "/api/v1/me/books/ab-big/progress").size()); }

private slots:
    // The texts these cases read are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server);
        _books->addBook("ab-big", "长篇", 2, 600000);
        _books->rules.insert("ab-big", rulesJson("ab-big", 0, 0));
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
        _store = std::make_shared<PreferenceStore>(_dir.filePath("prefs-%1.json").arg(QTest::currentTestFunction()));
        _clock = std::make_shared<ManualPlayerClock>();
        _engine = std::make_shared<RecordingBackend>();
        _rates.clear();
        _signedOut = false;
        makePlayer();
    }

    void cleanup() {
        _player->dispose();
        const std::weak_ptr<AudiobookPlayer> gone = _player;
        _player.reset();
        QTRY_VERIFY_WITH_TIMEOUT(gone.expired(), 20000);
        _engine.reset();
        _api.reset();
        _server.reset();
        _store.reset();
    }

    void aSeekAcceptsOnlyReportsOfTheNewPosition_data() {
        QTest::addColumn<bool>("wasPlaying");
        QTest::addColumn<qint64>("report");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("late report of the old place") << true << qint64(10250) << false;
        QTest::newRow("near the target") << true << qint64(300400) << true;
        QTest::newRow("playing on from the target") << true << qint64(312000) << true;
        QTest::newRow("too far beyond the target") << true << qint64(316000) << false;
        QTest::newRow("paused: beyond the target") << false << qint64(312000) << false;
        QTest::newRow("paused: just before the target") << false << qint64(299100) << true;
    }
    void aSeekAcceptsOnlyReportsOfTheNewPosition() {
        QFETCH(bool, wasPlaying);
        QFETCH(qint64, report);
        QFETCH(bool, accepted);
        playing(0, 10000);
        if (!wasPlaying) {
            auto pausing = _player->pause();
            awaitTask(std::move(pausing));
        }
        auto seeking = _player->seekChapter(300000ms);
        awaitTask(std::move(seeking));
        QVERIFY(_engine->commands.contains("seek:300000"));
        QCOMPARE(_player->state().absolutePositionMs, 300000);
        this->report(report);
        QCOMPARE(_player->state().actualPositionMs, accepted ? report : qint64(300000));
    }

    void anUnconfirmedSeekTimesOutWithoutStopping() {
        playing(0, 10000);
        auto seeking = _player->seekChapter(200000ms);
        awaitTask(std::move(seeking));
        _clock->advance(5900ms);
        QVERIFY(!_player->state().error);
        _clock->advance(200ms);
        QCOMPARE(_player->state().error, std::optional<QString>("播放位置同步超时，请重试"));
        QVERIFY(!_player->state().isSeeking);
        QVERIFY(_player->state().isPlaying);
        QVERIFY(!_engine->commands.endsWith("stop"));
    }

    void seekingWhileLoadingDoesNothing() {
        _engine->hanging << "open";
        auto opening = _player->open(detail("ab-big"), 0, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(_engine->commands.contains("open:play"), 20000);
        QVERIFY(_player->state().isLoading);
        auto seeking = _player->seekChapter(50000ms);
        awaitTask(std::move(seeking));
        QVERIFY(!_engine->commands.join(',').contains("seek:"));
        QCOMPARE(_player->state().absolutePositionMs, 10000);
        _engine->release();
        awaitTask(std::move(opening));
    }

    void engineErrorsMayHeal_data() {
        QTest::addColumn<bool>("buffering");
        QTest::addColumn<bool>("healed");
        QTest::addColumn<int>("waitMs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("healed by a report") << false << true << 2000 << false;
        QTest::newRow("not healed") << false << false << 1500 << true;
        QTest::newRow("buffering: not yet") << true << false << 9900 << false;
        QTest::newRow("buffering: after 10 s") << true << false << 10000 << true;
    }
    void engineErrorsMayHeal() {
        QFETCH(bool, buffering);
        QFETCH(bool, healed);
        QFETCH(int, waitMs);
        QFETCH(bool, fails);
        playing(0, 10000);
        if (buffering) Q_EMIT _engine->bufferingChanged(true);
        Q_EMIT _engine->errorReported("stream hiccup");
        if (healed) {
            _clock->advance(1000ms);
            report(10300);
        }
        _clock->advance(std::chrono::milliseconds(waitMs - (healed ? 1000 : 0)));
        if (fails) {
            QTRY_COMPARE_WITH_TIMEOUT(_player->state().error, std::optional<QString>("这一章无法播放。"), 20000);
            QVERIFY(!_player->state().isPlaying);
            QVERIFY(_engine->commands.endsWith("stop"));
            QCOMPARE(_player->state().bookId, QString("ab-big"));  // the book stays loaded
        } else {
            QCoreApplication::processEvents();
            QVERIFY(!_player->state().error);
            QVERIFY(_player->state().isPlaying);
        }
    }

    void aStreamThatNeverMovesFailsAndPlayOpensItAgain() {
        open("ab-big", 0, 10000);
        _clock->advance(10s);
        QTRY_COMPARE_WITH_TIMEOUT(_player->state().error,
                                  std::optional<QString>("章节音频未能开始播放，请检查网络或媒体文件"), 20000);
        QVERIFY(!_player->state().isPlaying);
        QCOMPARE(opens(), 1);
        // The engine holds no stream now: play opens the chapter again.
        auto playing = _player->play();
        awaitTask(std::move(playing));
        QCOMPARE(opens(), 2);
        QCOMPARE(_engine->starts.last(), std::optional<qint64>(10000));
        QVERIFY(!_player->state().error);
        QVERIFY(_player->state().isPlaying);
    }

    void theEngineStoppingByItselfEndsTheChapter() {
        playing(0, 10000);
        report(10800);  // past the start: the chapter has really played
        Q_EMIT _engine->playingChanged(false);
        _clock->advance(600ms);
        QCOMPARE(opens(), 1);
        _clock->advance(100ms);
        QTRY_COMPARE_WITH_TIMEOUT(opens(), 2, 20000);
        QCOMPARE(_player->state().chapterIndex, 1);
    }

    void theChapterEndsItsOutroEarly_data() {
        QTest::addColumn<qint64>("report");
        QTest::addColumn<bool>("advances");
        QTest::newRow("just before") << qint64(569900) << false;
        QTest::newRow("at the end less the outro") << qint64(569950) << true;
    }
    void theChapterEndsItsOutroEarly() {
        QFETCH(qint64, report);
        QFETCH(bool, advances);
        _books->rules.insert("ab-big", rulesJson("ab-big", 0, 30000));
        playing(0, 560000);
        QCOMPARE(_player->state().effectiveOutroSkipMs, 30000);
        this->report(report);
        if (advances) {
            QTRY_COMPARE_WITH_TIMEOUT(opens(), 2, 20000);
            QCOMPARE(_player->state().chapterIndex, 1);
            QCOMPARE(_engine->starts.last(), std::nullopt);  // the next chapter from its start
        } else {
            QCoreApplication::processEvents();
            QCOMPARE(opens(), 1);
        }
    }

    void theLastChapterPausesAtItsEnd() {
        playing(1, 599000);
        report(599960);
        QTRY_VERIFY_WITH_TIMEOUT(!_player->state().isPlaying, 20000);
        QVERIFY(_engine->commands.endsWith("pause"));
        QCOMPARE(opens(), 1);
        QCOMPARE(_player->state().bookId, QString("ab-big"));
        QCOMPARE(_player->state().chapterIndex, 1);
        // A completion event afterwards changes nothing.
        Q_EMIT _engine->completedChanged(true);
        QCOMPARE(opens(), 1);
    }

    void theStopAfterMarkPausesAtTheMarkedChapterOnly() {
        playing(0, 599000);
        _player->stopAfterCurrentChapter();
        report(599960);
        QTRY_VERIFY_WITH_TIMEOUT(!_player->state().isPlaying, 20000);
        QCOMPARE(opens(), 1);
        QCOMPARE(_player->stopAfterChapterIndex(), std::nullopt);  // used up

        // A mark on chapter 0 does not stop chapter 1 (changed by hand).
        playing(0, 10000);
        _player->stopAfterCurrentChapter();
        auto next = _player->next();
        awaitTask(std::move(next));
        QCOMPARE(_player->state().chapterIndex, 1);
        QCOMPARE(_player->stopAfterChapterIndex(), std::optional<int>(0));
    }

    void segmentsAreSkippedButNotAtTheChapterEnd() {
        const QJsonArray segments{
            QJsonObject{{"chapter_index", 0}, {"start_ms", 40000}, {"end_ms", 90000}, {"enabled", true}},
            QJsonObject{{"chapter_index", 0}, {"start_ms", 500000}, {"end_ms", 599900}, {"enabled", true}}};
        _books->rules.insert("ab-big", rulesJson("ab-big", 0, 0, segments));
        playing(0, 39000);
        report(40000);
        QTRY_VERIFY_WITH_TIMEOUT(_engine->commands.contains("seek:90000"), 20000);
        report(90200);
        QVERIFY(!_player->state().isSeeking);
        report(500500);  // in the segment that runs to the chapter's end
        QCoreApplication::processEvents();
        QCOMPARE(_engine->commands.filter("seek:").size(), 1);
    }

    void aPauseTheEngineIgnoresReopensTheStreamPaused() {
        playing(0, 10000);
        auto pausing = _player->pause();
        awaitTask(std::move(pausing));
        report(10400);
        report(11000);  // the engine plays on
        _clock->advance(1400ms);
        QTRY_COMPARE_WITH_TIMEOUT(opens(), 2, 20000);
        QCOMPARE(_engine->playFlags.last(), false);
        QCOMPARE(_engine->starts.last(), std::optional<qint64>(11000));
        QVERIFY(!_player->state().isPlaying);
    }

    void aSeekStopsShortOfTheEndAndReopensAStreamThatCannotSeek() {
        playing(0, 1000);
        auto seeking = _player->seekChapter(900000ms);
        awaitTask(std::move(seeking));
        QCOMPARE(opens(), 1);
        QVERIFY(_engine->commands.contains(QStringLiteral("seek:599750")));
        QCOMPARE(_player->state().absolutePositionMs, 599750);

        // A .strm chapter cannot seek: the stream starts again at the target.
        open("ab-strm", 0, 0);
        Q_EMIT _engine->playingChanged(true);
        report(0);
        report(200);
        const int before = opens();
        auto again = _player->seekChapter(30000ms);
        awaitTask(std::move(again));
        QCOMPARE(opens(), before + 1);
        QCOMPARE(lastQuery().queryItemValue("start_ms"), QString("30000"));
    }

    void strmChaptersStreamThroughTheServer_data() {
        QTest::addColumn<bool>("seekStream");
        QTest::addColumn<qint64>("at");
        QTest::newRow("from the start") << true << qint64(0);
        QTest::newRow("time-shifted") << true << qint64(30000);
        QTest::newRow("server cannot shift") << false << qint64(30000);
    }
    void strmChaptersStreamThroughTheServer() {
        QFETCH(bool, seekStream);
        QFETCH(qint64, at);
        _books->seekStream = seekStream;
        open("ab-strm", 0, at);
        const QUrlQuery query = lastQuery();
        QCOMPARE(query.queryItemValue("proxy"), QString("1"));
        QVERIFY(!query.queryItemValue("seek_nonce").isEmpty());
        const bool shifted = seekStream && at > 0;
        QCOMPARE(query.queryItemValue("start_ms"), shifted ? QString::number(at) : QString());
        QCOMPARE(query.queryItemValue("transcode"), shifted ? QString("aac") : QString());
        QCOMPARE(query.queryItemValue("bitrate"), shifted ? QString("128k") : QString());
        QCOMPARE(_engine->starts.last(), shifted || at == 0 ? std::nullopt : std::optional<qint64>(at));
        QCOMPARE(_player->state().isTranscoding, shifted);
        if (shifted) {
            QCOMPARE(_player->state().bitrateKbps, std::optional<double>(128.0));
            report(0);
            report(5000);
            QCOMPARE(_player->state().actualPositionMs, 35000);
        }
    }

    void listenedTimeFollowsNaturalPlayback() {
        playing(0, 0);
        for (qint64 at = 250; at <= 9000; at += 250) {
            _clock->advance(250ms);
            report(at);
        }
        QCOMPARE(_player->pendingListenedMs(), 9000);
        _clock->advance(250ms);
        report(29250);  // a jump: not listening
        QCOMPARE(_player->pendingListenedMs(), 9000);
        _clock->advance(250ms);
        report(29500);  // measuring starts again: nothing counted yet
        QCOMPARE(_player->pendingListenedMs(), 9000);
        auto pausing = _player->pause();
        awaitTask(std::move(pausing));
        QCOMPARE(_player->pendingListenedMs(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(_server->requestCount("/api/v1/audiobook/listening/events"), 1, 20000);
        const QJsonObject event =
            _server->requestsTo("/api/v1/audiobook/listening/events").first().jsonObject()["events"][0].toObject();
        QCOMPARE(event["listened_ms"].toInteger(), 9000);
        QCOMPARE(event["track_id"].toString(), QString("ab-big-t1"));
    }

    // What was heard is counted for the chapter it was heard in, however
    // the chapter changes.
    void listenedTimeBelongsToTheChapterItWasHeardIn_data() {
        QTest::addColumn<bool>("byNext");
        QTest::newRow("next chapter") << true;
        QTest::newRow("another chapter opened") << false;
    }
    void listenedTimeBelongsToTheChapterItWasHeardIn() {
        QFETCH(bool, byNext);
        playing(0, 0);
        for (qint64 at = 250; at <= 9000; at += 250) {
            _clock->advance(250ms);
            report(at);
        }
        QCOMPARE(_player->pendingListenedMs(), 9000);
        if (byNext) {
            auto moving = _player->next();
            awaitTask(std::move(moving));
        } else {
            open("ab-big", 1, 0);
        }
        QCOMPARE(_player->state().chapterIndex, 1);
        QCOMPARE(_player->pendingListenedMs(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(_server->requestCount("/api/v1/audiobook/listening/events"), 1, 20000);
        const QJsonObject event =
            _server->requestsTo("/api/v1/audiobook/listening/events").first().jsonObject()["events"][0].toObject();
        QCOMPARE(event["track_id"].toString(), QString("ab-big-t1"));
        QCOMPARE(event["chapter_index"].toInt(), 0);
        QCOMPARE(event["listened_ms"].toInteger(), 9000);
    }

    // A rules save or a remote progress answer that arrives after another
    // book was opened changes nothing of the book now loaded.
    void answersForABookNoLongerLoadedAreDropped_data() {
        QTest::addColumn<bool>("rules");
        QTest::newRow("rules update") << true;
        QTest::newRow("remote progress") << false;
    }
    void answersForABookNoLongerLoadedAreDropped() {
        QFETCH(bool, rules);
        _books->addBook("ab-two", "另一本", 2, 300000);
        playing(0, 10000);
        auto pausing = _player->pause();
        awaitTask(std::move(pausing));
        std::optional<test::HttpResponder> held;
        const QByteArray method = rules ? "PUT" : "GET";
        const QString path =
            rules ? QStringLiteral("/api/v1/me/books/:id/playback-rules") : QStringLiteral("/api/v1/me/books/:id/progress");
        _server->routeDeferred(method, path, [&held](const test::RecordedRequest &, test::HttpResponder responder) {
            held = std::move(responder);
        });
        auto pending = rules ? _player->updatePlaybackRules(30000, false, 20000, false, {}) : _player->refreshRemoteProgress();
        QTRY_VERIFY_WITH_TIMEOUT(held.has_value(), 20000);
        open("ab-two", 0, 5000, false);
        const int opened = opens();
        const AudiobookPlaybackState before = _player->state();
        if (rules) {
            held->reply(test::HttpResponse::json(rulesJson("ab-big", 30000, 20000)));
        } else {
            held->reply(test::HttpResponse::json(QJsonObject{{"current_track_id", "ab-big-t2"},
                                                             {"position_ms", 42000},
                                                             {"duration_ms", 600000},
                                                             {"updated_at", "2099-01-01T00:00:00Z"}}));
        }
        awaitTask(std::move(pending));
        QCOMPARE(opens(), opened);
        QCOMPARE(_player->state().bookId, QString("ab-two"));
        QCOMPARE(_player->state().absolutePositionMs, before.absolutePositionMs);
        QCOMPARE(_player->state().playbackRules, before.playbackRules);
        QCOMPARE(_player->state().effectiveIntroSkipMs, before.effectiveIntroSkipMs);
        QCOMPARE(_player->state().effectiveOutroSkipMs, before.effectiveOutroSkipMs);
        QVERIFY(!_player->state().error);
    }

    void shortListeningStaysPending() {
        playing(0, 0);
        for (qint64 at = 400; at <= 1000; at += 200) {
            _clock->advance(200ms);
            report(at);
        }
        auto pausing = _player->pause();
        awaitTask(std::move(pausing));
        QCOMPARE(_player->pendingListenedMs(), 800);
        QCOMPARE(_server->requestCount("/api/v1/audiobook/listening/events"), 0);
    }

    void progressIsSavedOncePerFiveSeconds() {
        playing(0, 0);  // the first report saves (bucket 0)
        for (qint64 at = 1000; at <= 12000; at += 1000) {
            _clock->advance(1000ms);
            report(at);
        }
        QTRY_COMPARE_WITH_TIMEOUT(progressSaves(), 3, 20000);  // buckets 0, 1 and 2
        auto seeking = _player->seekChapter(3000ms);
        awaitTask(std::move(seeking));
        QTRY_COMPARE_WITH_TIMEOUT(progressSaves(), 4, 20000);  // after the seek
        report(3100);
        QTRY_COMPARE_WITH_TIMEOUT(progressSaves(), 5, 20000);  // bucket 0 again
    }

    void onlyTheLatestOfTwoOpensReachesTheEngine() {
        const AudiobookDetail book = detail("ab-big");
        auto first = _player->open(book, 0, 1000);
        auto second = _player->open(book, 1, 2000);
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(opens(), 1);
        QCOMPARE(_engine->opened.last().path(), QString("/api/v1/tracks/ab-big-t2/stream"));
        QCOMPARE(_player->state().chapterIndex, 1);
        // The stream plays under the chapter's title, never its address.
        QCOMPARE(_engine->mediaTitles, QStringList({QStringLiteral("第2章")}));
    }

    void openClampsTheChapterAndThePosition_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<int>("openedChapter");
        QTest::addColumn<qint64>("start");
        QTest::newRow("beyond the chapters") << 7 << qint64(1000) << 1 << qint64(1000);
        QTest::newRow("before the chapters") << -1 << qint64(1000) << 0 << qint64(1000);
        QTest::newRow("beyond the chapter's end") << 0 << qint64(900000) << 0 << qint64(599750);
        QTest::newRow("before the chapter's start") << 0 << qint64(-50) << 0 << qint64(0);
    }
    void openClampsTheChapterAndThePosition() {
        QFETCH(int, chapter);
        QFETCH(qint64, at);
        QFETCH(int, openedChapter);
        QFETCH(qint64, start);
        open("ab-big", chapter, at);
        QCOMPARE(_player->state().chapterIndex, openedChapter);
        QCOMPARE(_player->state().absolutePositionMs, start);
        QCOMPARE(_engine->starts.last(), start > 0 ? std::optional<qint64>(start) : std::nullopt);
    }

    void theRateIsClampedAndReachesTheEngine_data() {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("rate");
        QTest::newRow("too slow") << 0.25 << 0.5;
        QTest::newRow("too fast") << 4.0 << 3.0;
        QTest::newRow("in range") << 1.25 << 1.25;
    }
    void theRateIsClampedAndReachesTheEngine() {
        QFETCH(double, asked);
        QFETCH(double, rate);
        auto early = _player->setRate(asked);  // no engine yet: kept for the open
        awaitTask(std::move(early));
        QCOMPARE(_player->state().rate, rate);
        QVERIFY(_rates.isEmpty());
        playing(0, 1000);
        QCOMPARE(_rates, QList<double>{rate});
        auto setting = _player->setRate(asked);
        awaitTask(std::move(setting));
        QCOMPARE(_rates.last(), rate);
    }

    void theVolumeIsClampedAndApplied_data() {
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("volume");
        QTest::newRow("above") << 150.0 << 100.0;
        QTest::newRow("below") << -5.0 << 0.0;
        QTest::newRow("inside") << 42.0 << 42.0;
    }
    void theVolumeIsClampedAndApplied() {
        QFETCH(double, asked);
        QFETCH(double, volume);
        playing(0, 1000);
        auto setting = _player->setVolume(asked);
        awaitTask(std::move(setting));
        QCOMPARE(_player->state().volume, volume);
        QTRY_VERIFY_WITH_TIMEOUT(_engine->commands.contains(QStringLiteral("volume:%1").arg(volume)), 20000);
    }

    void savedRulesThatDifferFromTheRequestAreNotUsed() {
        _books->rules.insert("ab-big", rulesJson("ab-big", 3000, 0));
        playing(1, 1000);
        const auto before = _player->state().playbackRules;
        QCOMPARE(before->introSkipMs, 3000);
        _server->route("PUT", "/api/v1/me/books/:id/playback-rules", [](const test::RecordedRequest &) {
            return test::HttpResponse::json(rulesJson("ab-big", 0, 0));
        });
        const int logged = int(DiagLog::exportText().count("playback_rules_save_failed"));
        auto saving = _player->updatePlaybackRules(30000, false, 0, false, {});
        awaitTask(std::move(saving));
        QCOMPARE(_player->state().error, std::optional<QString>("保存片头片尾设置失败，请检查服务端版本后重试"));
        QCOMPARE(_player->state().playbackRules, before);
        QCOMPARE(int(DiagLog::exportText().count("playback_rules_save_failed")), logged + 1);
        QVERIFY(DiagLog::exportText().contains("sent 30000/0, got 0/0"));
        QVERIFY(!_store->contains(AudiobookPlayer::defaultSkipRulesKey));
    }

    void rulesSavedAsTheDefaultAreStoredAndApplied_data() {
        QTest::addColumn<qint64>("intro");
        QTest::addColumn<qint64>("outro");
        QTest::addColumn<QString>("stored");
        QTest::newRow("whole seconds")
            << qint64(30000) << qint64(15000)
            << R"({"introSeconds":30,"outroSeconds":15,"keepFirstIntro":true,"intro_skip_ms":30000,"outro_skip_ms":15000,"keep_first_intro":true})";
        QTest::newRow("seconds truncated")
            << qint64(1500) << qint64(0)
            << R"({"introSeconds":1,"outroSeconds":0,"keepFirstIntro":true,"intro_skip_ms":1500,"outro_skip_ms":0,"keep_first_intro":true})";
    }
    void rulesSavedAsTheDefaultAreStoredAndApplied() {
        QFETCH(qint64, intro);
        QFETCH(qint64, outro);
        QFETCH(QString, stored);
        playing(0, 1000);
        auto saving = _player->updatePlaybackRules(intro, true, outro, true, {});
        awaitTask(std::move(saving));
        QVERIFY(!_player->state().error);
        QCOMPARE(_store->getString(AudiobookPlayer::defaultSkipRulesKey), std::optional<QString>(stored));
        QCOMPARE(_player->state().playbackRules->introSkipMs, intro);
        QCOMPARE(_player->state().effectiveIntroSkipMs, 0);  // chapter 0 keeps its intro
        QCOMPARE(_player->state().effectiveOutroSkipMs, outro);
        QCOMPARE(opens(), 1);  // nothing re-opened

        // A book without rules of its own starts after the default intro.
        _books->addBook("ab-plain", "无规则", 2, 600000);
        _engine = std::make_shared<RecordingBackend>();
        _player->dispose();
        makePlayer();
        open("ab-plain", 1, std::nullopt);
        QCOMPARE(_player->state().effectiveIntroSkipMs, intro);
        QCOMPARE(_player->state().absolutePositionMs, intro);
    }

    void onTheLastChapterTheOutroIsNotSkipped() {
        playing(1, 1000);
        auto saving = _player->updatePlaybackRules(0, false, 15000, false, {});
        awaitTask(std::move(saving));
        QCOMPARE(_player->state().playbackRules->outroSkipMs, 15000);
        QCOMPARE(_player->state().effectiveOutroSkipMs, 0);
    }

    // The skipped-intro notice: "play intro" goes back to the chapter's
    // start and the notice goes; closing it only takes the notice away.
    void theSkippedIntroNotice_data() {
        QTest::addColumn<bool>("replay");
        QTest::newRow("play the intro") << true;
        QTest::newRow("dismiss") << false;
    }
    void theSkippedIntroNotice() {
        QFETCH(bool, replay);
        _books->rules.insert("ab-big", rulesJson("ab-big", 12400, 0));
        open("ab-big", 1, std::nullopt);
        Q_EMIT _engine->playingChanged(true);
        report(12400);
        report(12600);
        QCOMPARE(_player->state().skippedIntroSeconds, std::optional<int>(12));
        QVERIFY(_player->state().absolutePositionMs >= 12400);
        _engine->commands.clear();
        if (replay) {
            auto replaying = _player->replaySkippedIntro();
            awaitTask(std::move(replaying));
            QVERIFY(!_player->state().skippedIntroSeconds);
            QCOMPARE(_player->state().absolutePositionMs, 0);
            QVERIFY2(_engine->commands.contains("seek:0"), qPrintable(_engine->commands.join(',')));
        } else {
            _player->dismissSkippedNotice();
            QVERIFY(!_player->state().skippedIntroSeconds);
            QVERIFY(_player->state().absolutePositionMs >= 12400);
            QVERIFY(_engine->commands.isEmpty());
        }
    }

    void remoteProgressIsAdoptedOnlyWhileIdle_data() {
        QTest::addColumn<bool>("keepPlaying");
        QTest::addColumn<QString>("track");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<QString>("updatedAt");
        QTest::addColumn<int>("chapter");  // -1: nothing changes
        QTest::newRow("another chapter while paused") << false << "ab-big-t2" << qint64(42000) << "2099-01-01T00:00:00Z" << 1;
        QTest::newRow("further in the same chapter") << false << "ab-big-t1" << qint64(90000) << "2099-01-01T00:00:00Z" << 0;
        QTest::newRow("while playing") << true << "ab-big-t2" << qint64(42000) << "2099-01-01T00:00:00Z" << -1;
        QTest::newRow("within a second") << false << "ab-big-t1" << qint64(11000) << "2099-01-01T00:00:00Z" << -1;
        QTest::newRow("older than the last save") << false << "ab-big-t2" << qint64(42000) << "2020-01-01T00:00:00Z" << -1;
        QTest::newRow("a track of no chapter") << false << "elsewhere" << qint64(42000) << "2099-01-01T00:00:00Z" << -1;
    }
    void remoteProgressIsAdoptedOnlyWhileIdle() {
        QFETCH(bool, keepPlaying);
        QFETCH(QString, track);
        QFETCH(qint64, position);
        QFETCH(QString, updatedAt);
        QFETCH(int, chapter);
        playing(0, 10000);
        if (!keepPlaying) {
            auto pausing = _player->pause();
            awaitTask(std::move(pausing));
        }
        _books->progress.insert("ab-big", QJsonObject{{"current_track_id", track},
                                                      {"position_ms", position},
                                                      {"duration_ms", 600000},
                                                      {"updated_at", updatedAt}});
        auto refreshing = _player->refreshRemoteProgress();
        awaitTask(std::move(refreshing));
        if (chapter < 0) {
            QCOMPARE(opens(), 1);
            QCOMPARE(_player->state().chapterIndex, 0);
            return;
        }
        // Taken over without opening a stream: the paused one goes, the
        // next play opens the new place.
        QCOMPARE(opens(), 1);
        QCOMPARE(_player->state().chapterIndex, chapter);
        QCOMPARE(_player->state().absolutePositionMs, position);
        QVERIFY(!_player->state().isPlaying);
        auto resuming = _player->play();
        awaitTask(std::move(resuming));
        QCOMPARE(opens(), 2);
        QCOMPARE(_engine->playFlags.last(), true);
        QCOMPARE(_player->state().chapterIndex, chapter);
    }

    // Older progress from another device is ignored only after this player
    // really sent progress of its own: a save attempted without a session
    // sends nothing and so hides nothing.
    void onlyProgressReallySentHidesOlderRemoteProgress_data() {
        QTest::addColumn<bool>("signedOutAtPause");
        QTest::addColumn<int>("chapter");
        QTest::newRow("nothing sent") << true << 1;
        QTest::newRow("progress sent") << false << 0;
    }
    void onlyProgressReallySentHidesOlderRemoteProgress() {
        QFETCH(bool, signedOutAtPause);
        QFETCH(int, chapter);
        open("ab-big", 0, 10000, false);
        QCOMPARE(progressSaves(), 0);
        _signedOut = signedOutAtPause;
        report(10000);
        QVERIFY(!_player->state().isLoading && !_player->state().isSeeking);
        awaitTask(_player->pause());
        _signedOut = false;
        QTRY_COMPARE(progressSaves() > 0, !signedOutAtPause);
        _books->progress.insert("ab-big", QJsonObject{{"current_track_id", "ab-big-t2"},
                                                      {"position_ms", 42000},
                                                      {"duration_ms", 600000},
                                                      {"updated_at", "2020-01-01T00:00:00Z"}});
        awaitTask(_player->refreshRemoteProgress());
        QCOMPARE(_player->state().chapterIndex, chapter);
        QVERIFY(!_player->state().isPlaying);
    }

    void targetsOfContinueEntriesAndBookmarks_data() {
        QTest::addColumn<bool>("bookmark");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("track");
        QTest::addColumn<int>("chapter");
        QTest::newRow("continue: by its index") << false << 1 << "ab-big-t1" << 1;
        QTest::newRow("continue: no index, by track") << false << -1 << "ab-big-t2" << 1;
        QTest::newRow("continue: no index, unknown track") << false << -1 << "elsewhere" << 0;
        QTest::newRow("bookmark: index beyond the book, by track") << true << 9 << "ab-big-t2" << 1;
        QTest::newRow("bookmark: found nowhere") << true << 9 << "elsewhere" << 0;
        QTest::newRow("bookmark: by its index") << true << 0 << "ab-big-t2" << 0;
    }
    void targetsOfContinueEntriesAndBookmarks() {
        QFETCH(bool, bookmark);
        QFETCH(int, index);
        QFETCH(QString, track);
        QFETCH(int, chapter);
        AudiobookOpenTarget target;
        if (bookmark) {
            AudiobookUserBookmark mark;
            mark.book.id = "ab-big";
            mark.chapterIndex = index;
            mark.bookmark.trackId = track;
            mark.bookmark.positionMs = 4321;
            auto resolving = _player->resolveBookmarkTarget(mark);
            target = awaitTask(std::move(resolving));
        } else {
            AudiobookContinueItem item;
            item.book.id = "ab-big";
            item.currentChapterIndex = index;
            item.progress.currentTrackId = track;
            item.progress.positionMs = 4321;
            auto resolving = _player->resolveResumeTarget(item);
            target = awaitTask(std::move(resolving));
        }
        QCOMPARE(target.detail.book.id, QString("ab-big"));
        QCOMPARE(target.chapterIndex, chapter);
        QCOMPARE(target.absolutePositionMs, std::optional<qint64>(4321));
    }

    void aChapterAsATrackNamesTheBook() {
        test::FakeAudiobook &anonymous = _books->addBook("ab-anon", "无名", 1, 61500);
        anonymous.book["author"] = "";
        anonymous.book["narrator"] = "";
        open("ab-anon", 0, 0);
        const std::optional<Track> track = _player->currentTrack();
        QVERIFY(track);
        QCOMPARE(track->id, QString("ab-anon-t1"));
        QCOMPARE(track->artist, std::optional<QString>("有声书"));
        QCOMPARE(track->album, std::optional<QString>("无名"));
        QCOMPARE(track->durationSeconds, std::optional<int>(61));
    }

    void disposalSavesProgressAndWhatWasHeard() {
        playing(0, 0);
        for (qint64 at = 250; at <= 3000; at += 250) {
            _clock->advance(250ms);
            report(at);
        }
        QTRY_COMPARE_WITH_TIMEOUT(progressSaves(), 1, 20000);  // the first report's bucket
        const int saves = progressSaves();
        _player->dispose();
        QTRY_COMPARE_WITH_TIMEOUT(progressSaves(), saves + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(_server->requestCount("/api/v1/audiobook/listening/events"), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(_engine->commands.endsWith("dispose"), 20000);
        const QJsonObject saved = _books->progress.value("ab-big");
        QCOMPARE(qint64(saved.value("position_ms").toDouble()), 3000);
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookPlayerRulesTest)
#include "tst_audiobook_player_rules.moc"
