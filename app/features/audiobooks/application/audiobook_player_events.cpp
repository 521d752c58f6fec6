// AudiobookPlayer: engine events, seeking, failures, the watchdogs' hooks,
// the chapter's end and its segments.

#include "features/audiobooks/application/audiobook_player.h"

#include "core/async/timeout.h"
#include "core/diagnostics/diag_log.h"
#include "core/diagnostics/redaction.h"
#include "features/audiobooks/application/audiobook_player_internal.h"
#include "l10n/engine_failure_text.h"
#include "library/domain/bitrate_rules.h"

#include <algorithm>

namespace moravine {

namespace {

// As the music player's stream reconnects: two more attempts, the second
// after a pause.
constexpr int kChapterOpenRetries = 2;
constexpr PlayerClock::Duration kChapterOpenRetryDelay{2000};

}  // namespace

using namespace audiobook_player_internal;

// ---------------------------------------------------------------------------
// Seeking

QCoro::Task<void> AudiobookPlayer::seek(std::chrono::milliseconds position) { return seekChapter(position); }

// The sum is not bounded here; seekChapter limits it. At 10 s into the chapter, a delta of -30 s
// asks for -20 s and lands on the chapter's start.
QCoro::Task<void> AudiobookPlayer::seekBy(std::chrono::milliseconds delta) {
    return seekChapter(std::chrono::milliseconds(_state.chapterPositionMs()) + delta);
}

// The position is relative to the chapter and is turned into a media position first. With no
// stream loaded only the state moves; a stream that cannot seek is opened again at the target;
// otherwise the engine seeks. After each wait the generation and token are checked again, because
// a newer operation may have taken over.
QCoro::Task<void> AudiobookPlayer::seekChapter(std::chrono::milliseconds chapterPosition) {
    const auto self = shared_from_this();
    if (_disposed || !_state.chapter() || _state.isLoading) co_return;
    const quint64 generation = this->generation();
    const bool wasPlaying = _state.isPlaying;
    const qint64 requested = chapterPosition.count();
    // A chapter may begin partway into its media, so its start has to be added before the engine
    // or the saved progress can use the position.
    const qint64 start = _state.detail->mediaStartMsAt(_state.chapterIndex);
    const qint64 length = _state.chapterDurationMs();
    // With a start of 60000 and a length of 30000, a request for 40000 is cut to 29750 and gives
    // 89750. A chapter shorter than the margin gives its own start, since the upper limit is never
    // below 0. When the length is unknown only the lower limit holds.
    const qint64 target = length >= 1 ? start + std::clamp<qint64>(requested, 0, std::max<qint64>(0, length - kEndMarginMs))
                                      : start + std::max<qint64>(0, requested);
    if (_reopenOnPlay) {
        // Nothing is loaded (a restored book, a failed stream): the next
        // play opens the chapter at the new place.
        update([&](AudiobookPlaybackState &s) {
            s.absolutePositionMs = target;
            s.actualPositionMs = target;
            s.error.reset();
        });
        // Set rather than raised, so a move backwards lowers the furthest point too. Otherwise
        // onPosition would judge the progress of the next stream by a place the listener has left.
        _maxPositionMs = target;
        auto saving = persist();
        co_await std::move(saving);
        co_return;
    }

    // The remote outputs get the position within the chapter, while the local engine below gets
    // the position within the media.
    _outputs.seek(std::chrono::milliseconds(requested));

    // Taking a new token makes earlier seeks and opens stale: when they resume after a wait, their
    // isCurrent check fails and they leave the state alone.
    const quint64 token = ++_operationToken;
    _watchdogs->cancelError();
    // Armed before the engine is asked, so that onPosition can already tell late reports of the
    // old place from the first one near the target.
    _watchdogs->guardPosition(target, token, wasPlaying);
    // A copy, because the pointer leads into _state, which may be replaced while the tasks below
    // are awaited.
    const AudiobookChapter chapter = *_state.chapter();
    try {
        if (chapter.isStrm() || _streamTranscoded) {
            // The stream cannot seek: a new one starts at the target.
            update([&](AudiobookPlaybackState &s) {
                s.absolutePositionMs = target;
                s.actualPositionMs = target;
                s.isSeeking = true;
                s.isBuffering = true;
                s.error.reset();
            });
            // This branch does not clear isSeeking itself; onPosition clears it once the watchdogs
            // confirm a report for the target.
            auto resolving = _streams.select(chapter.trackId, target, chapter.isStrm());
            const AudiobookStreamSelection selection = co_await std::move(resolving);
            if (!isCurrent(generation, token)) co_return;
            auto opening = openStream(selection, wasPlaying, generation, token, target, chapter.isStrm());
            co_await std::move(opening);
            if (!isCurrent(generation, token)) co_return;
        } else {
            update([&](AudiobookPlaybackState &s) {
                s.absolutePositionMs = target;
                s.actualPositionMs = target;
                s.isSeeking = true;
                s.error.reset();
            });
            // The check is made when the task runs, not when it is handed to the chain, so a seek
            // that has been overtaken by then does not reach the engine.
            auto seeking = onChain([self, generation, token, target]() -> QCoro::Task<void> {
                if (!self->isCurrent(generation, token) || !self->_backend) return done();
                return self->_backend->seek(AudioPlayerBackend::Duration(target));
            });
            co_await std::move(seeking);
            if (!isCurrent(generation, token)) co_return;
            // The positions are written a second time because a report may have changed them while
            // the seek was awaited.
            update([&](AudiobookPlaybackState &s) {
                s.absolutePositionMs = target;
                s.actualPositionMs = target;
                s.isSeeking = false;
                s.isBuffering = false;
            });
        }
        // persist reads the position from the state, which holds the target by now.
        auto saving = persist();
        co_await std::move(saving);
    } catch (const std::exception &error) {
        // A seek that was replaced by a newer operation fails silently; showing its error would
        // stop the stream the newer one is using.
        if (isCurrent(generation, token))
            failPlayback(withError("audiobookPages.seekFailed", failureText(error)), true);
    }
}

QCoro::Task<void> AudiobookPlayer::replaySkippedIntro() {
    const auto self = shared_from_this();
    if (!_state.detail) co_return;
    dismissSkippedNotice();
    // Zero counts from the chapter, so this lands on the chapter's start in the media, not on the
    // start of the whole file.
    auto seeking = seekChapter(std::chrono::milliseconds(0));
    co_await std::move(seeking);
}

void AudiobookPlayer::dismissSkippedNotice() {
    update([](AudiobookPlaybackState &s) { s.skippedIntroSeconds.reset(); });
}

// ---------------------------------------------------------------------------
// Failures

void AudiobookPlayer::failPlayback(const QString &message, bool keepPosition) {
    // One failure is handled at a time. The engine may raise more errors while it is being
    // stopped, and those must not start a second run.
    if (_failing || _disposed) return;
    detach(runFailure(message, keepPosition), QStringLiteral("playback_failure_report_failed"));
}

QCoro::Task<void> AudiobookPlayer::runFailure(QString message, bool keepPosition) {
    const auto self = shared_from_this();
    if (_failing || _disposed) co_return;
    // From here acceptsEvents refuses engine events, so whatever the engine reports while it stops
    // cannot alter the position or start an advance.
    _failing = true;
    // Opens, seeks and retries still waiting become stale, and the number also shows after the
    // stop whether something newer has begun.
    const quint64 token = ++_operationToken;
    const quint64 generation = this->generation();
    // Read before the wait: absolutePositionMs when the position is to be kept, otherwise the last
    // position in actualPositionMs.
    const qint64 shown = keepPosition ? _state.absolutePositionMs : _state.actualPositionMs;
    cancelGuards();
    try {
        auto stopping = onChain([self, generation, token]() -> QCoro::Task<void> {
            if (!self->isCurrent(generation, token) || !self->_backend) return done();
            return self->_backend->stop();
        });
        // The wait is limited to kStopLimit, 2000 ms, so that an engine that never answers cannot
        // hold back the error.
        auto limited = withTimeout(std::move(stopping), kStopLimit);
        co_await std::move(limited);
    } catch (...) {
        // The engine may be stuck; the failure is reported anyway.
    }
    // If another operation took a token during the stop, the state belongs to it and this failure
    // is not written over it.
    if (!_disposed && token == _operationToken) {
        update([&](AudiobookPlaybackState &s) {
            standStill(s, shown);
            s.error = message;
        });
        // The engine holds no stream now: the next play opens the chapter
        // again where it stopped.
        _reopenOnPlay = true;
    }
    // Reached even when the stop throws, as the catch above swallows everything. Left set, the
    // flag would shut out all later engine events and failures.
    _failing = false;
}

// ---------------------------------------------------------------------------
// Engine events

bool AudiobookPlayer::acceptsEvents() const {
    // The generations differ between the start of a new one and the moment the state takes it
    // over; events arriving in that gap may come from the old stream and are refused.
    return !_disposed && !_failing && _state.generation == generation();
}

void AudiobookPlayer::onPosition(std::chrono::milliseconds position) {
    if (!acceptsEvents()) return;
    // The engine counts from the start of its stream, which may itself begin inside the media.
    // With an origin of 600000, a report of 1500 means 601500.
    const qint64 a = _streamOriginMs + position.count();
    // While a seek is guarded this decides whether the report counts at all. A stale one must
    // leave before anything below, or it would throw the position back and be recorded as
    // listening.
    switch (_watchdogs->checkPosition(a, _operationToken)) {
    case AudiobookPlaybackWatchdogs::PositionCheck::stale:
        // The report belongs to the stream before the seek.
        return;
    case AudiobookPlaybackWatchdogs::PositionCheck::confirmed:
        update([](AudiobookPlaybackState &s) { s.isSeeking = false; });
        break;
    case AudiobookPlaybackWatchdogs::PositionCheck::free:
        break;
    }
    // From now on onError no longer treats an error as a failed open, so it does not retry the
    // stream.
    _streamStarted = true;
    _watchdogs->positionReported();
    // Taken before the update below overwrites it; both the test for forward movement and the
    // listening record need the old value.
    const qint64 previous = _state.actualPositionMs;
    const bool forward = a > previous;
    // Audio that still moves forward has not ended, so a pending end is called off. The last line
    // of this method may arm it again.
    if (forward) _watchdogs->cancelEndOfMedia();
    update([a](AudiobookPlaybackState &s) {
        s.absolutePositionMs = a;
        s.actualPositionMs = a;
        s.isLoading = false;
        s.isBuffering = false;
    });
    _maxPositionMs = std::max(_maxPositionMs, a);
    // More than 500 ms of progress is needed: a chapter starting at 60000 must get beyond 60500.
    // Until then onCompleted, checkChapterBoundary and mayHaveEnded refuse to advance, so an early
    // end signal does not skip a chapter that has hardly begun.
    if (_state.detail && _state.detail->mediaStartMsAt(_state.chapterIndex) + 500 < _maxPositionMs)
        _progressedPastStart = true;
    if (forward) _watchdogs->cancelStart();
    // The stretch from the previous position to this one is offered as listening; when record
    // returns true, the collected listening is queued and sent.
    if (_listening.record(previous, a, _state.isPlaying, listeningPlace()))
        detach(flushListening(), QStringLiteral("listening_flush_failed"));
    saveProgressIfNeeded(a);
    checkChapterBoundary(a);
    checkSegments(a);
    // The listener wants playback but the engine reports that it is not playing. That may be an
    // end of media without a completion event, so the watchdog is armed.
    if (_state.isPlaying && !_backendPlaying) armEndOfMedia();
}

void AudiobookPlayer::onDuration(std::chrono::milliseconds duration) {
    if (_disposed || _state.generation != generation() || duration.count() <= 0) return;
    // A stream opened inside the media reports only what is left of it. With an origin of 600000
    // and a duration of 1200000 the media is 1800000 long.
    const qint64 d = _streamOriginMs > 0 ? _streamOriginMs + duration.count() : duration.count();
    // A time-shifted stream never replaces a known length.
    if (_state.mediaDurationMs < 1 || _streamOriginMs < 1)
        update([d](AudiobookPlaybackState &s) { s.mediaDurationMs = d; });
}

void AudiobookPlayer::onPlaying(bool playing) {
    if (!acceptsEvents()) return;
    // This is what the engine does, whereas _state.isPlaying is what the listener asked for. The
    // end-of-media checks rest on the difference between the two.
    _backendPlaying = playing;
    if (playing) {
        _watchdogs->cancelEndOfMedia();
    } else if (!_state.isPlaying) {
        // The pause was wanted, so a new listening stretch begins and the gap is not counted as
        // heard.
        _listening.restartStretch();
    } else {
        // The engine stopped although playback is wanted, which may be the end of the chapter.
        armEndOfMedia();
    }
}

void AudiobookPlayer::onBuffering(bool buffering) {
    if (!acceptsEvents()) return;
    update([buffering](AudiobookPlaybackState &s) { s.isBuffering = buffering; });
    // A stream waiting for data stands still for a reason other than its end, so the pending end
    // is dropped and armed again only when buffering is over.
    if (buffering)
        _watchdogs->cancelEndOfMedia();
    else if (_state.isPlaying && !_backendPlaying)
        armEndOfMedia();
}

void AudiobookPlayer::onCompleted(bool completed) {
    if (!acceptsEvents() || !completed) return;
    // The chapter boundary or the watchdog may have noticed the same end already, so a pending or
    // running advance rules out another. Completion during a load or seek is ignored as well, as
    // it may concern the stream being replaced.
    if (_state.isPlaying && !_state.isLoading && !_state.isSeeking && !_advanceRequested && !_advancing
        && _progressedPastStart && _state.chapter())
        requestAutomaticAdvance();
}

void AudiobookPlayer::onError(const QString &message) {
    if (!acceptsEvents()) return;
    // A stream that failed before it played (the server answered 503, the
    // connection dropped) is asked for again, as the music player asks its
    // stream again; then the listener is told that the chapter could not
    // be opened. What was heard before is kept.
    if (!_streamStarted && _state.chapter() && !message.trimmed().isEmpty() &&
        EngineFailureText::kindOf(message) != EngineFailureText::Kind::unsupportedFormat) {
        // The attempt is logged before retryChapterOpen raises the counter. From a counter of 0,
        // the failures are logged as 1, 2 and 3; the first two lead to a retry and the third ends
        // in failPlayback.
        DiagLog::diagnostic(kModule, QStringLiteral("chapter_open_failed"),
                            {{QStringLiteral("attempt"), _openRetries + 1}, {QStringLiteral("message"), redactSensitive(message)}});
        if (_openRetries < kChapterOpenRetries) {
            retryChapterOpen();
            return;
        }
        detach(flushListening(), QStringLiteral("listening_flush_failed"));
        failPlayback(EngineFailureText::sentence(message, EngineFailureText::Subject::chapterOpen), true);
        return;
    }
    // The engine's own words (with the stream's address) go to the log; the
    // listener reads what kind of failure it was.
    if (!message.trimmed().isEmpty())
        DiagLog::diagnostic(kModule, QStringLiteral("engine_error"), {{QStringLiteral("message"), redactSensitive(message)}});
    const QString text = message.trimmed().isEmpty()
                             ? tx("audiobookPages.playbackFailed")
                             : EngineFailureText::sentence(message, EngineFailureText::Subject::chapter);
    // An error during loading, seeking or buffering is marked as busy for the watchdogs. Playback
    // is not stopped here: that happens when they call the errorConfirmed hook, and a seek made
    // before then cancels the pending error.
    const bool busy = _state.isLoading || _state.isSeeking || _state.isBuffering;
    _watchdogs->reportError(text, generation(), _operationToken, busy);
}

void AudiobookPlayer::onBuffer(std::chrono::milliseconds buffer) {
    if (_disposed || _state.generation != generation()) return;
    const qint64 length = _state.chapterDurationMs();
    // Without a known length there is nothing to measure against and the value is 0. A buffer of
    // 40000 in a chapter of 30000 is shown as 30000.
    const qint64 value = length < 1 ? 0 : std::clamp<qint64>(buffer.count(), 0, length);
    if (value != _state.bufferMs) update([value](AudiobookPlaybackState &s) { s.bufferMs = value; });
}

void AudiobookPlayer::onAudioBitrate(std::optional<double> bitsPerSecond) {
    if (_disposed || _state.isTranscoding) return;
    const AudiobookChapter *chapter = _state.chapter();
    // A bitrate the chapter itself vouches for takes precedence over the engine's momentary
    // reading.
    if (chapter && chapter->authoritativeBitrateKbps()) return;
    const std::optional<double> kbps =
        sanitizeInstantBitrate(bitsPerSecond, chapter ? chapter->extension : std::nullopt, _state.audioFormat);
    if (kbps) update([kbps](AudiobookPlaybackState &s) { s.bitrateKbps = kbps; });
}

void AudiobookPlayer::onAudioCodec(std::optional<QString> codec) {
    if (_disposed || !codec || codec->trimmed().isEmpty()) return;
    // A codec name that cannot be normalized leaves the format already shown in place.
    if (const auto format = normalizeAudiobookAudioFormat(*codec))
        update([format](AudiobookPlaybackState &s) { s.audioFormat = format; });
}

void AudiobookPlayer::onAudioSampleRate(std::optional<int> sampleRateHz) {
    if (_disposed || !_state.isTranscoding || !sampleRateHz || *sampleRateHz <= 0) return;
    update([sampleRateHz](AudiobookPlaybackState &s) { s.sampleRateHz = sampleRateHz; });
}

// ---------------------------------------------------------------------------
// Failed chapter opens

void AudiobookPlayer::retryChapterOpen() {
    const int attempt = ++_openRetries;
    const quint64 generation = this->generation();
    // The retry keeps the current token instead of taking a new one, so any seek, failure or pause
    // recovery that begins before the timer fires makes it stale.
    const quint64 token = _operationToken;
    // The timer must not keep the player alive; if the player is gone when it fires, nothing
    // happens.
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    update([](AudiobookPlaybackState &s) {
        s.isLoading = true;
        s.isBuffering = true;
    });
    // The first retry has no delay but still goes through the timer, outside the engine's error
    // callback. The second waits 2000 ms.
    _retryTimer = _clock->startTimer(attempt == 1 ? PlayerClock::Duration(0) : kChapterOpenRetryDelay,
                                     [weak, generation, token]() {
                                         const auto self = weak.lock();
                                         if (!self || !self->isCurrent(generation, token)) return;
                                         detach(self->reopenChapter(generation, token),
                                                QStringLiteral("chapter_reopen_failed"));
                                     });
}

QCoro::Task<void> AudiobookPlayer::reopenChapter(quint64 generation, quint64 token) {
    const auto self = shared_from_this();
    const AudiobookChapter *current = _state.chapter();
    if (!current) co_return;
    const AudiobookChapter chapter = *current;
    const qint64 at = _state.actualPositionMs;
    try {
        auto resolving = _streams.select(chapter.trackId, at, chapter.isStrm());
        const AudiobookStreamSelection selection = co_await std::move(resolving);
        if (!isCurrent(generation, token)) co_return;
        // isPlaying is read after the stream was resolved, so the stream opens in the play state
        // that holds by then.
        auto opening = openStream(selection, _state.isPlaying, generation, token, at, chapter.isStrm());
        co_await std::move(opening);
    } catch (const std::exception &error) {
        // An exception here ends the attempts at once; only errors the engine reports through
        // onError are counted and retried.
        if (isCurrent(generation, token)) failPlayback(withError("audiobookPages.openFailed", failureText(error)));
    }
}

// ---------------------------------------------------------------------------
// Watchdogs

AudiobookPlaybackWatchdogs::Hooks AudiobookPlayer::watchdogHooks() {
    const std::weak_ptr<AudiobookPlayer> weak = weak_from_this();
    // Every hook runs from a timer of the watchdogs, which the player owns.
    auto with = [weak](auto action) {
        return [weak, action](auto... args) {
            if (const auto self = weak.lock()) return action(*self, args...);
            return decltype(action(std::declval<AudiobookPlayer &>(), args...))();
        };
    };
    AudiobookPlaybackWatchdogs::Hooks h;
    h.isCurrent = with([](AudiobookPlayer &p, quint64 generation, quint64 token) {
        return p.isCurrent(generation, token);
    });
    // Unlike isCurrent this compares the token alone, without regard to the generation.
    h.isCurrentToken = with([](AudiobookPlayer &p, quint64 token) { return !p._disposed && token == p._operationToken; });
    h.isPlaying = with([](AudiobookPlayer &p) { return p._state.isPlaying; });
    h.actualPositionMs = with([](AudiobookPlayer &p) { return p._state.actualPositionMs; });
    h.reachedMs = with([](AudiobookPlayer &p) { return p._maxPositionMs; });
    h.mayHaveEnded = with([](AudiobookPlayer &p) { return p.mayHaveEnded(); });
    // An unconfirmed seek shows an error but does not stop the engine or take a new token, so
    // playback may go on.
    h.positionTimedOut = with([](AudiobookPlayer &p) {
        p.update([](AudiobookPlaybackState &s) {
            s.isSeeking = false;
            s.error = tx("audiobookPages.positionTimeout");
        });
    });
    h.startStalled = with([](AudiobookPlayer &p) { p.failPlayback(tx("audiobookPages.startFailed")); });
    h.pauseLeaked = with([](AudiobookPlayer &p) {
        // The engine kept playing after the pause.
        detach(p.recoverPausedStream(), QStringLiteral("pause_recovery_failed"));
    });
    h.endOfMedia = with([](AudiobookPlayer &p) { p.requestAutomaticAdvance(); });
    h.errorConfirmed = with([](AudiobookPlayer &p, QString message) { p.failPlayback(message, true); });
    return h;
}

QCoro::Task<void> AudiobookPlayer::recoverPausedStream() {
    const auto self = shared_from_this();
    const AudiobookChapter *current = _state.chapter();
    if (_disposed || !current) co_return;
    const AudiobookChapter chapter = *current;
    // The new token keeps operations begun before the recovery from finishing over it.
    const quint64 token = ++_operationToken;
    const quint64 generation = this->generation();
    const qint64 at = _state.actualPositionMs;
    update([](AudiobookPlaybackState &s) {
        s.isPlaying = false;
        s.isLoading = true;
        s.isBuffering = true;
        s.isSeeking = true;
    });
    try {
        auto resolving = _streams.select(chapter.trackId, at, chapter.isStrm());
        const AudiobookStreamSelection selection = co_await std::move(resolving);
        // If the listener pressed play while the stream was being resolved, opening it paused
        // would undo that.
        if (!isCurrent(generation, token) || _state.isPlaying) co_return;
        auto opening = openStream(selection, false, generation, token, at, chapter.isStrm());
        co_await std::move(opening);
    } catch (const std::exception &error) {
        if (isCurrent(generation, token))
            failPlayback(withError("audiobookPages.pauseFailed", failureText(error)), true);
    }
}

bool AudiobookPlayer::mayHaveEnded() const {
    // The test behind the watchdogs' end of media. A load, a seek or buffering would each explain
    // a silent engine, so all of them must be ruled out before silence counts as the end.
    return _state.isPlaying && !_backendPlaying && _progressedPastStart && !_advanceRequested && !_advancing
           && !_state.isLoading && !_state.isSeeking && !_state.isBuffering && _state.chapter();
}

void AudiobookPlayer::armEndOfMedia() { _watchdogs->armEndOfMedia(generation(), _operationToken); }

void AudiobookPlayer::cancelGuards() {
    if (_watchdogs) _watchdogs->cancelAll();
}

// ---------------------------------------------------------------------------
// Chapter end, automatic advance, segments

void AudiobookPlayer::checkChapterBoundary(qint64 absoluteMs) {
    // Needed where a chapter ends before its media does: the engine plays on there and sends no
    // completion event.
    if (_advanceRequested || _advancing || _state.isSeeking || !_state.isPlaying || !_progressedPastStart) return;
    if (AudiobookChapterRules::reachedChapterEnd(_state, absoluteMs)) requestAutomaticAdvance();
}

void AudiobookPlayer::checkSegments(qint64 absoluteMs) {
    if (!_state.isPlaying || _state.isSeeking) return;
    // The rules give a target within the chapter, as seekChapter expects. The seek is not awaited,
    // because this runs inside a position report.
    if (const auto target = _rules.segmentSkipTarget(_state, absoluteMs))
        detach(seekChapter(std::chrono::milliseconds(*target)), QStringLiteral("segment_skip_failed"));
}

void AudiobookPlayer::requestAutomaticAdvance() {
    // The engine's completion, the chapter boundary and the watchdog can all report the same end;
    // the first one wins. Both flags are set before the task starts, so nothing it triggers can
    // request a second advance.
    if (_advanceRequested || _advancing) return;
    _watchdogs->cancelEndOfMedia();
    _advanceRequested = true;
    _advancing = true;
    detach(runAutomaticAdvance(), QStringLiteral("chapter_advance_failed"));
}

QCoro::Task<void> AudiobookPlayer::runAutomaticAdvance() {
    const auto self = shared_from_this();
    // Clears the flag on every way out, including an exception from open. It is destroyed before
    // self, which was declared earlier, so the player still exists at that moment.
    struct ClearAdvancing {
        AudiobookPlayer *player;
        ~ClearAdvancing() { player->_advancing = false; }
    } clear{this};
    if (!_state.chapter()) co_return;
    // Progress and listening of the chapter that ended, before it changes.
    detach(persist(), QStringLiteral("progress_save_failed"));
    detach(flushListening(), QStringLiteral("listening_flush_failed"));
    const int index = _state.chapterIndex;
    // An unset value equals no index. The request holds for one chapter only and is cleared here,
    // so the next play is not stopped by it.
    if (_stopAfterChapterIndex == index) {
        _stopAfterChapterIndex.reset();
        if (_backend) detach(_backend->pause(), QStringLiteral("pause_failed"));
        update([](AudiobookPlaybackState &s) {
            s.isPlaying = false;
            s.isBuffering = false;
        });
    } else if (index + 1 < _state.detail->chapters.size()) {
        // Opening replaces the state, so the detail is copied first. Of 12 chapters, index 10 goes
        // on to index 11, while index 11 falls through to the end of the book.
        const AudiobookDetail detail = *_state.detail;
        auto opening = open(detail, index + 1, std::nullopt, true);
        co_await std::move(opening);
    } else {
        // The book is over: paused at the end of the last chapter.
        if (_backend) detach(_backend->pause(), QStringLiteral("pause_failed"));
        update([](AudiobookPlaybackState &s) {
            s.isPlaying = false;
            s.isBuffering = false;
        });
    }
}

}  // namespace moravine
