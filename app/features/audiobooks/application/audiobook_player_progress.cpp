// AudiobookPlayer: progress, restore and remote progress, listening, the
// skip rules, volume and rate, and the remote outputs.

#include "features/audiobooks/application/audiobook_player.h"

#include "core/diagnostics/diag_log.h"
#include "core/storage/preference_store.h"
#include "features/audiobooks/application/audiobook_player_internal.h"
#include "features/audiobooks/application/audiobook_unsent_progress.h"
#include "features/audiobooks/data/audiobook_api.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace moravine {

using namespace audiobook_player_internal;

// ---------------------------------------------------------------------------
// Progress

QCoro::Task<void> AudiobookPlayer::persist() {
    // Not a coroutine: the place is read from the state at the call itself. A caller can therefore
    // start a save and change the chapter right after, as runAutomaticAdvance does. With no
    // chapter the result is a finished task.
    const AudiobookChapter *chapter = _state.chapter();
    if (!chapter) return done();
    return _progress.save(api(), {_state.bookId, chapter->trackId, _state.absolutePositionMs, _state.mediaDurationMs});
}

void AudiobookPlayer::saveProgressIfNeeded(qint64 absoluteMs) {
    // Position reports come often; a save starts only when the position enters a new bucket.
    if (_progress.entersNewBucket(absoluteMs)) detach(persist(), QStringLiteral("progress_save_failed"));
}

QCoro::Task<void> AudiobookPlayer::restoreLastProgress(bool force) {
    const auto self = shared_from_this();
    // Without force a book already loaded is left alone, so a restore cannot replace what the
    // listener has opened.
    if (_disposed || (!force && _state.detail)) co_return;
    auto restoring = _restore.run([self]() { return self->runRestore(); });
    co_await std::move(restoring);
}

QCoro::Task<void> AudiobookPlayer::sendUnsentProgress() {
    const auto self = shared_from_this();
    // The owner callback is optional. Without an owner or a store, stored progress cannot be
    // assigned to an account and nothing is sent.
    const std::optional<AudiobookOutboxOwner> owner = _deps.outboxOwner ? _deps.outboxOwner() : std::nullopt;
    const std::shared_ptr<PreferenceStore> store = listeningStore();
    if (!owner || !store) co_return;
    const std::optional<AudiobookProgressPoint> point = AudiobookUnsentProgress::read(*store, *owner);
    if (!point) co_return;
    auto saving = _progress.saveTaken(api(), *point);
    // The stored point is dropped only after the save reports success; otherwise it stays for a
    // later call.
    if (co_await std::move(saving)) AudiobookUnsentProgress::forget(*store, *owner, *point);
}

QCoro::Task<void> AudiobookPlayer::runRestore() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    // Anything the listener starts during the requests takes a newer token, and the checks after
    // each wait then abandon the restore.
    const quint64 token = ++_operationToken;
    const quint64 generation = this->generation();
    // The place the last run closed at goes to the server first, so that
    // the last book comes back there.
    auto sending = sendUnsentProgress();
    co_await std::move(sending);
    if (!isCurrent(generation, token)) co_return;
    try {
        auto finding = AudiobookProgressKeeper::lastPlace(
            api(), [self, generation, token]() { return self->isCurrent(generation, token); });
        const std::optional<AudiobookOpenTarget> place = co_await std::move(finding);
        if (!place || !isCurrent(generation, token)) co_return;
        // A place without a position starts at 0. No stream is opened: placeIdle leaves that to
        // the next play.
        placeIdle(place->detail, place->chapterIndex, place->absolutePositionMs.value_or(0));
    } catch (...) {
        // Nothing restored; the state stays as it was.
    }
}

void AudiobookPlayer::adoptPosition(const AudiobookDetail &detail, int index, qint64 absolutePositionMs) {
    // placeIdle uses the chapter at this index without a check, so an index outside the book has
    // to be turned away here.
    if (!detail.chapterAt(index)) return;
    // Pending operations and watchdogs belong to the old place. They are made stale before the
    // state moves, or they could write their position over the new one.
    ++_operationToken;
    cancelGuards();
    _rules.resetSegmentSkip();
    _listening.restartStretch();
    // The skips in force are the new chapter's; the notice of an intro
    // skipped in the chapter before goes (a place taken over skips none).
    placeIdle(detail, index, audiobookStartWithin(detail, index, absolutePositionMs), _rules.skipsFor(detail, index));
}

void AudiobookPlayer::placeIdle(const AudiobookDetail &detail, int index, qint64 position,
                                const std::optional<AudiobookChapterSkips> &skips) {
    // The index must be valid, as the chapter is dereferenced directly.
    const qint64 trackLength = detail.chapterAt(index)->durationMs;
    _streamOriginMs = 0;
    // The progress keeper learns the new place, so that saveProgressIfNeeded measures its buckets
    // from there.
    _progress.placedAt(position);
    // All traces of the old stream are reset together. A leftover furthest point or past-start
    // flag could make the new chapter look finished, and a leftover advance request would block
    // its automatic advance.
    _maxPositionMs = position;
    _progressedPastStart = false;
    _advanceRequested = false;
    _reopenOnPlay = true;
    // Work of the earlier generation becomes stale. The state takes the same number in the update
    // below; if it did not, acceptsEvents would refuse every later event.
    const quint64 placed = _sequencer.advance();
    update([&](AudiobookPlaybackState &s) {
        s.detail = detail;
        s.chapterIndex = index;
        standStill(s, position);
        s.mediaDurationMs = trackLength;
        s.generation = placed;
        s.error.reset();
        // Without skips, as on a restore, the rules already in the state remain untouched.
        if (skips) {
            s.playbackRules = skips->bookRules;
            s.effectiveIntroSkipMs = skips->introMs;
            s.effectiveOutroSkipMs = skips->outroMs;
            s.skippedIntroSeconds.reset();
        }
    });
}

// Changes only the state, never the engine. Both positions get the same value, so it does not
// matter which one the next open or save reads.
void AudiobookPlayer::standStill(AudiobookPlaybackState &s, qint64 positionMs) {
    s.absolutePositionMs = positionMs;
    s.actualPositionMs = positionMs;
    s.isPlaying = false;
    s.isLoading = false;
    s.isBuffering = false;
    s.isSeeking = false;
}

QCoro::Task<AudiobookOpenTarget> AudiobookPlayer::resolveResumeTarget(AudiobookContinueItem item) {
    return AudiobookProgressKeeper::resumeTarget(api(), std::move(item));
}

QCoro::Task<AudiobookOpenTarget> AudiobookPlayer::resolveBookmarkTarget(AudiobookUserBookmark bookmark) {
    return AudiobookProgressKeeper::bookmarkTarget(api(), std::move(bookmark));
}

QCoro::Task<void> AudiobookPlayer::refreshRemoteProgress() {
    const auto self = shared_from_this();
    // Remote progress is taken only by an idle player; moving the place during playback would tear
    // the listener away from it.
    if (_disposed || !_state.detail || _state.isPlaying || _state.isLoading || _state.isSeeking) co_return;
    const AudiobookDetail detail = *_state.detail;
    const auto client = api();
    if (!client) co_return;
    try {
        auto asking = client->progress(detail.book.id);
        const std::optional<AudiobookProgress> progress = co_await std::move(asking);
        // Checked again because playback or a seek may have started while the server was asked.
        if (_disposed || !progress || progress->currentTrackId.isEmpty() || _state.isPlaying || _state.isSeeking)
            co_return;
        // Another book was loaded meanwhile.
        if (!_state.detail || _state.detail->book.id != detail.book.id) co_return;
        // A negative index means the track is not among this book's chapters, so there is no place
        // to move to.
        const int index = audiobookChapterOfTrack(detail, progress->currentTrackId);
        if (index < 0) co_return;
        // An answer older than the last save from here would take the listener back to a place
        // already left.
        if (_progress.isOlderThanLastSave(progress->updatedAt)) co_return;
        // Differences under a second are not worth a move: 61200 against 60500 is 700 ms and is
        // ignored, while exactly 1000 ms is taken over.
        if (index == _state.chapterIndex && std::llabs(_state.absolutePositionMs - progress->positionMs) < 1000)
            co_return;
        // The new place is taken over without touching the engine (opening
        // a stream would pause the music that may be playing): the next play
        // opens the chapter there.
        adoptPosition(detail, index, progress->positionMs);
    } catch (...) {
        // Remote progress is a hint; a failure changes nothing.
    }
}

// ---------------------------------------------------------------------------
// Listening

std::optional<AudiobookListeningPlace> AudiobookPlayer::listeningPlace() const {
    const AudiobookChapter *chapter = _state.chapter();
    if (!chapter) return std::nullopt;
    return AudiobookListeningPlace{_state.bookId, chapter->trackId, _state.chapterIndex};
}

QCoro::Task<void> AudiobookPlayer::flushListening() {
    const auto self = shared_from_this();
    // The event belongs to the chapter current now and to the account that
    // was signed in while it was heard; it is sent once its file holds it.
    auto queued = _listening.queueDurably(listeningPlace());
    // The queue is awaited before sending starts, so the flush finds the event that was just
    // written.
    co_await std::move(queued);
    auto flushing = flushListeningOutbox();
    co_await std::move(flushing);
}

QCoro::Task<void> AudiobookPlayer::flushListeningOutbox() { return _listening.flush(api()); }

QCoro::Task<void> AudiobookPlayer::sendListening() {
    const auto self = shared_from_this();
    if (_disposed) co_return;
    // Stored progress goes out before the listening, and the player is checked again afterwards
    // because it may have been disposed during the wait.
    auto unsent = sendUnsentProgress();
    co_await std::move(unsent);
    if (_disposed) co_return;
    auto queued = _listening.queueDurably(listeningPlace());
    co_await std::move(queued);
    auto flushing = _listening.flush(api(), true);
    co_await std::move(flushing);
}

// ---------------------------------------------------------------------------
// Volume, rate, rules

void AudiobookPlayer::applyVolume(double volume) {
    // The finite check has to come first, because clamp would pass NaN through. 120 becomes 100,
    // -5 becomes 0, and NaN or infinity becomes 100.
    const double value = std::isfinite(volume) ? std::clamp(volume, 0.0, 100.0) : 100.0;
    update([value](AudiobookPlaybackState &s) { s.volume = value; });
    syncVolume();
}

void AudiobookPlayer::syncVolume() {
    if (!_backend || _disposed) return;
    // While a remote output plays, the local engine is set to 0 so that the book is not heard
    // twice. The state keeps the chosen volume, which a later call can apply again.
    detach(_backend->setVolume(isExternalOutputActive() ? 0.0 : _state.volume), QStringLiteral("volume_apply_failed"));
}

QCoro::Task<void> AudiobookPlayer::setVolume(double volume) {
    const auto self = shared_from_this();
    applyVolume(volume);
    if (_deps.saveAudiobookVolume) {
        // Saves the value from the state, already limited by applyVolume, not the raw argument.
        auto saving = _deps.saveAudiobookVolume(_state.volume);
        co_await std::move(saving);
    }
}

QCoro::Task<void> AudiobookPlayer::setRate(double rate) {
    const auto self = shared_from_this();
    // A rate of 5 becomes 3 and 0.1 becomes 0.5; a value that is not finite falls back to normal
    // speed.
    const double value = std::isfinite(rate) ? std::clamp(rate, 0.5, 3.0) : 1.0;
    update([value](AudiobookPlaybackState &s) { s.rate = value; });
    // Without an engine yet the rate is applied when a stream opens.
    if (_backend && _deps.setPlaybackRate) {
        auto setting = _deps.setPlaybackRate(_backend, value);
        co_await std::move(setting);
    }
}

QCoro::Task<void> AudiobookPlayer::updatePlaybackRules(qint64 introSkipMs, bool keepFirstIntro, qint64 outroSkipMs,
                                                       bool saveAsDefault, QList<BookPlaybackSegment> segments) {
    const auto self = shared_from_this();
    if (_disposed || !_state.detail) co_return;
    // A copy, since another book may be loaded while the server answers.
    const AudiobookDetail detail = *_state.detail;
    const QString bookId = detail.book.id;
    const auto client = api();
    if (!client) co_return;
    try {
        auto saving = client->updatePlaybackRules(bookId, introSkipMs, outroSkipMs, keepFirstIntro, segments);
        const BookPlaybackRules stored = co_await std::move(saving);
        // A reply without an exception is not yet a success: if the server returns other skip
        // lengths than were sent, the change is reported as failed and the rules in force stay.
        if (stored.introSkipMs != introSkipMs || stored.outroSkipMs != outroSkipMs) {
            reportPlaybackRulesFailure(bookId,
                                       QStringLiteral("saved rules do not match the request (sent %1/%2, got %3/%4)")
                                           .arg(introSkipMs)
                                           .arg(outroSkipMs)
                                           .arg(stored.introSkipMs)
                                           .arg(stored.outroSkipMs),
                                       introSkipMs, keepFirstIntro, outroSkipMs);
            co_return;
        }
        // The default is not tied to the book playing now, so it is saved before the checks for a
        // disposed player or a changed book.
        if (saveAsDefault) _rules.saveGlobalDefault(stored);
        if (_disposed) co_return;
        // Another book was loaded meanwhile: these rules are not the ones
        // of the book that plays now.
        if (!_state.detail || _state.detail->book.id != bookId) co_return;
        _rules.hold(bookId, stored);
        // The chapter index is read after the save, so the skips fit the chapter that is current
        // now even if it changed meanwhile.
        const AudiobookChapterSkips skips = _rules.skipsFor(detail, _state.chapterIndex, stored);
        update([&](AudiobookPlaybackState &s) {
            s.playbackRules = stored;
            s.effectiveIntroSkipMs = skips.introMs;
            s.effectiveOutroSkipMs = skips.outroMs;
        });
    } catch (const std::exception &error) {
        reportPlaybackRulesFailure(bookId, failureText(error), introSkipMs, keepFirstIntro, outroSkipMs);
    } catch (...) {
        reportPlaybackRulesFailure(bookId, QStringLiteral("unknown failure"), introSkipMs, keepFirstIntro, outroSkipMs);
    }
}

void AudiobookPlayer::reportPlaybackRulesFailure(const QString &bookId, const QString &error, qint64 introMs,
                                                 bool keepFirstIntro, qint64 outroMs) {
    // The log gets the cause and the requested values, while the listener sees one general
    // message. Playback goes on.
    DiagLog::error(kModule, QStringLiteral("playback_rules_save_failed"),
                   {{QStringLiteral("book_id"), bookId},
                    {QStringLiteral("intro_skip_ms"), introMs},
                    {QStringLiteral("outro_skip_ms"), outroMs},
                    {QStringLiteral("keep_first_intro"), keepFirstIntro}},
                   DiagError(error));
    update([](AudiobookPlaybackState &s) { s.error = tx("audiobookPages.rulesSaveFailed"); });
}

// ---------------------------------------------------------------------------
// Remote outputs

std::optional<Track> AudiobookPlayer::currentTrack() const {
    const AudiobookChapter *chapter = _state.chapter();
    if (!chapter) return std::nullopt;
    const Audiobook &book = _state.detail->book;
    Track track(chapter->trackId, chapter->title);
    // The author comes first, then the narrator, then a general label, so the artist is not left
    // empty merely because the book names nobody.
    track.artist = !book.author.isEmpty()     ? book.author
                   : !book.narrator.isEmpty() ? book.narrator
                                              : tx("audiobookPages.audiobook");
    track.album = book.title;
    // The chapter's own span is preferred: start 60000 and end 90000 give 30 s. Without a usable
    // end, a duration of 90000 counts from the start and also gives 30 s. If neither fits, the
    // duration is used as it is.
    qint64 lengthMs = chapter->durationMs;
    if (chapter->endMs > chapter->startMs)
        lengthMs = chapter->endMs - chapter->startMs;
    else if (chapter->durationMs > chapter->startMs)
        lengthMs = chapter->durationMs - chapter->startMs;
    // Whole seconds, rounded down: 30999 ms become 30.
    track.durationSeconds = int(lengthMs / 1000);
    if (!book.coverSource.isEmpty()) track.artworkUrl = book.coverSource;
    return track;
}

bool AudiobookPlayer::isExternalOutputActive() const { return _outputs.isActive(); }

void AudiobookPlayer::notifyTrackStarted() {
    if (const std::optional<Track> track = currentTrack()) _outputs.trackStarted(*track);
}

void AudiobookPlayer::pushCurrentTrackIfNew() {
    const std::optional<Track> track = currentTrack();
    if (!track) return;
    // The chapter index is part of the key, so two chapters with the same track id are still
    // announced separately.
    const QString key = track->id + QLatin1Char(':') + QString::number(_state.chapterIndex);
    if (key == _lastExternalTrackKey) return;
    // Stored before the outputs are told, so a repeated call for the same chapter does not
    // announce it again.
    _lastExternalTrackKey = key;
    notifyTrackStarted();
}

}  // namespace moravine
