// The system media controller with a recording platform and a hand-moved
// clock: what a snapshot holds, the two publication throttles, the ordered
// platform and action chains, disposal, and the lyric texts cut for a
// notification.

#include "core/async/completer.h"
#include "l10n/app_localizations.h"
#include "core/diagnostics/diag_log.h"
#include "features/lyrics/domain/parsed_lyrics.h"
#include "features/system_media/application/system_media_controller.h"
#include "support/await_task.h"
#include "support/test_env.h"

#include <QtTest>

using namespace moravine;
using namespace moravine::test;
using namespace std::chrono_literals;

namespace {

// Records what reaches the operating system's side; a publish can be held
// until released.
class RecordingPlatform : public SystemMediaPlatform {
public:
    // Publishes and clears share one list, so its size and order show how the two interleave.
    // Calls of setConcurrentPlaybackEnabled and afterAction are recorded apart and don't change
    // the size.
    QList<std::optional<SystemMediaState>> calls;  // none: clear
    int afterActions = 0;
    QList<bool> concurrent;
    bool holdPublish = false;
    // Completed by the test itself, to let a held publish finish at a chosen moment.
    Completer<void> gate;

    // Clears are stored as empty entries and are left out here, so a publish, a clear and a
    // publish count as 2 while calls.size() is 3.
    int publishes() const { return int(std::count_if(calls.cbegin(), calls.cend(), [](auto &c) { return c.has_value(); })); }
    // Needs a non-empty list whose newest entry is a publish. After a clear the optional is empty
    // and must not be dereferenced, so cases that expect a clear look at calls.last() instead.
    const SystemMediaState &last() const { return *calls.last(); }

    // The state is recorded before any waiting, so a held publish already counts while its task is
    // still unfinished.
    QCoro::Task<void> publish(SystemMediaState state) override {
        calls << state;
        if (holdPublish) {
            // The flag works once: it is reset before the wait, so a later publish runs straight
            // through unless the test sets it again.
            holdPublish = false;
            auto wait = gate.future();
            co_await wait;
        }
    }
    QCoro::Task<void> clear() override {
        calls << std::nullopt;
        co_return;
    }
    QCoro::Task<void> setConcurrentPlaybackEnabled(bool enabled) override {
        concurrent << enabled;
        co_return;
    }
    QCoro::Task<void> afterAction() override {
        ++afterActions;
        co_return;
    }
};

// Time stands still until a test moves it. The time point sits behind a shared pointer, so a
// controller that was given function() sees each later advance().
struct ManualClock {
    std::shared_ptr<SystemMediaController::Clock::time_point> now =
        std::make_shared<SystemMediaController::Clock::time_point>(SystemMediaController::Clock::now());
    void advance(std::chrono::milliseconds by) { *now += by; }
    // The lambda holds its own reference to the time point and none to the ManualClock, so it
    // stays valid after the clock object is assigned anew.
    SystemMediaController::Now function() const {
        auto shared = now;
        return [shared]() { return *shared; };
    }
};

// Two states from here with the same status differ at most in position, which is exactly the kind
// of change the position throttle holds back. A different status makes it a change that must go
// out at once.
SystemMediaState musicState(qint64 positionMs, const QString &status = QStringLiteral("playing")) {
    SystemMediaState s;
    s.title = QStringLiteral("Song");
    s.status = status;
    s.positionMs = positionMs;
    s.durationMs = 200000;
    s.playbackMode = QStringLiteral("repeatAll");
    s.mediaKind = QStringLiteral("music");
    s.mediaId = QStringLiteral("trk-1");
    return s;
}

}  // namespace

// The cases about snapshots and lyric texts call free functions and need no controller. The
// throttle and chain cases call make() first, then drive the controller and read what the
// recording platform received.
class SystemMediaControllerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<RecordingPlatform> _platform;
    ManualClock _clock;
    std::shared_ptr<SystemMediaController> _controller;
    // Names appended by the callbacks from record() and by the seek callback, in the order in
    // which they ran.
    QStringList _calls;

    // The callbacks are moved into the controller, so a case has to fill them in before this call.
    // The platform is kept as a member too, because the tests both read its records and emit its
    // signals.
    void make(SystemMediaCallbacks callbacks = {}) {
        _platform = std::make_shared<RecordingPlatform>();
        _controller = std::make_shared<SystemMediaController>(_platform, std::move(callbacks), _clock.function());
        _controller->start();
    }

    // Builds a callback that logs its name and, if asked, fails afterwards. Because the name is
    // logged first, a failing action still shows up in _calls.
    SystemMediaCallbacks::Action record(const QString &name, bool fail = false) {
        // A coroutine lambda reads its captures through the closure object, not from a copy in the
        // coroutine frame, so the stored callback has to outlive the running task.
        return [this, name, fail]() -> QCoro::Task<void> {
            _calls << name;
            if (fail) throw std::runtime_error("player refused");
            co_return;
        };
    }

private slots:
    // The texts these cases read are the Chinese ones.
    void initTestCase() { AppLocalizations::setActiveLocaleName(QStringLiteral("zh")); }

    void init() {
        _calls.clear();
        // A new clock brings a new time point instead of winding the old one back, so a time
        // function handed out in an earlier case is not affected by this one.
        _clock = ManualClock();
    }

    void cleanup() { _controller.reset(); }

    // ---- the snapshot ----

    void musicSnapshot_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("artist");
        QTest::addColumn<PlaybackStatus>("status");
        QTest::addColumn<QString>("wantTitle");
        QTest::addColumn<std::optional<QString>>("wantArtist");
        QTest::addColumn<QString>("wantStatus");
        QTest::addColumn<bool>("wantBuffering");
        // Three spaces trim to nothing, and a title that is blank after trimming gets the
        // placeholder just like a missing one would.
        QTest::newRow("blank title, no artist") << QStringLiteral("   ") << std::optional<QString>() << PlaybackStatus::playing
                                                << QStringLiteral("Untitled track") << std::optional<QString>()
                                                << QStringLiteral("playing") << false;
        QTest::newRow("trimmed, blank artist") << QStringLiteral(" Song ") << std::optional<QString>(QStringLiteral(" "))
                                               << PlaybackStatus::paused << QStringLiteral("Song")
                                               << std::optional<QString>() << QStringLiteral("paused") << false;
        // Loading is reported twice: as its own status text and through the buffering flag, which
        // stays false in the playing and paused rows.
        QTest::newRow("loading is buffering") << QStringLiteral("Song") << std::optional<QString>(QStringLiteral(" Ann "))
                                              << PlaybackStatus::loading << QStringLiteral("Song")
                                              << std::optional<QString>(QStringLiteral("Ann")) << QStringLiteral("loading")
                                              << true;
    }

    void musicSnapshot() {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, artist);
        QFETCH(PlaybackStatus, status);
        Track track(QStringLiteral("trk-1"), title);
        track.artist = artist;
        // A blank album has to come out as absent, not as an empty string.
        track.album = QStringLiteral("  ");
        PlaybackState state;
        state.currentTrack = track;
        // Two tracks with the first one current, so there is a next track to skip to.
        state.queueTrackIds = {QStringLiteral("trk-1"), QStringLiteral("trk-2")};
        state.currentIndex = 0;
        state.status = status;
        state.position = 1500ms;
        state.duration = 90000ms;
        // The state above sets no playback mode, so the repeatAll checked below is what a default
        // state yields.
        const auto snapshot = musicSystemMediaState(state, {.currentLyric = QStringLiteral("la")});
        QVERIFY(snapshot);
        QTEST(snapshot->title, "wantTitle");
        QTEST(snapshot->artist, "wantArtist");
        QVERIFY(!snapshot->album);
        QTEST(snapshot->status, "wantStatus");
        QTEST(snapshot->isBuffering, "wantBuffering");
        QCOMPARE(snapshot->positionMs, 1500);
        QCOMPARE(snapshot->durationMs, 90000);
        QCOMPARE(snapshot->playbackMode, QStringLiteral("repeatAll"));
        QCOMPARE(snapshot->mediaKind, QStringLiteral("music"));
        QCOMPARE(snapshot->currentLyric, QStringLiteral("la"));
        QVERIFY(snapshot->canSkipNext);
        // A state without a current track gives no snapshot, which is the value syncState() takes
        // as the request to clear.
        QVERIFY(!musicSystemMediaState(PlaybackState(), {}));
    }

    void audiobookSnapshot() {
        AudiobookNowPlaying book;
        book.bookId = QStringLiteral("b1");
        book.bookTitle = QStringLiteral(" Book ");
        book.author = QStringLiteral(" ");
        book.narrator = QStringLiteral("Nia");
        book.chapterCount = 3;
        // Chapters count from 0, so 2 is the last of 3: going back is possible, going forward is
        // not.
        book.chapterIndex = 2;
        book.chapterTitle = QStringLiteral(" ");
        book.isSeeking = true;
        const auto snapshot = audiobookSystemMediaState(book, std::nullopt, true);
        QVERIFY(snapshot);
        // The blank chapter title is replaced by a localized text, which is why initTestCase()
        // fixes the language.
        QCOMPARE(snapshot->title, QStringLiteral("未命名章节"));
        // With a blank author the narrator stands alone, without a separator. Once the author is
        // set further down, the two are joined.
        QCOMPARE(snapshot->artist, std::optional<QString>(QStringLiteral("Nia")));
        QCOMPARE(snapshot->album, std::optional<QString>(QStringLiteral("Book")));
        QCOMPARE(snapshot->status, QStringLiteral("paused"));
        QVERIFY(snapshot->isBuffering);
        QVERIFY(snapshot->canSkipPrevious);
        QVERIFY(!snapshot->canSkipNext);
        QCOMPARE(snapshot->playbackMode, QStringLiteral("sequential"));
        QCOMPARE(snapshot->mediaKind, QStringLiteral("audiobook"));
        book.author = QStringLiteral("Ann");
        QCOMPARE(audiobookSystemMediaState(book, std::nullopt, false)->artist,
                 std::optional<QString>(QStringLiteral("Ann · Nia")));
        // One past the last chapter: an index outside the book gives no snapshot.
        book.chapterIndex = 3;
        QVERIFY(!audiobookSystemMediaState(book, std::nullopt, false));
    }

    // ---- throttles ----

    void positionOnlyChangesArePublishedOncePer750Ms() {
        make();
        awaitTask(_controller->syncState(musicState(1000)));
        QCOMPARE(_platform->publishes(), 1);
        // Only the position differs and 200 ms are fewer than 750, so the next sync must leave the
        // count at 1.
        _clock.advance(200ms);
        awaitTask(_controller->syncState(musicState(1200)));
        QCOMPARE(_platform->publishes(), 1);
        // Any other change goes out at once.
        awaitTask(_controller->syncState(musicState(1200, QStringLiteral("paused"))));
        QCOMPARE(_platform->publishes(), 2);
        QCOMPARE(_platform->last().status, QStringLiteral("paused"));
        // The window restarts with the paused state published at 200 ms. At 949 ms just 749 have
        // passed, so position 1300 is withheld; one more millisecond makes it 750 and position
        // 1400 goes out.
        _clock.advance(749ms);
        awaitTask(_controller->syncState(musicState(1300, QStringLiteral("paused"))));
        QCOMPARE(_platform->publishes(), 2);
        _clock.advance(1ms);
        awaitTask(_controller->syncState(musicState(1400, QStringLiteral("paused"))));
        QCOMPARE(_platform->publishes(), 3);
        QCOMPARE(_platform->last().positionMs, 1400);
        // The same state again publishes nothing, however late.
        _clock.advance(5s);
        awaitTask(_controller->syncState(musicState(1400, QStringLiteral("paused"))));
        QCOMPARE(_platform->publishes(), 3);
    }

    void lyricBurstPublishesItsLastLineAfter300Ms() {
        make();
        awaitTask(_controller->syncState(musicState(0)));
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("  first  ")));
        // The clock has not moved since the state was published, yet the first line goes out at
        // once: publishing a state does not open the lyric window.
        QCOMPARE(_platform->publishes(), 2);
        QCOMPARE(_platform->last().currentLyric, QStringLiteral("first"));
        _clock.advance(100ms);
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("second")));
        _clock.advance(100ms);
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("third")));
        _clock.advance(50ms);
        // The lines arrive 100, 200 and 250 ms after "first" was published. Each replaces the one
        // waiting, and 300 - 250 leaves the 50 ms checked below.
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("fourth")));
        QCOMPARE(_platform->publishes(), 2);
        // Held back for the rest of the 300 ms after the last publication.
        QCOMPARE(_controller->pendingLyricDelay(), std::optional<std::chrono::milliseconds>(50ms));
        // The manual clock stays where it is, so the release comes from a real timer. The macro
        // keeps the event loop running until then, and a count of 3 shows that "second" and
        // "third" were dropped.
        QTRY_COMPARE_WITH_TIMEOUT(_platform->publishes(), 3, 10000);
        QCOMPARE(_platform->last().currentLyric, QStringLiteral("fourth"));
        QVERIFY(!_controller->pendingLyricDelay());
        // The same line again publishes nothing.
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("fourth ")));
        QCOMPARE(_platform->publishes(), 3);
    }

    void anEmptyLyricLineGoesOutAtOnce() {
        make();
        awaitTask(_controller->syncState(musicState(0)));
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("line")));
        _clock.advance(100ms);
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("next")));
        QVERIFY(_controller->pendingLyricDelay());
        _clock.advance(10ms);
        // An empty line takes the lyric off the display, so it skips the window and also discards
        // the waiting "next". The three publishes are the state, "line" and the empty line.
        awaitTask(_controller->syncCurrentLyric(QString()));
        QCOMPARE(_platform->publishes(), 3);
        QCOMPARE(_platform->last().currentLyric, QString());
        QVERIFY(!_controller->pendingLyricDelay());
    }

    void lyricsAreNotAddedToAnAudiobook() {
        make();
        SystemMediaState book = musicState(0);
        book.mediaKind = QStringLiteral("audiobook");
        awaitTask(_controller->syncState(book));
        awaitTask(_controller->syncCurrentLyric(QStringLiteral("line")));
        awaitTask(_controller->syncDesktopLyricsEnabled(true));
        // Neither the lyric nor the desktop lyrics switch caused a publish for the audiobook. The
        // switch for lyrics above the title does, as the next step shows.
        QCOMPARE(_platform->publishes(), 1);
        awaitTask(_controller->syncLyricsAboveTitle(true));
        QCOMPARE(_platform->publishes(), 2);
        QVERIFY(_platform->last().lyricsAboveTitle);
    }

    void removingTheTrackClearsOnce() {
        make();
        awaitTask(_controller->syncState(musicState(0)));
        awaitTask(_controller->syncState(std::nullopt));
        awaitTask(_controller->syncState(std::nullopt));
        // One publish and one clear: the second empty state has nothing left to clear.
        QCOMPARE(_platform->calls.size(), 2);
        QVERIFY(!_platform->calls.last());
        // A new track is published at once afterwards.
        awaitTask(_controller->syncState(musicState(0)));
        // The state equals the one published before the clear and no time has passed, so this
        // count also shows that clearing resets the comparison and the throttle.
        QCOMPARE(_platform->publishes(), 2);
    }

    // ---- chains ----

    void platformCallsKeepTheirOrderAndStopAtDisposal() {
        make();
        _platform->holdPublish = true;
        // The tasks are kept and not awaited here. The first is stuck at the gate, and awaiting it
        // before the gate is completed would block the case.
        auto first = _controller->syncState(musicState(0));
        auto cleared = _controller->syncState(std::nullopt);
        auto concurrent = _controller->syncConcurrentPlaybackEnabled(true);
        QCOMPARE(_platform->calls.size(), 1);  // the clear waits for the publish
        // Disposal has to come before the gate is completed. The other way round, the queued clear
        // could run while the controller is still active.
        _controller->dispose();
        _platform->gate.complete();
        awaitTask(std::move(first));
        awaitTask(std::move(cleared));
        awaitTask(std::move(concurrent));
        // Jobs queued before the disposal are skipped when their turn comes.
        QCOMPARE(_platform->calls.size(), 1);
        QVERIFY(_platform->concurrent.isEmpty());
        awaitTask(_controller->syncState(musicState(5000, QStringLiteral("paused"))));
        QCOMPARE(_platform->calls.size(), 1);
        // A request arriving after disposal must not reach the post-action step either.
        emit _platform->actionRequested(SystemMediaAction::play);
        awaitTask(_controller->drain());
        QCOMPARE(_platform->afterActions, 0);
    }

    void actionsRunInOrderAndAFailureDoesNotStopTheChain() {
        SystemMediaCallbacks callbacks;
        callbacks.play = record(QStringLiteral("play"));
        callbacks.pause = record(QStringLiteral("pause"), true);
        callbacks.next = record(QStringLiteral("next"));
        callbacks.seek = [this](std::chrono::milliseconds position) -> QCoro::Task<void> {
            _calls << QStringLiteral("seek:%1").arg(position.count());
            co_return;
        };
        make(std::move(callbacks));
        emit _platform->actionRequested(SystemMediaAction::play);
        emit _platform->actionRequested(SystemMediaAction::pause);
        emit _platform->seekRequested(42000ms);
        emit _platform->actionRequested(SystemMediaAction::next);
        // An action without a callback still runs the post-action step.
        emit _platform->actionRequested(SystemMediaAction::toggleFavorite);
        awaitTask(_controller->drain());
        QCOMPARE(_calls, QStringList({"play", "pause", "seek:42000", "next"}));
        // Five requests, four post-action steps: play, seek, next and toggleFavorite. The failing
        // pause gets none, but the seek and next behind it still run.
        QCOMPARE(_platform->afterActions, 4);
        QVERIFY(DiagLog::exportText().contains(QStringLiteral("fallback_after_error")));
    }

    // ---- lyric texts ----

    void notificationLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        const QString longChinese = QString(150, QChar(0x6B4C));
        // The limit is 140 characters including the dots: 150 are cut to 137, and 137 + 3 = 140.
        QTest::newRow("150 Chinese characters") << longChinese << QString(137, QChar(0x6B4C)) + QStringLiteral("...");
        QTest::newRow("exactly 140 kept") << QString(140, QLatin1Char('a')) << QString(140, QLatin1Char('a'));
        // Runs of white space shrink to one space, and the line ends at the CR LF, so the
        // translation below it is left out.
        QTest::newRow("bilingual cue: first line") << QStringLiteral("Hello  world\r\n你好世界") << QStringLiteral("Hello world");
        QTest::newRow("blank first line skipped") << QStringLiteral(" \n\t second \t line ") << QStringLiteral("second line");
        QTest::newRow("nothing") << QStringLiteral(" \n ") << QString();
        // A character outside the basic plane counts once.
        QTest::newRow("astral code points")
            << QString::fromUcs4(std::u32string(141, U'\U0001F3B5').c_str())
            << QString::fromUcs4(std::u32string(137, U'\U0001F3B5').c_str()) + QStringLiteral("...");
    }

    // The astral row holds 141 characters in 282 UTF-16 units. A cut after 137 units would split a
    // surrogate pair, so the expected text shows that whole code points are counted.
    void notificationLine() {
        QFETCH(QString, text);
        QTEST(notificationLyricLine(text), "expected");
    }

    void lyricContextAroundTheSecondLine() {
        QString lrc;
        // Ten lines, 10 seconds apart, from 00:00 to 01:30 written as seconds up to 90. The double
        // space in each is there to be collapsed.
        for (int i = 0; i < 10; ++i) lrc += QStringLiteral("[00:%1.00]line  %2\n").arg(i * 10, 2, 10, QLatin1Char('0')).arg(i);
        const ParsedLyrics lyrics = ParsedLyrics::parse(lrc);
        QCOMPARE(systemMediaLyricContext(lyrics, 12s),
                 QStringLiteral("\n\nline 0\nline 1\nline 2\nline 3\nline 4"));
        QCOMPARE(systemMediaLyricLine(lyrics, 12s), QStringLiteral("line 1"));
        const ParsedLyrics longLine = ParsedLyrics::parse(QStringLiteral("[00:00.00]") + QString(41, QLatin1Char('x')));
        // Index 3 is the current row. Context rows are limited to 40 characters, so 41 become 37
        // plus three dots.
        QCOMPARE(systemMediaLyricContext(longLine, 0s).split(QLatin1Char('\n')).at(3),
                 QString(37, QLatin1Char('x')) + QStringLiteral("..."));
        // Without lyrics the result is an empty text, not seven empty rows.
        QCOMPARE(systemMediaLyricContext(ParsedLyrics(), 0s), QString());
    }
};

MORAVINE_TEST_MAIN(SystemMediaControllerTest)
#include "tst_system_media_controller.moc"
