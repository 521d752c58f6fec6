/*
 * Links a sleep timer to the audiobook player so that "end of track" means the end of a chapter.
 * Timer changes reach the binding, which marks the current chapter as the last to play; player
 * changes reach it too, and it tells the timer which chapter was left. The binding compares each
 * player state with the one before, so it must be attached before those changes arrive. The timer
 * owns the binding, and the binding refers back weakly.
 */
#include "features/audiobooks/application/audiobook_sleep_timer.h"

#include "core/providers/provider_container.h"

namespace moravine {

namespace {

// A finished task, for callbacks whose target no longer exists or has no action set.
QCoro::Task<void> done() { co_return; }

}  // namespace

AudiobookSleepTimerBinding::AudiobookSleepTimerBinding(StateReader readState, Actions actions, QObject *parent)
    : QObject(parent), _readState(std::move(readState)), _actions(std::move(actions)) {}

// Book "b7" at index 2 gives "b7:2". The book is part of the key so that the same index in another
// book counts as another chapter.
std::optional<QString> AudiobookSleepTimerBinding::chapterKey(const AudiobookPlaybackState &state) {
    if (state.bookId.isEmpty() || state.chapterIndex < 0) return std::nullopt;
    return state.bookId + QLatin1Char(':') + QString::number(state.chapterIndex);
}

void AudiobookSleepTimerBinding::attach(std::shared_ptr<SleepTimerController> timer) {
    _timer = timer;
    // Taken now so that the first player change already has a state to be compared with.
    _previous = _readState();
    connect(timer.get(), &SleepTimerController::stateChanged, this, &AudiobookSleepTimerBinding::onTimerStateChanged);
}

void AudiobookSleepTimerBinding::onTimerStateChanged() {
    const auto timer = _timer.lock();
    if (!timer) return;
    // Leaving the wait re-arms the binding, so a later wait marks its chapter again.
    if (!timer->state().waitingForTrackEnd) {
        _armed = false;
        return;
    }
    // The timer may change state many times during one wait; the stop is asked for on the first of
    // them only.
    if (_armed) return;
    _armed = true;
    if (_actions.stopAfterCurrentChapter) _actions.stopAfterCurrentChapter();
}

void AudiobookSleepTimerBinding::onPlayerStateChanged() {
    const AudiobookPlaybackState next = _readState();
    // The new state is stored before any early return, so the next comparison starts from the
    // latest state even when this change is ignored.
    const std::optional<AudiobookPlaybackState> previous = std::exchange(_previous, next);
    if (!previous) return;
    const std::optional<QString> previousKey = chapterKey(*previous);
    if (!previousKey) return;
    const bool stoppedInChapter = previous->isPlaying && !next.isPlaying;
    // Mere progress within a chapter stops here. Going from "b7:2" to "b7:3" passes, and so does a
    // change from playing to not playing within "b7:2".
    if (previousKey == chapterKey(next) && !stoppedInChapter) return;
    // The key is that of the chapter that was left, not the one playing now.
    if (const auto timer = _timer.lock()) timer->notifyCurrentTrackCompleted(previousKey);
}

QCoro::Task<void> AudiobookSleepTimerBinding::afterChapterEnded() {
    // The chapter current now is marked: after a change of chapter playback
    // pauses at the end of the new one; after a stop (the chapter's end, or
    // a pause during the wait) the same chapter stays marked until playback
    // reaches its end again.
    if (_actions.stopAfterCurrentChapter) _actions.stopAfterCurrentChapter();
    return done();
}

std::shared_ptr<SleepTimerController> AudiobookSleepTimerBinding::createTimer(
    const std::shared_ptr<AudiobookSleepTimerBinding> &binding, SleepTimerController::Clock clock,
    std::shared_ptr<SleepTimerScheduler> scheduler) {
    // Only the first callback below holds the binding strongly, which keeps it alive as long as
    // the timer has that callback. The binding's own link to the timer is weak, so the two form no
    // cycle.
    std::weak_ptr<AudiobookSleepTimerBinding> weak = binding;
    auto timer = std::make_shared<SleepTimerController>(
        [binding]() { return chapterKey(binding->_readState()); },
        [weak]() -> QCoro::Task<void> {
            if (const auto held = weak.lock()) return held->afterChapterEnded();
            return done();
        },
        [weak]() -> QCoro::Task<void> {
            if (const auto held = weak.lock(); held && held->_actions.pause) return held->_actions.pause();
            return done();
        },
        [weak]() {
            if (const auto held = weak.lock(); held && held->_actions.clearStopAfterCurrentChapter)
                held->_actions.clearStopAfterCurrentChapter();
        },
        std::move(clock), std::move(scheduler));
    binding->attach(timer);
    return timer;
}

const Provider<SleepTimerController> audiobookSleepTimerControllerProvider(
    QStringLiteral("audiobookSleepTimerControllerProvider"), [](ProviderRef &ref) {
        auto player = ref.read(audiobookPlayerProvider);
        // The actions and the state reader hold the player weakly, so the timer does not prolong
        // its life.
        std::weak_ptr<AudiobookPlayerController> weakPlayer = player;
        AudiobookSleepTimerBinding::Actions actions;
        actions.pause = [weakPlayer]() -> QCoro::Task<void> {
            if (const auto held = weakPlayer.lock()) return held->pause();
            return done();
        };
        actions.stopAfterCurrentChapter = [weakPlayer]() {
            if (const auto held = weakPlayer.lock()) held->stopAfterCurrentChapter();
        };
        actions.clearStopAfterCurrentChapter = [weakPlayer]() {
            if (const auto held = weakPlayer.lock()) held->clearStopAfterCurrentChapter();
        };
        auto binding = std::make_shared<AudiobookSleepTimerBinding>(
            [weakPlayer]() {
                const auto held = weakPlayer.lock();
                // With the player gone the binding reads a default state instead of failing.
                return held ? held->state() : AudiobookPlaybackState();
            },
            std::move(actions));
        auto timer = AudiobookSleepTimerBinding::createTimer(binding);
        // The binding is the receiver, so Qt drops the connection when it is destroyed.
        QObject::connect(player.get(), &AudiobookPlayerController::stateChanged, binding.get(),
                         &AudiobookSleepTimerBinding::onPlayerStateChanged);
        ref.bindChanges(timer.get(), &SleepTimerController::stateChanged);
        // This capture holds the timer, and through it the binding, until the provider is disposed
        // of.
        ref.onDispose([timer]() { timer->dispose(); });
        return timer;
    });

}  // namespace moravine
