// The sleep timer with an injected clock and scheduler: the countdown, the
// deadline in both modes, stale timers after a restart or cancel, and the
// music binding's after-track pause at the end of the queue and in a queue
// that goes on to the next track.

#include "features/player/application/sleep_timer_controller.h"
#include "features/player/domain/player_errors.h"

#include "support/await_task.h"
#include "support/test_env.h"

#include <QtTest>

#include <map>

using namespace moravine;
using namespace std::chrono_literals;
using moravine::test::awaitTask;

namespace {

// Timers that fire only when the test moves the clock.
class ManualScheduler : public SleepTimerScheduler {
public:
    struct Entry {
        qint64 due;
        qint64 interval;  // 0: one shot
        std::function<void()> action;
        bool cancelled = false;
    };
    class Task : public SleepTimerTask {
    public:
        explicit Task(std::shared_ptr<Entry> entry) : _entry(std::move(entry)) {}
        void cancel() override { _entry->cancelled = true; }

    private:
        std::shared_ptr<Entry> _entry;
    };

    QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T22:00:00Z"), Qt::ISODate);
    std::vector<std::shared_ptr<Entry>> entries;
    int armed = 0;

    std::unique_ptr<SleepTimerTask> schedule(std::chrono::milliseconds delay, std::function<void()> action) override {
        return add(delay.count(), 0, std::move(action));
    }
    std::unique_ptr<SleepTimerTask> schedulePeriodic(std::chrono::milliseconds interval,
                                                    std::function<void()> action) override {
        return add(interval.count(), interval.count(), std::move(action));
    }

    int active() const {
        return int(std::count_if(entries.begin(), entries.end(), [](const auto &e) { return !e->cancelled; }));
    }

    // Moves the clock in steps of at most `step`, running what falls due.
    void advance(std::chrono::milliseconds by, std::chrono::milliseconds step = 250ms) {
        const QDateTime end = now.addMSecs(by.count());
        while (now < end) {
            now = std::min(end, now.addMSecs(step.count()));
            runDue();
        }
    }
    void runDue() {
        bool ran = true;
        while (ran) {
            ran = false;
            for (size_t i = 0; i < entries.size(); ++i) {
                auto entry = entries[i];
                if (entry->cancelled || entry->due > now.toMSecsSinceEpoch()) continue;
                if (entry->interval > 0)
                    entry->due += entry->interval;
                else
                    entry->cancelled = true;
                entry->action();
                ran = true;
            }
        }
    }

private:
    std::unique_ptr<SleepTimerTask> add(qint64 delay, qint64 interval, std::function<void()> action) {
        auto entry = std::make_shared<Entry>(Entry{now.toMSecsSinceEpoch() + delay, interval, std::move(action)});
        entries.push_back(entry);
        ++armed;
        return std::make_unique<Task>(entry);
    }
};

// The player as the binding sees it.
struct FakePlayer {
    PlaybackState state;
    int pauses = 0;
    SleepTimerMusicBinding *binding = nullptr;

    void publish(PlaybackStatus status, const std::optional<QString> &trackId) {
        state.status = status;
        if (trackId)
            state.currentTrack = Track(*trackId, *trackId);
        else
            state.currentTrack.reset();
        if (binding) binding->onPlayerStateChanged();
    }
};

QCoro::Task<void> pauseOf(FakePlayer *player) {
    ++player->pauses;
    // What a real player does when asked to pause.
    if (player->state.status == PlaybackStatus::playing) player->publish(PlaybackStatus::paused, player->state.currentTrack ? std::optional(player->state.currentTrack->id) : std::nullopt);
    co_return;
}

}  // namespace

class SleepTimerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<ManualScheduler> _scheduler;
    std::optional<QString> _current;
    int _immediatePauses = 0;
    int _afterTrackPauses = 0;
    int _cancels = 0;

    std::shared_ptr<SleepTimerController> makeTimer(bool withCancel = false) {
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
                co_return;
            },
            withCancel ? std::function<void()>([this] { ++_cancels; }) : std::function<void()>(),
            [scheduler] { return scheduler->now; }, scheduler);
    }

private slots:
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
        timer->startFor(30min, SleepTimerStopMode::immediately);
        QCOMPARE(timer->state().remaining, 30min);
        QCOMPARE(timer->state().endAt, std::optional(_scheduler->now.addSecs(1800)));
        _scheduler->advance(3s);
        QCOMPARE(timer->state().remaining, 30min - 3s);
        QVERIFY(published.size() >= 4);
        QVERIFY(std::is_sorted(published.rbegin(), published.rend()));
        _scheduler->advance(30min);
        QVERIFY(timer->state().isIdle());
        QCOMPARE(_immediatePauses, 1);
        QCOMPARE(_scheduler->active(), 0);
    }

    void invalidStartsChangeNothing() {
        auto timer = makeTimer();
        timer->startFor(10min, SleepTimerStopMode::immediately);
        const SleepTimerState before = timer->state();
        const int armed = _scheduler->armed;
        try {
            timer->startFor(0ms, SleepTimerStopMode::immediately);
            QFAIL("zero accepted");
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("duration"));
            QCOMPARE(error.message, QStringLiteral("Must be greater than zero."));
        }
        try {
            timer->startUntil(_scheduler->now, SleepTimerStopMode::immediately);
            QFAIL("now accepted");
        } catch (const PlayerArgumentError &error) {
            QCOMPARE(error.name, QStringLiteral("endAt"));
            QCOMPARE(error.message, QStringLiteral("Must be in the future."));
        }
        QCOMPARE(timer->state(), before);
        QCOMPARE(_scheduler->armed, armed);
        _scheduler->advance(10min);
        QCOMPARE(_immediatePauses, 1);

        timer->dispose();
        QVERIFY_THROWS_EXCEPTION(PlayerStateError, timer->startFor(1min, SleepTimerStopMode::immediately));
        timer->cancel();
        timer->dispose();
    }

    void aSecondStartReplacesTheFirst() {
        auto timer = makeTimer();
        timer->startFor(1min, SleepTimerStopMode::immediately);
        timer->startFor(5min, SleepTimerStopMode::immediately);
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
        QCOMPARE(_scheduler->active(), 0);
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
        timer->cancel();
        awaitTask(timer->notifyCurrentTrackCompleted(QStringLiteral("A")));
        QCOMPARE(_afterTrackPauses, 0);
    }

    // ---- the music binding -----------------------------------------------------------

    void afterTrackPausesTheNextTrackOfAnAdvancingQueue() {
        FakePlayer player;
        auto binding = std::make_shared<SleepTimerMusicBinding>([&player] { return player.state; },
                                                                [&player] { return pauseOf(&player); });
        player.binding = binding.get();
        std::weak_ptr<SleepTimerMusicBinding> weak = binding;
        auto scheduler = _scheduler;
        auto timer = std::make_shared<SleepTimerController>(
            [binding] { return binding->currentTrackId(); },
            [weak] { return SleepTimerMusicBinding::pauseAfterCurrentTrackOf(weak); },
            [weak] { return SleepTimerMusicBinding::pausePlaybackOf(weak); }, std::function<void()>(),
            [scheduler] { return scheduler->now; }, scheduler);
        binding->attach(timer);

        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min);
        QVERIFY(timer->state().waitingForTrackEnd);
        QCOMPARE(player.pauses, 0);

        // A ends and the queue goes on: the controller opens B.
        player.publish(PlaybackStatus::loading, QStringLiteral("B"));
        QVERIFY(timer->state().isIdle());
        // The pause is asked for while B is still loading, so B opens paused.
        QTRY_COMPARE_WITH_TIMEOUT(player.pauses, 1, 10000);
        QVERIFY(binding->hasPendingPause());
        player.publish(PlaybackStatus::paused, QStringLiteral("B"));
        QVERIFY(!binding->hasPendingPause());

        // A later manual play is not paused.
        player.publish(PlaybackStatus::playing, QStringLiteral("B"));
        QTest::qWait(50);
        QCOMPARE(player.pauses, 1);
        QCOMPARE(player.state.status, PlaybackStatus::playing);
    }

    void afterTrackStopsAPlayerThatStartsTheNextTrackAnyway() {
        FakePlayer player;
        auto binding = std::make_shared<SleepTimerMusicBinding>([&player] { return player.state; },
                                                                [&player] { return pauseOf(&player); });
        player.binding = binding.get();
        std::weak_ptr<SleepTimerMusicBinding> weak = binding;
        auto scheduler = _scheduler;
        auto timer = std::make_shared<SleepTimerController>(
            [binding] { return binding->currentTrackId(); },
            [weak] { return SleepTimerMusicBinding::pauseAfterCurrentTrackOf(weak); },
            [weak] { return SleepTimerMusicBinding::pausePlaybackOf(weak); }, std::function<void()>(),
            [scheduler] { return scheduler->now; }, scheduler);
        binding->attach(timer);
        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1s);
        // The next track reports playing before the binding's turn comes.
        player.publish(PlaybackStatus::loading, QStringLiteral("B"));
        player.publish(PlaybackStatus::playing, QStringLiteral("B"));
        QCOMPARE(player.state.status, PlaybackStatus::paused);
        QTRY_VERIFY_WITH_TIMEOUT(!binding->hasPendingPause(), 10000);
        QTest::qWait(50);
        QCOMPARE(player.state.status, PlaybackStatus::paused);
    }

    void afterTrackAtTheEndOfTheQueueLeavesNoMark() {
        FakePlayer player;
        auto binding = std::make_shared<SleepTimerMusicBinding>([&player] { return player.state; },
                                                                [&player] { return pauseOf(&player); });
        player.binding = binding.get();
        std::weak_ptr<SleepTimerMusicBinding> weak = binding;
        auto scheduler = _scheduler;
        auto timer = std::make_shared<SleepTimerController>(
            [binding] { return binding->currentTrackId(); },
            [weak] { return SleepTimerMusicBinding::pauseAfterCurrentTrackOf(weak); },
            [weak] { return SleepTimerMusicBinding::pausePlaybackOf(weak); }, std::function<void()>(),
            [scheduler] { return scheduler->now; }, scheduler);
        binding->attach(timer);
        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        timer->startFor(1s, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1s);
        player.publish(PlaybackStatus::completed, QStringLiteral("A"));
        QVERIFY(timer->state().isIdle());
        QTRY_VERIFY_WITH_TIMEOUT(!binding->hasPendingPause(), 10000);
        player.publish(PlaybackStatus::playing, QStringLiteral("A"));
        QTest::qWait(50);
        QCOMPARE(player.pauses, 0);
        QCOMPARE(player.state.status, PlaybackStatus::playing);
    }
};

MORAVINE_TEST_CORE_MAIN(SleepTimerTest)
#include "tst_sleep_timer.moc"
