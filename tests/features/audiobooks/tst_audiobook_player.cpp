// The audiobook player against the fake server with real libmpv (ao=null):
// a chapter opens after its intro skip on a stream URL with a nonce; the
// engine is made on first use only; a pause saves progress, and a new
// player restores it without opening a stream until play; listened time
// becomes one event sent to the server; the chapter ends early by its
// outro and the next one opens; listening heard under one account is never
// sent with another account's sign-in. While a remote output takes tracks the
// engine plays at volume 0, the output gets each new chapter once, the
// pause and play words, the seeks it understands and a stop at the end.

#include "features/audiobooks/application/audiobook_player.h"

#include "core/network/http_client.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/data/audiobook_api.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "support/await_task.h"
#include "support/fake_audiobook_routes.h"
#include "support/fake_moravine_server.h"
#include "support/fake_stream_routes.h"
#include "support/test_env.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using moravine::test::FakeMoravineServer;

namespace {

// Used both as the chapter length the book announces and as the length of the tone the server
// streams. The two must agree, and positions in the tests must stay below it: with an outro of
// 4000 the chapter ends at 16000.
constexpr int kTrackMs = 20000;

// The skip rules as the server would answer them, in milliseconds. The other fields are fixed so
// that only the intro and the outro differ between tests.
QJsonObject rulesJson(const QString &bookId, qint64 intro, qint64 outro) {
    return QJsonObject{{"user_id", "u1"},         {"book_id", bookId},          {"intro_skip_ms", intro},
                       {"outro_skip_ms", outro},  {"keep_first_intro", false}, {"segments", QJsonArray{}},
                       {"updated_at", "2026-01-01T00:00:00Z"}};
}

// The engine, remembering every volume it is given.
class VolumeRecordingBackend : public MpvAudioPlayerBackend {
public:
    // The null output needs no sound device but still plays in real time, so positions advance as
    // they would for a listener and the tests have to wait for them.
    explicit VolumeRecordingBackend(QList<double> *volumes)
        : MpvAudioPlayerBackend(Options{{{"ao", "null"}}}), _volumes(volumes) {}
    // Not a coroutine itself: the volume is noted during the call, before any waiting. A test can
    // therefore check the list straight after a call that it does not await.
    QCoro::Task<void> setVolume(double volume) override {
        *_volumes << volume;
        return MpvAudioPlayerBackend::setVolume(volume);
    }

private:
    // Borrowed from the test object, which outlives the engine because cleanup waits for the
    // players to be released.
    QList<double> *_volumes;
};

// The three remote outputs: which one takes tracks, and what each is told.
struct RecordedOutputs {
    // Read each time the player asks, so a test can switch outputs or turn them off while a player
    // is running.
    QString active;  // "xiaoai", "local", "airplay" or empty
    QStringList calls;  // "<output> push <track id>", "<output> <word>", "<output> seek <value>"

    // The callbacks keep a pointer to this object, so it must stay at the same address for as long
    // as a player made with them lives.
    void wire(AudiobookPlayerDependencies &d) {
        // Captures nothing, so the coroutine it starts depends on no lambda object that may be
        // gone by then. The task it returns is already finished.
        auto done = []() -> QCoro::Task<void> { co_return; };
        for (const QString &output : {QStringLiteral("xiaoai"), QStringLiteral("local"), QStringLiteral("airplay")}) {
            // The name is captured by value, since the loop's reference ends with the loop while
            // the callback lives on in the player.
            auto isActive = [this, output]() { return active == output; };
            auto push = [this, output, done](Track track) {
                // Written down at the call, before the finished task is returned, so the list
                // holds the order in which the player made its calls.
                calls << output + " push " + track.id;
                return done();
            };
            auto control = [this, output, done](QString word) {
                calls << output + " " + word;
                return done();
            };
            // The three outputs have the same kinds of callback under different names, so each
            // name gets the lambdas built for its own output.
            if (output == "xiaoai") {
                d.isXiaoAiAutoPushActive = isActive;
                d.autoPushXiaoAiTrack = push;
                d.controlXiaoAi = control;
            } else if (output == "local") {
                d.isLocalOutputAutoPushActive = isActive;
                d.autoPushLocalOutputTrack = push;
                d.controlLocalOutput = control;
            } else {
                d.isAirPlayAutoPushActive = isActive;
                d.autoPushAirPlayTrack = push;
                d.controlAirPlay = control;
            }
        }
        // This output counts in seconds and AirPlay below in milliseconds: a seek to 8000 ms
        // arrives as "local seek 8" or "airplay seek 8000". There is no seek callback for XiaoAI.
        d.seekLocalOutput = [this, done](double seconds) {
            calls << "local seek " + QString::number(seconds);
            return done();
        };
        d.seekAirPlay = [this, done](qint64 ms) {
            calls << "airplay seek " + QString::number(ms);
            return done();
        };
    }
};

}  // namespace

// Each test talks to a fresh fake server through the real HTTP client and plays real tones. Calls
// on the player are awaited, but the engine moves on in its own time, so positions, loading and
// requests are polled with a timeout. init must have the server listening before makePlayer reads
// its address.
class AudiobookPlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<FakeMoravineServer> _server;
    std::shared_ptr<test::FakeAudiobookBackend> _books;
    // Keeps every stream request it served, which is how the tests see the track and the nonce
    // that the engine really asked for.
    std::shared_ptr<test::FakeStreamBackend> _streams;
    std::shared_ptr<AudiobookApi> _api;
    // Shared by the players of a test and by the outboxes the test opens itself, so a test can
    // look at what a player has stored.
    std::shared_ptr<PreferenceStore> _store;
    // The account that listening is booked to; empty means signed out. Players ask for it again
    // through a callback, so assigning it here acts as signing in or out during playback.
    std::optional<AudiobookOutboxOwner> _owner;
    int _musicPauses = 0;
    int _backendsMade = 0;
    // Holds a reference to each player so that cleanup can dispose them and then see when nobody
    // else holds them.
    QList<std::shared_ptr<AudiobookPlayer>> _players;

    // One list for all engines of a test; its last entry is the volume most recently given to any
    // of them.
    QList<double> _volumes;
    RecordedOutputs _outputs;

    std::shared_ptr<AudiobookPlayer> makePlayer() {
        AudiobookPlayerDependencies d;
        d.api = [this]() { return _api; };
        // Counted when the player asks for an engine, not when it is created itself. Tests use the
        // count to show that one engine serves several chapters.
        d.createBackend = [this]() -> std::shared_ptr<AudioPlayerBackend> {
            ++_backendsMade;
            return std::make_shared<VolumeRecordingBackend>(&_volumes);
        };
        _outputs.wire(d);
        d.setPlaybackRate = [](std::shared_ptr<AudioPlayerBackend> backend, double rate) -> QCoro::Task<void> {
            // The cast holds because createBackend above makes nothing but subclasses of
            // MpvAudioPlayerBackend. Another engine type there would need a change here too.
            return static_cast<MpvAudioPlayerBackend *>(backend.get())->setPlaybackRate(rate);
        };
        // Copied into the callback, so the address stays readable without touching the server
        // object. It is taken now, which requires a server that is already listening.
        const QString base = _server->baseUrl().toString();
        d.readServerBaseUrl = [base]() { return base + "/"; };
        d.pauseMusicPlayer = [this]() -> QCoro::Task<void> {
            // Counts each request to pause the music. The task is finished at once, so the player
            // is never held up by it.
            ++_musicPauses;
            return []() -> QCoro::Task<void> { co_return; }();
        };
        d.preferences = _store;
        d.outboxOwner = [this]() { return _owner; };
        auto player = AudiobookPlayer::create(std::move(d));
        _players << player;
        return player;
    }

    // Fetched over HTTP rather than built by hand, so the player gets the details in the form the
    // API parses them.
    AudiobookDetail detail(const QString &id) {
        auto fetch = _api->book(id);
        return awaitTask(std::move(fetch));
    }

    // A copy of the list as it is now. Waiting for a new request means calling this again, as the
    // polling checks do.
    QList<test::FakeStreamBackend::StreamRequest> streamRequests() const { return _streams->requests; }

    // One entry per POST, holding the first event of its body, so the size counts the requests
    // sent. Each call reads the server's log anew, which lets it be polled.
    QList<QJsonObject> postedEvents() const {
        QList<QJsonObject> events;
        for (const auto &request : _server->requestsTo("POST", "/api/v1/audiobook/listening/events"))
            events << request.jsonObject().value("events").toArray().first().toObject();
        return events;
    }

private slots:
    void init() {
        _server = std::make_unique<FakeMoravineServer>();
        QVERIFY(_server->listen());
        _books = test::registerAudiobookRoutes(*_server);
        // Three chapters, whose tracks the tests meet as ab-test-t1 to ab-test-t3. Chapter index 1
        // is therefore track t2.
        _books->addBook("ab-test", "测试之书", 3, kTrackMs);
        // The default for every test. One that needs other rules inserts them under the same key,
        // which replaces these, before it opens the book.
        _books->rules.insert("ab-test", rulesJson("ab-test", 3000, 0));
        _streams = std::make_shared<test::FakeStreamBackend>();
        _streams->toneDurationMs = kTrackMs;
        _streams->sampleRate = 8000;
        test::registerStreamRoutes(*_server, nullptr, _streams);
        HttpClientOptions options;
        options.baseUrl = _server->baseUrl().toString();
        _api = std::make_shared<HttpAudiobookApi>(std::make_shared<HttpClient>(options));
        // The file is named after the test function, so functions share no stored state. The rows
        // of one data-driven function do use the same file.
        _store = std::make_shared<PreferenceStore>(_dir.filePath("prefs-%1.json").arg(QTest::currentTestFunction()));
        _owner = AudiobookOutboxOwner{"scope-1", "u-alice"};
        _musicPauses = 0;
        _backendsMade = 0;
        _volumes.clear();
        // Assigned in place, which keeps the address the callbacks point to, and leaves no output
        // active.
        _outputs = RecordedOutputs();
    }

    // The order matters: disposing a player can still save progress through the API, so the server
    // and the store are let go only after the players have finished.
    void cleanup() {
        for (const auto &player : std::as_const(_players)) player->dispose();
        // Let the releases end (progress saves, engine disposal).
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(_players.cbegin(), _players.cend(),
                                             [](const auto &p) { return p.use_count() == 1; }),
                                 20000);
        _players.clear();
        _api.reset();
        _server.reset();
        _store.reset();
    }

    void opensAChapterAfterItsIntroOnANewStreamUrl() {
        auto player = makePlayer();
        QVERIFY(!player->hasBackend());  // nothing made before the first use
        const AudiobookDetail book = detail("ab-test");

        auto opening = player->open(book, 1);
        awaitTask(std::move(opening));
        QCOMPARE(_backendsMade, 1);
        QCOMPARE(_musicPauses, 1);
        QCOMPARE(player->state().chapterIndex, 1);
        QCOMPARE(player->state().effectiveIntroSkipMs, 3000);
        // 3 is the 3000 ms intro in seconds, set only because this opening gave no position of its
        // own.
        QCOMPARE(player->state().skippedIntroSeconds, std::optional<int>(3));
        // Going beyond 3200 proves that the engine is really playing on from the skip and does not
        // just report its target. The upper limit of 15000 leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading && player->state().actualPositionMs > 3200, 20000);
        QVERIFY(player->state().actualPositionMs < 15000);
        QVERIFY(player->state().isPlaying);
        QVERIFY(!player->state().isSeeking);
        QVERIFY(!player->state().error);

        const auto requests = streamRequests();
        QVERIFY(!requests.isEmpty());
        QCOMPARE(requests.last().trackId, QString("ab-test-t2"));
        QCOMPARE(requests.last().seekNonce, QString("1"));
        // Neither a start offset nor a transcode is asked for, so the jump to 3000 ms is not made
        // by the stream URL.
        QVERIFY(requests.last().startMs.isEmpty());
        QVERIFY(requests.last().transcode.isEmpty());

        // Opening again asks for another URL (a larger nonce).
        auto again = player->open(book, 0, 5000);
        awaitTask(std::move(again));
        QTRY_COMPARE_WITH_TIMEOUT(streamRequests().last().trackId, QString("ab-test-t1"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isSeeking && player->state().actualPositionMs >= 5000, 20000);
        QCOMPARE(streamRequests().last().seekNonce, QString("2"));
        QVERIFY(!player->state().skippedIntroSeconds);  // a given position skips no intro
        // The second chapter plays in the engine made for the first; only the stream is new.
        QCOMPARE(_backendsMade, 1);
    }

    void aRemoteOutputTakesTheChapterAndItsControls_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("seekCall");  // empty: the output is not told of seeks
        QTest::newRow("XiaoAI") << "xiaoai" << QString();
        QTest::newRow("sound output") << "local" << "local seek 8";
        // All rows seek to 8000 ms; the expected text differs only by the unit each output takes.
        QTest::newRow("AirPlay") << "airplay" << "airplay seek 8000";
    }

    void aRemoteOutputTakesTheChapterAndItsControls() {
        QFETCH(QString, output);
        QFETCH(QString, seekCall);
        // Set before the chapter opens, because the output that is active then is the one that
        // receives the push.
        _outputs.active = output;
        auto player = makePlayer();
        // No engine exists yet, so the player has to remember the 70 itself and apply it, or
        // silence, once the engine is made.
        awaitTask(player->setVolume(70));
        const AudiobookDetail book = detail("ab-test");

        // The chapter goes to the output; the local engine plays silently.
        awaitTask(player->open(book, 1));
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading && player->state().isPlaying, 20000);
        QVERIFY(!_volumes.isEmpty());
        QCOMPARE(_volumes.last(), 0.0);
        // The two volumes part here: the listener still sees 70 while the engine is held at 0, so
        // the chapter is not heard twice.
        QCOMPARE(player->state().volume, 70.0);
        QCOMPARE(_outputs.calls, QStringList({output + " push ab-test-t2"}));

        // Pause and play of the same chapter are sent as words, not as a new push.
        awaitTask(player->pause());
        awaitTask(player->play());
        // The whole list is compared, so a second push on play, or a word sent twice, would fail
        // here.
        QCOMPARE(_outputs.calls, QStringList({output + " push ab-test-t2", output + " pause", output + " play"}));
        QCOMPARE(_volumes.last(), 0.0);

        // Play may put the player back into loading; the seek waits until that is over so that it
        // acts on a running chapter.
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading, 20000);
        awaitTask(player->seekChapter(8000ms));
        QStringList expected({output + " push ab-test-t2", output + " pause", output + " play"});
        if (!seekCall.isEmpty()) expected << seekCall;
        QCOMPARE(_outputs.calls, expected);

        // Another chapter is pushed once.
        awaitTask(player->next());
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading && player->state().chapterIndex == 2, 20000);
        expected << output + " push ab-test-t3";
        // Polled, because the push may follow the change of chapter in the state. Comparing the
        // full list shows that t3 was pushed once.
        QTRY_COMPARE_WITH_TIMEOUT(_outputs.calls, expected, 20000);

        // Releasing the player stops the output.
        player->dispose();
        expected << output + " stop";
        QCOMPARE(_outputs.calls, expected);
    }

    void theLocalVolumeReturnsWhenNoOutputIsActive() {
        _outputs.active = "local";
        auto player = makePlayer();
        awaitTask(player->setVolume(70));
        awaitTask(player->open(detail("ab-test"), 0));
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading, 20000);
        QCOMPARE(_volumes.last(), 0.0);
        _outputs.active.clear();
        // Nothing tells the player that the output has gone. Only this call makes it look again
        // and give the engine the listener's 70 in place of 0.
        player->syncVolume();
        QCOMPARE(_volumes.last(), 70.0);
        awaitTask(player->pause());
        QCOMPARE(_outputs.calls, QStringList({"local push ab-test-t1"}));  // an inactive output is not told
    }

    void pauseSavesProgressAndANewPlayerRestoresIt() {
        _books->progress.clear();  // only this book has progress
        auto player = makePlayer();
        // Index 2 at 6000 ms. The wait for 7000 lets about a second play, so the saved position
        // cannot be just the one the chapter was opened with.
        auto opening = player->open(detail("ab-test"), 2, 6000);
        awaitTask(std::move(opening));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 7000, 20000);
        auto pausing = player->pause();
        awaitTask(std::move(pausing));
        QVERIFY(!player->state().isPlaying);
        const QJsonObject saved = _books->progress.value("ab-test");
        QCOMPARE(saved.value("current_track_id").toString(), QString("ab-test-t3"));
        // The engine may report one last step after the pause took: the save
        // is the position of the pause, within that step.
        const qint64 pausedAt = qint64(saved.value("position_ms").toDouble());
        QVERIFY2(qAbs(player->state().absolutePositionMs - pausedAt) <= 500,
                 qPrintable(QStringLiteral("%1 vs %2").arg(player->state().absolutePositionMs).arg(pausedAt)));

        // A second player beside the paused first one. It has no state of its own, so book,
        // chapter and position must come from the saved progress.
        auto restored = makePlayer();
        auto restoring = restored->restoreLastProgress();
        awaitTask(std::move(restoring));
        QCOMPARE(restored->state().bookId, QString("ab-test"));
        QCOMPARE(restored->state().chapterIndex, 2);
        // Exact, unlike the check above: no engine is running here that could report a further
        // step.
        QCOMPARE(restored->state().absolutePositionMs, pausedAt);
        QVERIFY(!restored->state().isPlaying);
        QVERIFY(!restored->hasBackend());  // restored without a stream
        const int streamsBefore = int(streamRequests().size());

        auto playing = restored->play();
        awaitTask(std::move(playing));
        QTRY_VERIFY_WITH_TIMEOUT(!restored->state().isLoading && restored->state().actualPositionMs > pausedAt, 20000);
        QVERIFY(restored->state().actualPositionMs < pausedAt + 5000);  // resumed where it was, not at 0
        // Play opens one stream, not one for the restore and another for the start.
        QCOMPARE(int(streamRequests().size()), streamsBefore + 1);
        QVERIFY(restored->state().isPlaying);
    }

    void restoreIsSingleFlightAndSkipsALoadedBook() {
        auto player = makePlayer();
        // Both calls are started before either is awaited, since these tasks begin to run when
        // called. The second must join the first instead of asking the server again.
        auto first = player->restoreLastProgress();
        auto second = player->restoreLastProgress();
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        QCOMPARE(_server->requestCount("/api/v1/me/books/continue"), 1);
        QVERIFY(!player->state().bookId.isEmpty());
        // A book is loaded by now, so a further restore returns without a request and cannot
        // replace what the listener has open.
        auto third = player->restoreLastProgress();
        awaitTask(std::move(third));
        QCOMPARE(_server->requestCount("/api/v1/me/books/continue"), 1);
    }

    void listenedTimeIsSentAsOneEvent() {
        auto player = makePlayer();
        auto opening = player->open(detail("ab-test"), 0, 0);
        awaitTask(std::move(opening));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 100, 20000);
        QElapsedTimer heard;
        // Started once sound is flowing, so loading time is left out. The little heard before this
        // point is covered by the 500 ms allowance below.
        heard.start();
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 3000, 20000);
        auto pausing = player->pause();
        awaitTask(std::move(pausing));
        const qint64 elapsed = heard.elapsed();

        QTRY_COMPARE_WITH_TIMEOUT(postedEvents().size(), 1, 20000);
        const QJsonObject event = postedEvents().first();
        QCOMPARE(event.value("book_id").toString(), QString("ab-test"));
        QCOMPARE(event.value("track_id").toString(), QString("ab-test-t1"));
        QCOMPARE(event.value("chapter_index").toInt(), 0);
        const qint64 listened = qint64(event.value("listened_ms").toDouble());
        // About three seconds were heard. The lower limit is loose for slow machines; the upper
        // one catches time counted twice or counted while nothing played.
        QVERIFY2(listened >= 1000 && listened <= elapsed + 500,
                 qPrintable(QStringLiteral("%1 ms of %2").arg(listened).arg(elapsed)));
        // What was heard has moved completely into the event, so a later flush cannot count it
        // again.
        QCOMPARE(player->pendingListenedMs(), 0);
        // Sent and removed from the outbox.
        QTRY_VERIFY_WITH_TIMEOUT(AudiobookListeningOutbox::create(_store, *_owner)->entries().isEmpty(), 20000);
    }

    void theOutroEndsTheChapterAndTheNextOneOpens() {
        // Set before the book is opened. An intro of 0 lets the second chapter begin at its start,
        // which the position check below relies on.
        _books->rules.insert("ab-test", rulesJson("ab-test", 0, 4000));
        auto player = makePlayer();
        // Starts 2000 ms ahead of the early end at 16000, so the test need not play the whole
        // chapter.
        auto opening = player->open(detail("ab-test"), 0, 14000);
        awaitTask(std::move(opening));
        QCOMPARE(player->state().effectiveOutroSkipMs, 4000);
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 14500, 20000);
        // 16 000 = the end less the outro: the second chapter opens from its start.
        QTRY_COMPARE_WITH_TIMEOUT(player->state().chapterIndex, 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading, 20000);
        QVERIFY(player->state().isPlaying);
        // The position counts within the chapter. Counted over the whole book it would be above
        // 16000 here and could not pass.
        QVERIFY(player->state().absolutePositionMs < 4000);
        QTRY_COMPARE_WITH_TIMEOUT(streamRequests().last().trackId, QString("ab-test-t2"), 20000);
        // Progress of the chapter that ended was saved on the way.
        QVERIFY(!_server->requestsTo("PUT", "/api/v1/me/books/ab-test/progress").isEmpty());
    }

    // Signed in, signed out, signed in again: what was heard signed out is
    // nobody's and is dropped; what is heard afterwards is still sent.
    void listeningAfterASignedOutStretchIsStillSent() {
        auto player = makePlayer();
        QElapsedTimer total;
        total.start();
        auto opening = player->open(detail("ab-test"), 0, 0);
        awaitTask(std::move(opening));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 2500, 20000);
        // Kept aside because the reset below empties _owner, and the same account has to come back
        // later.
        const AudiobookOutboxOwner alice = *_owner;
        _owner.reset();
        QElapsedTimer signedOut;
        signedOut.start();
        // The chapter plays on for about three seconds with nobody signed in; that stretch must
        // appear in no event.
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 5500, 20000);
        const qint64 away = signedOut.elapsed();
        _owner = alice;
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 8500, 20000);
        auto pausing = player->pause();
        awaitTask(std::move(pausing));
        const qint64 elapsed = total.elapsed();

        // Two events, one for each signed-in stretch. The gap splits the listening, so the parts
        // are not joined across it.
        QTRY_COMPARE_WITH_TIMEOUT(postedEvents().size(), 2, 20000);
        QCOMPARE(player->pendingListenedMs(), 0);
        qint64 listened = 0;
        for (const QJsonObject &event : postedEvents()) listened += qint64(event.value("listened_ms").toDouble());
        // With 9000 ms in total and 3000 ms signed out, at most 6500 ms may be sent. Counting the
        // signed-out stretch as well would give about 8500 ms and fail.
        QVERIFY2(listened >= 3000 && listened <= elapsed - away + 500,
                 qPrintable(QStringLiteral("%1 ms sent of %2 ms, %3 ms signed out").arg(listened).arg(elapsed).arg(away)));
    }

    // A progress saved on another device while the book is idle: the new
    // place is taken over without opening a stream (which would pause the
    // music), and play starts there.
    void remoteProgressOfAnIdleBookOpensNoStream() {
        _books->progress.clear();
        // This first progress is what the player restores: chapter index 0 at 4000 ms. The one
        // inserted later carries a later time, which marks it as the newer place.
        _books->progress.insert("ab-test", QJsonObject{{"current_track_id", "ab-test-t1"},
                                                       {"position_ms", 4000},
                                                       {"duration_ms", kTrackMs},
                                                       {"updated_at", "2026-01-01T00:00:00Z"}});
        auto player = makePlayer();
        auto restoring = player->restoreLastProgress();
        awaitTask(std::move(restoring));
        QCOMPARE(player->state().chapterIndex, 0);
        _books->progress.insert("ab-test", QJsonObject{{"current_track_id", "ab-test-t2"},
                                                       {"position_ms", 9000},
                                                       {"duration_ms", kTrackMs},
                                                       {"updated_at", "2030-01-01T00:00:00Z"}});
        // Run on a restored player that has not played yet. Chapter and position must change in
        // the state alone, with no engine, no stream and no pause of the music.
        auto refreshing = player->refreshRemoteProgress();
        awaitTask(std::move(refreshing));
        QCOMPARE(player->state().chapterIndex, 1);
        QCOMPARE(player->state().absolutePositionMs, 9000);
        QVERIFY(!player->state().isPlaying);
        QVERIFY(!player->hasBackend());
        QCOMPARE(_musicPauses, 0);
        QVERIFY(streamRequests().isEmpty());

        // Only now is a stream opened, directly for t2 at the place taken over, and the music is
        // paused once.
        auto playing = player->play();
        awaitTask(std::move(playing));
        QTRY_VERIFY_WITH_TIMEOUT(!player->state().isLoading && player->state().actualPositionMs > 9000, 20000);
        QCOMPARE(streamRequests().last().trackId, QString("ab-test-t2"));
        QCOMPARE(_musicPauses, 1);
    }

    void listeningOfOneAccountIsNeverSentWithAnother() {
        auto player = makePlayer();
        auto opening = player->open(detail("ab-test"), 0, 0);
        awaitTask(std::move(opening));
        QTRY_VERIFY_WITH_TIMEOUT(player->state().actualPositionMs > 2500, 20000);
        const AudiobookOutboxOwner alice = *_owner;
        _owner = AudiobookOutboxOwner{"scope-1", "u-bob"};  // Bob signs in while the chapter plays
        // The pause closes a stretch that was heard under Alice, although Bob is the owner at this
        // moment. It must be stored for the account that was signed in while it played.
        auto pausing = player->pause();
        awaitTask(std::move(pausing));
        auto flushing = player->flushListeningOutbox();
        awaitTask(std::move(flushing));
        // The flush was awaited, so a count of 0 means that nothing was sent for Bob, not that the
        // request is still on its way.
        QCOMPARE(postedEvents().size(), 0);
        // Alice's event is neither sent nor lost: it waits in the outbox kept under her account,
        // which the test opens on the same store.
        const auto aliceOutbox = AudiobookListeningOutbox::create(_store, alice);
        QCOMPARE(aliceOutbox->entries().size(), 1);
        QVERIFY(aliceOutbox->entries().first().listenedMs >= 1000);

        _owner = alice;  // Alice again: her event goes out now
        auto again = player->flushListeningOutbox();
        awaitTask(std::move(again));
        QCOMPARE(postedEvents().size(), 1);
        QCOMPARE(postedEvents().first().value("book_id").toString(), QString("ab-test"));
        // This outbox was opened before the flush and still shows the removal made by the player,
        // so entries must not be cached apart from what the two share.
        QVERIFY(aliceOutbox->entries().isEmpty());
    }
};

MORAVINE_TEST_CORE_MAIN(AudiobookPlayerTest)
#include "tst_audiobook_player.moc"
