// The audiobook sleep timer bound to an audiobook player: the immediate stop
// pauses the player; the after-chapter stop marks the chapter, ends when
// playback stops in it or the chapter changes, and leaves no mark behind
// once playback has stopped; cancelling clears the mark; a pause before the
// deadline or playback going on in the same chapter never ends the timer.

#include "features/audiobooks/application/audiobook_sleep_timer.h"

#include "support/manual_sleep_scheduler.h"

#include <QtTest>

using namespace moravine;
using namespace std::chrono_literals;

namespace {

// The player as the timer sees it: a state the test sets, and a record of
// the calls and of the chapter mark.
class ScriptedAudiobookPlayer : public AudiobookPlayerController {
public:
    AudiobookPlaybackState current;
    std::optional<int> mark;  // the marked chapter index
    int pauses = 0;

    const AudiobookPlaybackState &state() const override { return current; }
    QCoro::Task<void> pause() override {
        ++pauses;
        set([](AudiobookPlaybackState &s) { s.isPlaying = false; });
        co_return;
    }
    void stopAfterCurrentChapter() override {
        if (current.chapterIndex >= 0) mark = current.chapterIndex;
    }
    void clearStopAfterCurrentChapter() override { mark.reset(); }

    void set(const std::function<void(AudiobookPlaybackState &)> &change) {
        change(current);
        emit stateChanged();
    }
    // The end of the current chapter: pause when it is marked (the mark is
    // used up), else go on to the next.
    void chapterEnds() {
        if (mark == current.chapterIndex) {
            mark.reset();
            set([](AudiobookPlaybackState &s) { s.isPlaying = false; });
        } else {
            set([](AudiobookPlaybackState &s) { ++s.chapterIndex; });
        }
    }
};

}  // namespace

class AudiobookSleepTimerTest : public QObject {
    Q_OBJECT

    std::shared_ptr<test::ManualSleepScheduler> _scheduler;
    std::shared_ptr<ScriptedAudiobookPlayer> _player;
    std::shared_ptr<AudiobookSleepTimerBinding> _binding;
    std::shared_ptr<SleepTimerController> _timer;

private slots:
    void init() {
        _scheduler = std::make_shared<test::ManualSleepScheduler>();
        _player = std::make_shared<ScriptedAudiobookPlayer>();
        _player->current.bookId = "bk42";
        _player->current.chapterIndex = 5;
        _player->current.isPlaying = true;
        const std::weak_ptr<ScriptedAudiobookPlayer> player = _player;
        AudiobookSleepTimerBinding::Actions actions;
        actions.pause = [player] { return player.lock()->pause(); };
        actions.stopAfterCurrentChapter = [player] { player.lock()->stopAfterCurrentChapter(); };
        actions.clearStopAfterCurrentChapter = [player] { player.lock()->clearStopAfterCurrentChapter(); };
        _binding = std::make_shared<AudiobookSleepTimerBinding>([player] { return player.lock()->state(); }, actions);
        QObject::connect(_player.get(), &AudiobookPlayerController::stateChanged, _binding.get(),
                         &AudiobookSleepTimerBinding::onPlayerStateChanged);
        const auto scheduler = _scheduler;
        _timer = AudiobookSleepTimerBinding::createTimer(_binding, [scheduler] { return scheduler->now; }, _scheduler);
    }
    void cleanup() {
        _timer->dispose();
        _timer.reset();
        _binding.reset();
        _player.reset();
    }

    void chapterKey() {
        QCOMPARE(AudiobookSleepTimerBinding::chapterKey(_player->current), std::optional<QString>("bk42:5"));
        AudiobookPlaybackState none;
        QVERIFY(!AudiobookSleepTimerBinding::chapterKey(none));
        none.bookId = "b";
        QVERIFY(!AudiobookSleepTimerBinding::chapterKey(none));  // chapter -1
    }

    void immediateStopPausesWhereItIs() {
        _timer->startFor(30min, SleepTimerStopMode::immediately);
        _player->set([](AudiobookPlaybackState &s) { s.isPlaying = false; });  // a pause before the deadline
        _player->set([](AudiobookPlaybackState &s) { s.isPlaying = true; });
        QVERIFY(!_timer->state().isIdle());
        _scheduler->advance(30min, 1s);
        QCOMPARE(_player->pauses, 1);
        QVERIFY(_timer->state().isIdle());
        QVERIFY(!_player->mark);
    }

    void afterChapterStopsAtItsEndAndMarksItAgain() {
        _timer->startFor(10min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(10min, 1s);
        QVERIFY(_timer->state().waitingForTrackEnd);
        QCOMPARE(_timer->state().pendingTrackId, std::optional<QString>("bk42:5"));
        QCOMPARE(_player->mark, std::optional<int>(5));
        // Position reports within the chapter change nothing.
        _player->set([](AudiobookPlaybackState &s) { s.position = 1000ms; });
        QVERIFY(_timer->state().waitingForTrackEnd);

        _player->chapterEnds();
        QCOMPARE(_player->current.chapterIndex, 5);  // chapter 6 not opened
        QVERIFY(!_player->current.isPlaying);
        QVERIFY(_timer->state().isIdle());
        // The chapter current at the stop is marked again: playing on stops
        // at its end once more, then the chapters go on.
        QCOMPARE(_player->mark, std::optional<int>(5));
        QCOMPARE(_player->pauses, 0);

        _player->set([](AudiobookPlaybackState &s) { s.isPlaying = true; });
        _player->chapterEnds();
        QCOMPARE(_player->current.chapterIndex, 5);
        QVERIFY(!_player->current.isPlaying);
        QVERIFY(!_player->mark);
        _player->set([](AudiobookPlaybackState &s) { s.isPlaying = true; });
        _player->chapterEnds();
        QCOMPARE(_player->current.chapterIndex, 6);
        QVERIFY(_player->current.isPlaying);
    }

    void nextDuringTheWaitStopsAtTheEndOfTheNewChapter() {
        _timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min, 1s);
        QCOMPARE(_player->mark, std::optional<int>(5));
        _player->set([](AudiobookPlaybackState &s) { s.chapterIndex = 6; });
        QVERIFY(_timer->state().isIdle());
        QCOMPARE(_player->mark, std::optional<int>(6));
        _player->chapterEnds();
        QCOMPARE(_player->current.chapterIndex, 6);
        QVERIFY(!_player->current.isPlaying);
    }

    void aPauseDuringTheWaitEndsIt() {
        _timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min, 1s);
        _player->set([](AudiobookPlaybackState &s) { s.isPlaying = false; });
        QVERIFY(_timer->state().isIdle());
        QCOMPARE(_player->mark, std::optional<int>(5));  // the chapter paused in stays marked
    }

    void cancellingClearsTheMark() {
        _timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min, 1s);
        QCOMPARE(_player->mark, std::optional<int>(5));
        _timer->cancel();
        QVERIFY(!_player->mark);
        _player->chapterEnds();
        QCOMPARE(_player->current.chapterIndex, 6);
        QVERIFY(_player->current.isPlaying);
    }

    void withoutABookTheDeadlinePausesAtOnce() {
        _player->set([](AudiobookPlaybackState &s) {
            s.bookId.clear();
            s.chapterIndex = -1;
        });
        _timer->startFor(1min, SleepTimerStopMode::afterCurrentTrack);
        _scheduler->advance(1min, 1s);
        QCOMPARE(_player->pauses, 1);
        QVERIFY(_timer->state().isIdle());
    }
};

QTEST_GUILESS_MAIN(AudiobookSleepTimerTest)
#include "tst_audiobook_sleep_timer.moc"
