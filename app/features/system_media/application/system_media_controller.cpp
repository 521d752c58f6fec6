/*
 * Feeds the player's state to the operating system's media presentation and passes its buttons,
 * seeks and mode requests back to the player's callbacks. The sync methods update _published, the
 * state last handed over or about to be, and queue platform jobs from it; single-shot timers hold
 * back changes that touch only the position or the lyric. Platform jobs and player actions wait in
 * two separate chains. The signals arrive only after start, and dispose is final. Queued jobs
 * share a disposed flag instead of holding the controller, so they can outlive it.
 */
#include "features/system_media/application/system_media_controller.h"

#include "core/async/completer.h"
#include "core/diagnostics/diag_log.h"

#include <cmath>

namespace moravine {

namespace {

QCoro::Task<void> completedTask() { co_return; }

// Clears the platform's presentation; a failure is logged.
QCoro::Task<void> clearPlatform(std::shared_ptr<SystemMediaPlatform> platform) {
    // dispose does not await this task, so the shared pointer in the parameter keeps the platform
    // alive until clearing ends, and errors have to be caught here.
    if (!platform) co_return;
    try {
        auto clearing = platform->clear();
        co_await std::move(clearing);
    } catch (...) {
        logSystemMediaFailure(QStringLiteral("clear_on_dispose"), std::current_exception());
    }
}

// One platform job: skipped when the controller was disposed before its turn.
QCoro::Task<void> runPlatformJob(std::shared_ptr<bool> disposed, QString label,
                                 std::function<QCoro::Task<void>()> job, std::shared_ptr<Completer<void>> done) {
    if (!*disposed) {
        try {
            auto task = job();
            co_await std::move(task);
        } catch (...) {
            logSystemMediaFailure(label, std::current_exception());
        }
    }
    // Completed after success, failure and a skipped job alike, so whoever awaits the future is
    // released and gets no error from the job.
    done->complete();
}

// One player action from the operating system, then (for buttons, not seeks)
// the platform's post-action step.
QCoro::Task<void> runActionJob(std::shared_ptr<bool> disposed, std::shared_ptr<SystemMediaPlatform> platform,
                               QString label, SystemMediaCallbacks::Action callback, bool runAfterAction) {
    try {
        // An unset callback is passed over, yet a button still gets its post-action step, as it
        // does after a callback that threw.
        if (callback) {
            auto task = callback();
            co_await std::move(task);
        }
    } catch (...) {
        logSystemMediaFailure(label, std::current_exception());
    }
    // The flag is read after the callback because the controller may have been disposed while the
    // callback was waiting.
    if (!runAfterAction || *disposed) co_return;
    try {
        auto task = platform->afterAction();
        co_await std::move(task);
    } catch (...) {
        logSystemMediaFailure(QStringLiteral("after_action"), std::current_exception());
    }
}

}  // namespace

void logSystemMediaFailure(const QString &label, std::exception_ptr error) {
    DiagLog::warn(QStringLiteral("system_media"), QStringLiteral("fallback_after_error"),
                  {{QStringLiteral("step"), label}}, error);
}

SystemMediaController::SystemMediaController(std::shared_ptr<SystemMediaPlatform> platform,
                                             SystemMediaCallbacks callbacks, Now now)
    : _platform(std::move(platform)), _callbacks(std::move(callbacks)), _now(std::move(now)) {
    if (!_now) _now = []() { return Clock::now(); };
    _lyricTimer.setSingleShot(true);
    connect(&_lyricTimer, &QTimer::timeout, this, &SystemMediaController::_onLyricTimer);
    _positionTimer.setSingleShot(true);
    connect(&_positionTimer, &QTimer::timeout, this, [this]() {
        if (_disposed || !_published) return;
        // Only the position is replaced. A lyric or switch changed during the wait is already in
        // _published and goes out with it.
        _published->positionMs = _pendingPosition;
        _lastPublication = _now();
        _queuePublish(QStringLiteral("publish_position"));
    });
}

SystemMediaController::~SystemMediaController() { dispose(); }

void SystemMediaController::start() {
    // A second call while connected does nothing; connecting again would deliver each request
    // twice.
    if (_disposed || !_subscriptions.isEmpty()) return;
    _subscriptions << connect(_platform.get(), &SystemMediaPlatform::actionRequested, this,
                              &SystemMediaController::handleAction);
    _subscriptions << connect(_platform.get(), &SystemMediaPlatform::seekRequested, this,
                              &SystemMediaController::handleSeek);
    _subscriptions << connect(_platform.get(), &SystemMediaPlatform::playbackModeRequested, this,
                              &SystemMediaController::handlePlaybackMode);
}

void SystemMediaController::dispose() {
    if (_disposed) return;
    // _disposed stops the controller's own methods, while the shared flag reaches jobs that are
    // already queued, which then skip their platform call.
    _disposed = true;
    *_disposedFlag = true;
    _cancelLyricTimer();
    _positionTimer.stop();
    for (const auto &subscription : std::as_const(_subscriptions)) disconnect(subscription);
    _subscriptions.clear();
    // What this controller showed goes with it: the controller of the next
    // player mode starts from an empty presentation (and publishes its own).
    if (_published) {
        _published.reset();
        // Called directly and not through _queuePlatform, because runPlatformJob would skip the
        // clearing now that the flag is set.
        clearPlatform(_platform);
    }
}

// ---- publishing ----------------------------------------------------------------

QCoro::Task<void> SystemMediaController::syncState(std::optional<SystemMediaState> state) {
    if (_disposed) return completedTask();
    if (!state) {
        _cancelLyricTimer();
        _positionTimer.stop();
        if (!_published) return completedTask();
        _published.reset();
        // With both times forgotten, the next state and the next lyric go out without waiting for
        // an interval.
        _lastPublication.reset();
        _lastLyricPublication.reset();
        auto platform = _platform;
        return _queuePlatform(QStringLiteral("clear"), [platform]() { return platform->clear(); });
    }
    const Clock::time_point now = _now();
    // The report equals what is published, so a held position is dropped. With 10000 ms published
    // and 12000 ms waiting, a report of 10000 ms leaves nothing to send.
    if (_published && _published->matchesPresentation(*state) && _published->positionMs == state->positionMs) {
        _positionTimer.stop();
        return completedTask();
    }
    if (_published && _published->matchesPresentation(*state) && _lastPublication &&
        now - *_lastPublication < publicationInterval) {
        // The last position of a burst goes out when the interval ends (a
        // seek while paused is not followed by another report).
        _pendingPosition = state->positionMs;
        // Each further report replaces the pending position and restarts the timer with the
        // shorter rest, so the end of the wait does not move. Rounding up keeps the timer from
        // firing before the interval is over: a rest of 0.4 ms becomes 1 ms.
        _positionTimer.start(std::chrono::ceil<std::chrono::milliseconds>(publicationInterval - (now - *_lastPublication)));
        return completedTask();
    }
    // This state goes out now with its own position, so a position still waiting is out of date
    // and must not follow it.
    _positionTimer.stop();
    _published = std::move(state);
    _lastPublication = now;
    return _queuePublish(QStringLiteral("publish"));
}

QCoro::Task<void> SystemMediaController::syncCurrentLyric(QString text) {
    if (_disposed) return completedTask();
    const QString trimmed = text.trimmed();
    // The comparison uses trimmed text, so a line that differs only in its outer spaces causes no
    // publication.
    if (trimmed == _lastLyric) return completedTask();
    _lastLyric = trimmed;
    if (!_published || !_published->isMusic()) return completedTask();
    // The lyric enters _published at once even when its own publication has to wait, so another
    // publication in the meantime already carries it.
    _published = _published->copyWith({.currentLyric = trimmed});
    const Clock::time_point now = _now();
    _cancelLyricTimer();
    // An empty line skips the wait, so that the previous line does not stay visible after it has
    // ended.
    if (trimmed.isEmpty() || !_lastLyricPublication || now - *_lastLyricPublication >= lyricInterval) {
        _lastLyricPublication = now;
        return _queuePublish(QStringLiteral("publish_lyric"));
    }
    // The rest counts from the last lyric publication, not from this call. Lines arriving in quick
    // succession restart the timer towards the same moment, and the newest one is what goes out.
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(lyricInterval - (now - *_lastLyricPublication));
    _lyricDue = now + rest;
    _lyricTimer.start(rest);
    return completedTask();
}

QCoro::Task<void> SystemMediaController::syncDesktopLyricsEnabled(bool enabled) {
    if (_disposed || enabled == _lastDesktopLyricsEnabled) return completedTask();
    _lastDesktopLyricsEnabled = enabled;
    if (!_published || !_published->isMusic()) return completedTask();
    _published = _published->copyWith({.desktopLyricsEnabled = enabled});
    return _queuePublish(QStringLiteral("publish_desktop_lyrics"));
}

QCoro::Task<void> SystemMediaController::syncLyricsAboveTitle(bool enabled) {
    // Compared with the published state itself; a call while nothing is published is dropped and
    // not remembered.
    if (_disposed || !_published || _published->lyricsAboveTitle == enabled) return completedTask();
    _published = _published->copyWith({.lyricsAboveTitle = enabled});
    return _queuePublish(QStringLiteral("publish_lyrics_above_title"));
}

QCoro::Task<void> SystemMediaController::syncConcurrentPlaybackEnabled(bool enabled) {
    if (_disposed) return completedTask();
    // The switch is not part of the presentation, so it is sent even while nothing is published,
    // and repeated values are not filtered.
    auto platform = _platform;
    return _queuePlatform(QStringLiteral("concurrent_playback"),
                          [platform, enabled]() { return platform->setConcurrentPlaybackEnabled(enabled); });
}

std::optional<std::chrono::milliseconds> SystemMediaController::pendingLyricDelay() const {
    if (!_lyricDue || !_lyricTimer.isActive()) return std::nullopt;
    // The due time can pass before the event loop delivers the timeout; the lower bound answers
    // zero then instead of a negative delay.
    return std::max(std::chrono::milliseconds(0),
                    std::chrono::ceil<std::chrono::milliseconds>(*_lyricDue - _now()));
}

void SystemMediaController::_cancelLyricTimer() {
    _lyricTimer.stop();
    _lyricDue.reset();
}

void SystemMediaController::_onLyricTimer() {
    _lyricDue.reset();
    if (_disposed || !_published) return;
    _lastLyricPublication = _now();
    _queuePublish(QStringLiteral("publish_lyric"));
}

QCoro::Task<void> SystemMediaController::_queuePublish(QString label) {
    auto platform = _platform;
    // The job gets a copy taken now, so it publishes this state even if _published is changed or
    // reset before its turn. Callers must make sure that _published holds a value.
    SystemMediaState state = *_published;
    return _queuePlatform(std::move(label), [platform, state]() { return platform->publish(state); });
}

QCoro::Task<void> SystemMediaController::_queuePlatform(QString label, std::function<QCoro::Task<void>()> job) {
    auto done = std::make_shared<Completer<void>>();
    auto disposed = _disposedFlag;
    // The arguments are copied into the coroutine, so a waiting job needs neither this lambda nor
    // the controller. The returned future stands for this job alone, not for the whole chain.
    _platformChain.enqueue(label, [disposed, label, job, done]() { return runPlatformJob(disposed, label, job, done); });
    return done->future();
}

// The controller must be owned by a shared_ptr, otherwise shared_from_this throws and the error
// surfaces in the returned task.
QCoro::Task<void> SystemMediaController::drain() {
    // The action chain is read after the first wait: hold the controller.
    const auto self = shared_from_this();
    auto platform = self->_platformChain.drain();
    co_await std::move(platform);
    auto actions = self->_actionChain.drain();
    co_await std::move(actions);
}

// ---- actions -------------------------------------------------------------------

void SystemMediaController::handleAction(SystemMediaAction action) {
    if (_disposed) return;
    SystemMediaCallbacks::Action callback;
    switch (action) {
    case SystemMediaAction::cycleMode: callback = _callbacks.cycleMode; break;
    case SystemMediaAction::previous: callback = _callbacks.previous; break;
    case SystemMediaAction::play: callback = _callbacks.play; break;
    case SystemMediaAction::pause: callback = _callbacks.pause; break;
    case SystemMediaAction::next: callback = _callbacks.next; break;
    case SystemMediaAction::toggleFavorite: callback = _callbacks.toggleFavorite; break;
    case SystemMediaAction::toggleDesktopLyrics: callback = _callbacks.toggleDesktopLyrics; break;
    }
    // An action without a callback is queued all the same, because the true asks for the
    // platform's post-action step.
    _queueAction(systemMediaActionName(action), std::move(callback), true);
}

void SystemMediaController::handleSeek(std::chrono::milliseconds position) {
    if (_disposed) return;
    SystemMediaCallbacks::Action callback;
    // The callback and the position are copied, since the job may run after the controller is
    // gone. An unset seek stays an empty callback.
    if (_callbacks.seek) callback = [seek = _callbacks.seek, position]() { return seek(position); };
    _queueAction(QStringLiteral("seek"), std::move(callback), false);
}

void SystemMediaController::handlePlaybackMode(PlaybackMode mode) {
    if (_disposed) return;
    SystemMediaCallbacks::Action callback;
    if (_callbacks.setPlaybackMode)
        callback = [set = _callbacks.setPlaybackMode, mode]() { return set(mode); };
    _queueAction(QStringLiteral("set_playback_mode"), std::move(callback), false);
}

void SystemMediaController::_queueAction(QString label, SystemMediaCallbacks::Action callback, bool runAfterAction) {
    auto disposed = _disposedFlag;
    auto platform = _platform;
    // Without a reference to the controller, an action queued before dispose can still reach the
    // player; only its post-action step is dropped.
    _actionChain.enqueue(label, [disposed, platform, label, callback, runAfterAction]() {
        return runActionJob(disposed, platform, label, callback, runAfterAction);
    });
}

}  // namespace moravine
