/*
 * Runs the player's delayed checks as timers that capture the values they were armed with and
 * compare them with what the hooks answer on firing. Arming a check replaces the earlier timer of
 * its kind, so at most one of each waits. Timers hold the object weakly, and a check whose
 * operation was superseded ends without a report. Engine reports come in two ways: checkPosition()
 * sorts them against a pending seek, and positionReported() raises the tick by which a waiting
 * error is judged.
 */
#include "features/audiobooks/application/audiobook_playback_watchdogs.h"

#include <cstdlib>

namespace moravine {

namespace {

using namespace std::chrono_literals;

// Applies on both sides of the target: a seek to 60000 is confirmed by anything from 59000 to
// 61000.
constexpr qint64 kPositionMatchMs = 1000;
// While playing, the first report may arrive after the stream has moved on: for a target of 60000,
// 75000 still confirms and 75001 does not.
constexpr qint64 kPlayingLeadMs = 15000;
constexpr auto kPositionGuard = 6000ms;
constexpr auto kStartGuard = 10000ms;
// Movement up to this much still counts as standing still.
constexpr qint64 kStartStillMs = 500;
constexpr auto kPauseConfirm = 1400ms;
constexpr qint64 kPauseDriftMs = 700;
constexpr auto kEndCheck = 700ms;
constexpr qint64 kEndGrowthMs = 250;
constexpr auto kErrorConfirmBusy = 10000ms;
constexpr auto kErrorConfirm = 1500ms;

}  // namespace

// Shared ownership is required: the timers take weak_from_this(), which would be empty for an
// object no shared_ptr owns, and their checks would then never report. The constructor is private,
// so make_shared cannot be used.
std::shared_ptr<AudiobookPlaybackWatchdogs> AudiobookPlaybackWatchdogs::create(std::shared_ptr<PlayerClock> clock,
                                                                               Hooks hooks) {
    return std::shared_ptr<AudiobookPlaybackWatchdogs>(new AudiobookPlaybackWatchdogs(std::move(clock), std::move(hooks)));
}

// A null clock is replaced, so arming can use _clock unchecked. The hooks are called without a
// check, so the owner has to set them all.
AudiobookPlaybackWatchdogs::AudiobookPlaybackWatchdogs(std::shared_ptr<PlayerClock> clock, Hooks hooks)
    : _clock(clock ? std::move(clock) : std::make_shared<PlayerClock>()), _hooks(std::move(hooks)) {}

AudiobookPlaybackWatchdogs::~AudiobookPlaybackWatchdogs() { cancelAll(); }

void AudiobookPlaybackWatchdogs::cancel(std::shared_ptr<PlayerTimer> &timer) {
    if (timer) timer->cancel();
    timer.reset();
}

void AudiobookPlaybackWatchdogs::clearPositionGuard() {
    cancel(_positionTimer);
    _positionTarget.reset();
    _positionToken = 0;
    _positionExpectsPlaying = false;
}

// A second call re-aims the guard and restarts its 6 s, even under the same token.
void AudiobookPlaybackWatchdogs::guardPosition(qint64 targetMs, quint64 token, bool expectsPlaying) {
    cancel(_positionTimer);
    _positionTarget = targetMs;
    _positionToken = token;
    _positionExpectsPlaying = expectsPlaying;
    const std::weak_ptr<AudiobookPlaybackWatchdogs> weak = weak_from_this();
    _positionTimer = _clock->startTimer(kPositionGuard, [weak, targetMs, token]() {
        const auto self = weak.lock();
        if (!self || !self->_hooks.isCurrentToken(token)) return;
        // A timer that was set for an earlier target must not clear the guard that replaced it.
        if (self->_positionTarget != targetMs || self->_positionToken != token) return;
        self->_positionTimer.reset();
        // Cleared before the hook runs, so a guard armed from inside the hook survives.
        self->clearPositionGuard();
        self->_hooks.positionTimedOut();
    });
}

AudiobookPlaybackWatchdogs::PositionCheck AudiobookPlaybackWatchdogs::checkPosition(qint64 absoluteMs,
                                                                                    quint64 currentToken) {
    if (!_positionTarget) return PositionCheck::free;
    // The guard stays in place here; a report under another token neither confirms nor ends the
    // wait.
    if (_positionToken != currentToken) return PositionCheck::stale;
    const qint64 target = *_positionTarget;
    const bool near = std::llabs(absoluteMs - target) <= kPositionMatchMs;
    const bool ahead = _positionExpectsPlaying && absoluteMs > target && absoluteMs <= target + kPlayingLeadMs;
    // With a target of 60000, a report of 40000 is dropped and the guard keeps waiting; 70000
    // confirms only if playing was expected.
    if (!near && !ahead) return PositionCheck::stale;
    clearPositionGuard();
    return PositionCheck::confirmed;
}

void AudiobookPlaybackWatchdogs::armStart(quint64 generation, qint64 originMs, quint64 token) {
    cancel(_startTimer);
    const std::weak_ptr<AudiobookPlaybackWatchdogs> weak = weak_from_this();
    _startTimer = _clock->startTimer(kStartGuard, [weak, generation, originMs, token]() {
        const auto self = weak.lock();
        if (!self || !self->_hooks.isCurrent(generation, token) || !self->_hooks.isPlaying()) return;
        self->_startTimer.reset();
        // Compared with the origin given at arming: from 60000, a last confirmed position of 60400
        // is a stall, 60600 is not.
        if (std::llabs(self->_hooks.actualPositionMs() - originMs) <= kStartStillMs) self->_hooks.startStalled();
    });
}

void AudiobookPlaybackWatchdogs::cancelStart() { cancel(_startTimer); }

void AudiobookPlaybackWatchdogs::armPauseConfirmation(quint64 generation, quint64 token, qint64 pausedAtMs) {
    cancel(_pauseTimer);
    const std::weak_ptr<AudiobookPlaybackWatchdogs> weak = weak_from_this();
    _pauseTimer = _clock->startTimer(kPauseConfirm, [weak, generation, token, pausedAtMs]() {
        const auto self = weak.lock();
        if (!self || self->_hooks.isPlaying() || !self->_hooks.isCurrent(generation, token)) return;
        self->_pauseTimer.reset();
        // Paused at 60000, a position of 60700 is still accepted as the engine running out; 60701
        // counts as a leak.
        if (self->_hooks.actualPositionMs() > pausedAtMs + kPauseDriftMs) self->_hooks.pauseLeaked();
    });
}

void AudiobookPlaybackWatchdogs::cancelPauseConfirmation() { cancel(_pauseTimer); }

void AudiobookPlaybackWatchdogs::armEndOfMedia(quint64 generation, quint64 token) {
    if (!_hooks.mayHaveEnded()) return;
    cancel(_endTimer);
    // Taken at arming, so the timer can tell whether the stream went on during the wait.
    const qint64 reached = _hooks.reachedMs();
    const std::weak_ptr<AudiobookPlaybackWatchdogs> weak = weak_from_this();
    _endTimer = _clock->startTimer(kEndCheck, [weak, generation, token, reached]() {
        const auto self = weak.lock();
        if (!self || !self->_hooks.isCurrent(generation, token)) return;
        self->_endTimer.reset();
        // Asked a second time because the engine may have resumed meanwhile. With 120000 reached
        // at arming, 120250 still means the end and 120251 means the stream is alive.
        if (self->_hooks.mayHaveEnded() && self->_hooks.reachedMs() <= reached + kEndGrowthMs)
            self->_hooks.endOfMedia();
    });
}

void AudiobookPlaybackWatchdogs::cancelEndOfMedia() { cancel(_endTimer); }

void AudiobookPlaybackWatchdogs::positionReported() {
    // An error stored at tick 5 is cancelled by the next report, which makes the tick 6.
    ++_positionTick;
    if (_error && _error->tick < _positionTick) cancelError();
}

void AudiobookPlaybackWatchdogs::reportError(QString message, quint64 generation, quint64 token, bool busy) {
    // A new error replaces the waiting one and restarts the delay, so a burst of errors leads to
    // one report, that of the last.
    cancelError();
    _error = ErrorCandidate{generation, token, _positionTick, std::move(message)};
    const ErrorCandidate candidate = *_error;
    const std::weak_ptr<AudiobookPlaybackWatchdogs> weak = weak_from_this();
    _errorTimer = _clock->startTimer(busy ? kErrorConfirmBusy : kErrorConfirm, [weak, candidate]() {
        const auto self = weak.lock();
        if (!self || !self->_error) return;
        const ErrorCandidate &pending = *self->_error;
        const bool same = pending.generation == candidate.generation && pending.token == candidate.token
                          && pending.tick == candidate.tick && pending.message == candidate.message;
        if (!same) return;
        // Ends the life of what `pending` refers to; from here on only the captured candidate may
        // be used.
        self->_error.reset();
        self->_errorTimer.reset();
        if (!self->_hooks.isCurrent(candidate.generation, candidate.token) || self->_positionTick > candidate.tick)
            return;
        self->_hooks.errorConfirmed(candidate.message);
    });
}

void AudiobookPlaybackWatchdogs::cancelError() {
    _error.reset();
    cancel(_errorTimer);
}

void AudiobookPlaybackWatchdogs::cancelAll() {
    clearPositionGuard();
    cancel(_startTimer);
    cancel(_pauseTimer);
    cancel(_endTimer);
    cancelError();
}

}  // namespace moravine
