// The sleep timer with an injected clock and scheduler: the countdown, the
// deadline in both modes, stale timers after a restart or cancel, and the
// music binding's after-track pause at the end of the queue and in a queue
// that goes on to the next track.

#include "features/player/application/sleep_timer_controller.h"
#include "features/player/domain/player_errors.h"

#include "support/await_task.h"
#include "support/manual_sleep_scheduler.h"
#include "support/test_env.h"

#include <QtTest>

#include <map>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;
using ManualScheduler = moravine::test::ManualSleepScheduler;

namespace {

// The player as the binding sees it.
struct FakePlayer {
    // The binding reads this through the getter handed over in bindTo, so it must already hold the
    // new values when publish tells the binding of a change.
    PlaybackState state;
    // Counts the requests to pause, including those made while the player is loading and has
    // nothing to pause.
    int pauses = 0;
    // Not owned, and null until bindTo sets it. The shared pointer that bindTo returns keeps the
    // binding alive.
    SleepTimerMusicBinding *binding = nullptr;

    // Sets the whole state first and tells the binding last. The call is direct, so the binding
    // may ask for a pause in the middle of it: pauseOf then publishes paused, and the state has
    // already moved on when the outer call returns.
    void publish(PlaybackStatus status, const std::optional<QString> &trackId) {
        state.status = status;
        if (trackId)
            state.currentTrack = Track(*trackId, *trackId);
        else
            state.currentTrack.reset();
        if (binding) binding->onPlayerStateChanged();
    }
};

// A QCoro task starts running when it is called, so the count and any paused state are in place
// before the caller awaits anything.
QCoro::Task<void> pauseOf(FakePlayer *player) {
    ++player->pauses;
    // What a real player does when asked to pause.
    if (player->state.status == PlaybackStatus::playing) player->publish(PlaybackStatus::paused, player->state.currentTrack ? std::optional(player->state.currentTrack->id) : std::nullopt);
    co_return;
}

}  // namespace

// Builds either a bare timer whose callbacks only count, or a timer joined to a FakePlayer through
// a music binding. Time moves only when a test advances the scheduler, while pauses that the
// binding puts off need the real event loop and are awaited with QTRY macros.
class SleepTimerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualScheduler> _scheduler;
    // Read through a callback each time the timer asks, so a test may set it after makeTimer.
    std::optional<QString> _current;
    int _immediatePauses = 0;
    int _afterTrackPauses = 0;
    int _cancels = 0;

    // Without withCancel the timer gets an empty std::function, so most tests also show that it
    // works with no cancel callback.
    std::shared_ptr<SleepTimerController> makeTimer(bool withCancel = false) {
        // The clock lambda holds its own reference to the scheduler, so the timer keeps one clock
        // even after init puts a new scheduler in the member.
        auto scheduler = _scheduler;
        return std::make_shared<SleepTimerController>(
            [this] { return _current; },
            [this]() -> QCoro::Task<void> {
                ++_afterTrackPauses;
                co_return;
            },
            [this]() -> QCoro::Task<void> {
                ++_immediatePauses;
                throw std::runtime_error("player gone");  // ignored
                // Never reached, but it makes the lambda a coroutine. Without it the exception
                // would leave the plain call instead of being stored in the task.
                co_return;
            },
            withCancel ? std::function<void()>([this] { ++_cancels; }) : std::function<void()>(),
            [scheduler] { return scheduler->now; }, scheduler);
    }

    // A music binding on `player`, and the timer it drives.
    std::pair<std::shared_ptr<SleepTimerMusicBinding>, std::shared_ptr<SleepTimerController>> bindTo(
        FakePlayer &player) {
        // Both callbacks refer to the caller's player, so the player has to outlive the binding.
        auto binding = std::make_shared<SleepTimerMusicBinding>([&player] { return player.state; },
                                                                [&player] { return pauseOf(&player); });
        player.binding = binding.get();
        auto scheduler = _scheduler;
        auto timer = SleepTimerMusicBinding::createTimer(binding, [scheduler] { return scheduler->now; }, scheduler);
        // Both are returned because the caller must hold the binding: the player has only a raw
        // pointer to it.
        return {binding, timer};
    }

private slots:
    // Qt Test calls this before each test function, so no armed timer, clock time or count is
    // carried from one test to the next.
    void init() {
        _scheduler = std::make_shared<ManualScheduler>();
        _current.reset();
        _immediatePauses = _afterTrackPauses = _cancels = 0;
    }

    void countsDownAndPausesOnceAtTheEnd() {
        auto timer = makeTimer();
        QList<std::chrono::milliseconds> published;
        connect(timer.get(), &SleepTimerController::stateChanged, this,
                [&] { published << timer->state().remaining; });
        // The two checks below describe one deadline in two ways: 30 minutes left, and an end 1800
        // seconds after the scheduler's present time.
        timer->startFor(30min, SleepTimerStopMode::immediately);
        QCOMPARE(timer->state().remaining, 30min);
        QCOMPARE(timer->state().endAt, std::optional(_scheduler->now.addSecs(1800)));
        _scheduler->advance(3s);
        QCOMPARE(timer->state().remaining, 30min - 3s);
        // Four is one signal for the start and one for each of the three seconds advanced.
        QVERIFY(published.size() >= 4);
        // Sorted when read backwards means that the remaining time never rose from one signal to
        // the next.
        QVERIFY(std::is_sorted(published.rbegin(), published.rend()));
        // Only 29 min 57 s are left, so this runs 3 s past the deadline, and the pause must still
        // come just once.
        _scheduler->advance(30min);
        QVERIFY(timer->state().isIdle());
        QCOMPARE(_immediatePauses, 1);
        QCOMPARE(_scheduler->active(), 0);
    }

    void invalidStartsChangeNothing() {
        auto timer = makeTimer();
        timer->startFor(10min, SleepTimerStopMode::immediately);
        const SleepTimerState before = timer->state();
        // Compared again after the refused starts, so a start that armed a timer before it threw
        // would be noticed.
        const int armed = _scheduler->armed;
        try {
            timer->startFor(0ms, SleepTimerStopMode::immediately);
            // Reached only if startFor returns normally. The catch block is written out because
            // the tests also compare the error's name and message.
            QFAIL("zero accepted");
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("duration"));
            QCOMPARE(error.message, QStringLiteral("Must be greater than zero."));
        }
        try {
            // A deadline equal to the present time is refused as well; it has to be strictly
            // later.
            timer->startUntil(_scheduler->now, SleepTimerStopMode::immediately);
            QFAIL("now accepted");
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("endAt"));
            QCOMPARE(error.message, QStringLiteral("Must be in the future."));
        }
        QCOMPARE(timer->state(), before);
        QCOMPARE(_scheduler->armed, armed);
        // The timer started before the refused calls still runs to its own end.
        _scheduler->advance(10min);
        QCOMPARE(_immediatePauses, 1);

        timer->dispose();
        // After dispose a start throws, while cancel and a second dispose are accepted quietly.
        QVERIFY_THROWS_EXCEPTION(PlayerStateError, timer->startFor(1min, SleepTimerStopMode::immediately));
        timer->cancel();
        timer->dispose();
    }

    void aSecondStartReplacesTheFirst() {
        auto timer = makeTimer();
        timer->startFor(1min, SleepTimerStopMode::immediately);
        timer->startFor(5min, SleepTimerStopMode::immediately);
        // Past the first deadline at 1 min but not the second at 5 min. A leftover timer from the
        // first start would have paused by now.
        _scheduler->advance(2min);
        QCOMPARE(_immediatePauses, 0);
        QCOMPARE(timer->state().remaining, 3min);
        _scheduler->advance(3min);
        QCOMPARE(_immediatePauses, 1);
    }

    void cancelGoesIdleAndStaleTimersDoNothing() {
        auto timer = makeTimer(true);
        timer->startFor(1min, SleepTimerStopMode::immediately);
        timer->cancel();
        QVERIFY(timer->state().isIdle());
        QCOMPARE(_cancels, 1);
        // Goes past the old deadline, so a timer that outlived the cancel would show up as a
        // pause.
        _scheduler->advance(2min);
        QCOMPARE(_immediatePauses, 0);
    }

    void aLateOneShotIsCaughtByTheCountdown() {
        auto timer = makeTimer();
        timer->startFor(2s, SleepTimerStopMode::immediately);
        // Both timers fire in one step; the first to arrive ends the timer.
        _scheduler->advance(5s, 5s);
        QCOMPARE(_immediatePauses, 1);
        QVERIFY(timer->state().isIdle());
    }

    void afterTrackModeWaitsForThePendingTrack() {
        auto timer = makeTimer();
        _current = QStringLiteral("A");
        timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min);
        QVERIFY(timer->state().waitingForTrackEnd);
        QCOMPARE(timer->state().pendingTrackId, std::optional<QString>("A"));
        QCOMPARE(timer->state().stopMode, SleepTimerStopMode::afterCurrentTrack);
        // While it waits for the track to end no timer is armed; a completion or a cancel ends the
        // wait.
        QCOMPARE(_scheduler->active(), 0);
        // Neither another track's completion nor one without an id ends the wait. Only the id that
        // was current at the deadline does.
        awaitTask(timer->notifyCurrentTrackCompleted(QStringLiteral("B")));
        awaitTask(timer->notifyCurrentTrackCompleted(std::nullopt));
        QVERIFY(timer->state().waitingForTrackEnd);
        awaitTask(timer->notifyCurrentTrackCompleted(QStringLiteral("A")));
        QVERIFY(timer->state().isIdle());
        QCOMPARE(_afterTrackPauses, 1);
        QCOMPARE(_immediatePauses, 0);
    }

    void afterTrackModeWithNothingPlayingPausesAtOnce() {
        auto timer = makeTimer();
        // init left no current track, so there is none to wait for, and the deadline uses the
        // immediate pause although the mode is afterCurrentTrack.
        timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min);
        QVERIFY(timer->state().isIdle());
        QCOMPARE(_immediatePauses, 1);
    }

    void aCancelledWaitIgnoresALaterCompletion() {
        auto timer = makeTimer();
        _current = QStringLiteral("A");
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1s);
        // The deadline has passed and the timer is waiting for A. The cancel must drop that wait
        // too, or A's completion would still pause.
        timer->cancel();
        awaitTask(timer->notifyCurrentTrackCompleted(QStringLiteral("A")));
        QCOMPARE(_afterTrackPauses, 0);
    }

    // ---- the music binding -----------------------------------------------------------

    void afterTrackPausesTheNextTrackOfAnAdvancingQueue() {
        // Declared before the binding, whose callbacks refer to it, because locals are destroyed
        // in reverse order.
        FakePlayer player;
        auto [binding, timer] = bindTo(player);

        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min);
        QVERIFY(timer->state().waitingForTrackEnd);
        QCOMPARE(player.pauses, 0);

        // A ends and the queue goes on: the controller opens B.
        player.publish(PlaybackStatus::loading, QStringLiteral("B"));
        // The timer is idle as soon as publish returns, but the pause may need turns of the event
        // loop, so the next check polls for it.
        QVERIFY(timer->state().isIdle());
        // The pause is asked for while B is still loading, so B opens paused.
        QTRY_COMPARE_WITH_TIMEOUT(player.pauses, 1, 10000);
        // pauseOf leaves a loading player as it is, so the mark stays until the player itself
        // reports paused.
        QVERIFY(binding->hasPendingPause());
        player.publish(PlaybackStatus::paused, QStringLiteral("B"));
        QVERIFY(!binding->hasPendingPause());

        // A later manual play is not paused.
        player.publish(PlaybackStatus::playing, QStringLiteral("B"));
        // Runs the event loop for a while, so a second pause that was merely late would be caught.
        QTest::qWait(50);
        QCOMPARE(player.pauses, 1);
        QCOMPARE(player.state.status, PlaybackStatus::playing);
    }

    void afterTrackStopsAPlayerThatStartsTheNextTrackAnyway() {
        FakePlayer player;
        auto [binding, timer] = bindTo(player);
        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1s);
        // The next track reports playing before the binding's turn comes.
        player.publish(PlaybackStatus::loading, QStringLiteral("B"));
        player.publish(PlaybackStatus::playing, QStringLiteral("B"));
        // Checked with no event loop turn in between, so the pause must have happened inside the
        // publish call above.
        QCOMPARE(player.state.status, PlaybackStatus::paused);
        QTRY_VERIFY_WITH_TIMEOUT(!binding->hasPendingPause(), 10000);
        QTest::qWait(50);
        QCOMPARE(player.state.status, PlaybackStatus::paused);
    }

    void afterTrackAtTheEndOfTheQueueLeavesNoMark() {
        FakePlayer player;
        auto [binding, timer] = bindTo(player);
        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1s);
        // The state changes to completed and the track stays A, so there is no next track to hold
        // back.
        player.publish(PlaybackStatus::completed, QStringLiteral("A"));
        QVERIFY(timer->state().isIdle());
        QTRY_VERIFY_WITH_TIMEOUT(!binding->hasPendingPause(), 10000);
        // Playing A again must go through: a mark left over from the sleep timer would pause this
        // manual start.
        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        QTest::qWait(50);
        QCOMPARE(player.pauses, 0);
        QCOMPARE(player.state.status, PlaybackStatus::playing);
    }
};

MORAVINE_TEST_CORE_MAIN(SleepTimerTest)
#include "tst_sleep_timer.moc"
