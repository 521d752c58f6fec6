/*
 * Turns key presses and requested actions into calls on the players, the favourites and the volume
 * preferences. handleKeyPress() looks a press up in the loaded bindings and gives a match to
 * start(), which runs dispatch() inside a wrapper that logs failures. dispatch() picks the target
 * by mode and action, and leaves volume and mute to stepVolume() and toggleMute(). Collaborators
 * are read from the provider container on each call, so the object itself holds just the clock,
 * the time of the last volume step and the remembered volume.
 */
#include "features/shortcuts/application/shortcut_dispatcher.h"

#include "core/async/discard_result.h"
#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "features/audiobooks/application/audiobook_mode.h"
#include "features/audiobooks/application/audiobook_player_controller.h"
#include "features/collections/application/collections_controller.h"
#include "features/player/application/player_controller.h"
#include "features/preferences/application/player_preferences_providers.h"
#include "features/shortcuts/application/shortcut_bindings_controller.h"
#include "features/shortcuts/application/shortcut_capture_active.h"

#include <QElapsedTimer>

#include <algorithm>

namespace moravine {

namespace {

qint64 monotonicNow() {
    // Started on first use, so readings count from that first call. stepVolume() uses only the
    // difference between two readings.
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

// dispatch(), stepVolume() and toggleMute() are plain functions that return another call's task,
// not coroutines. A path with nothing to do therefore needs a finished task to return.
QCoro::Task<void> shortcutDispatcherDone() { co_return; }

// Takes the task by value, so the coroutine frame keeps it alive after start() has dropped the
// task returned from here.
QCoro::Task<void> shortcutDispatcherLogFailure(QCoro::Task<void> task, ShortcutAction action) {
    try {
        co_await task;
    } catch (const std::exception &e) {
        DiagLog::warn(QStringLiteral("shortcuts"), QStringLiteral("shortcut_action_failed"),
                      {{QStringLiteral("action"), shortcutActionName(action)}}, e);
    }
}

bool audiobookMode() {
    return *ProviderContainer::instance().read(effectivePlayerModeProvider) == PlayerMode::audiobook;
}

}  // namespace

// An empty clock falls back to monotonicNow. The clock serves the volume throttle alone.
ShortcutDispatcher::ShortcutDispatcher(Clock clock) : _clock(clock ? std::move(clock) : Clock(monotonicNow)) {}

bool ShortcutDispatcher::handleKeyPress(const ShortcutKeyPress &press, bool focusTakesKeys) {
    auto &container = ProviderContainer::instance();
    if (container.read(shortcutCaptureActiveProvider)->value()) return false;
    if (focusTakesKeys) return false;
    const auto bindings = container.read(shortcutBindingsProvider);
    if (!bindings->state().hasData()) return false;
    // The first match in entries() order wins. The press counts as used once the action is
    // started, even if that action fails later.
    for (const auto &[action, binding] : bindings->state().bindings.entries()) {
        if (binding.matches(press)) {
            start(action);
            return true;
        }
    }
    return false;
}

void ShortcutDispatcher::start(ShortcutAction action) { shortcutDispatcherLogFailure(dispatch(action), action); }

QCoro::Task<void> ShortcutDispatcher::dispatch(ShortcutAction action) {
    auto &container = ProviderContainer::instance();
    const bool audiobook = audiobookMode();
    const auto music = container.read(playerControllerProvider);
    const auto book = container.read(audiobookPlayerProvider);
    switch (action) {
    case ShortcutAction::playPause:
        if (audiobook) return book->state().isPlaying ? book->pause() : book->play();
        return music->state().status == PlaybackStatus::playing ? music->pause() : music->play();
    case ShortcutAction::next:
    case ShortcutAction::seekForward:
        // Audiobooks have no ten-second seek here: both forward actions call next(), and both
        // backward ones call previous(). For music, seekForward at 42 s goes to 52 s.
        if (audiobook) return book->next();
        if (action == ShortcutAction::next) return music->next();
        return music->seek(music->state().position + std::chrono::milliseconds(seekStepMs));
    // For music, seekBackward at 4 s gives 4000 - 10000 = -6000 ms, which is raised to 0, the
    // start of the track.
    case ShortcutAction::previous:
    case ShortcutAction::seekBackward:
        if (audiobook) return book->previous();
        if (action == ShortcutAction::previous) return music->previous();
        // No upper clamp: the player deals with a target past the end.
        return music->seek(std::max(std::chrono::milliseconds(0),
                                    music->state().position - std::chrono::milliseconds(seekStepMs)));
    case ShortcutAction::volumeUp: return stepVolume(volumeStep);
    case ShortcutAction::volumeDown: return stepVolume(-volumeStep);
    case ShortcutAction::mute: return toggleMute();
    case ShortcutAction::toggleFavorite: {
        // The music player's track, also in audiobook mode.
        const auto &track = music->state().currentTrack;
        if (!track) return shortcutDispatcherDone();
        const auto collections = container.read(collectionsControllerProvider);
        const bool favourite = *container.read(isFavoriteTrackProvider(track->id));
        // Both calls give a result that is not needed here; discardResult() turns either one into
        // the plain task this method returns.
        return discardResult(favourite ? collections->removeFavoriteTrack(track->id)
                                      : collections->addFavoriteTrack(track->id));
    }
    }
    // Each case above returns, so this is reached only with a value outside the enum's named
    // actions.
    return shortcutDispatcherDone();
}

QCoro::Task<void> ShortcutDispatcher::stepVolume(int delta) {
    const qint64 now = _clock();
    // A step that comes too early is dropped, not queued, and does not move the mark: presses at
    // 0, 50 and 90 ms act at 0 and 90.
    if (_lastVolumeStepAt && now - *_lastVolumeStepAt < volumeStepIntervalMs) return shortcutDispatcherDone();
    _lastVolumeStepAt = now;
    const auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
    const auto &record = preferences->record();
    if (!record) return shortcutDispatcherDone();
    // The clamp keeps the volume within 0 to 100: a step up from 98 gives 100 instead of 103, and
    // a step down from 3 gives 0.
    if (audiobookMode())
        return preferences->setAudiobookVolume(std::clamp(record->audiobookVolume + delta, 0.0, 100.0));
    return preferences->setMusicVolume(std::clamp(record->musicVolume + delta, 0.0, 100.0));
}

QCoro::Task<void> ShortcutDispatcher::toggleMute() {
    const auto preferences = ProviderContainer::instance().read(playerPreferencesProvider);
    const auto &record = preferences->record();
    if (!record) return shortcutDispatcherDone();
    const bool audiobook = audiobookMode();
    const double volume = audiobook ? record->audiobookVolume : record->musicVolume;
    double target;
    // There is no separate mute flag: a volume of 0 counts as muted, however it got there. Muting
    // at 70 remembers 70 and sets 0; the next press sets 70 again.
    if (volume > 0) {
        _volumeBeforeMute = volume;
        target = 0;
    } else {
        // The lower bound of 1 keeps an unmute from ending near silence: a remembered 0.4 comes
        // back as 1.
        target = std::clamp(_volumeBeforeMute.value_or(50.0), 1.0, 100.0);
    }
    return audiobook ? preferences->setAudiobookVolume(target) : preferences->setMusicVolume(target);
}

}  // namespace moravine
