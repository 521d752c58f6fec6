/*
 * Works out the chapter-scale values of a playback state and gives the player base class its
 * default operations. The chapter length is the base of the other two values, since position and
 * buffer are both clamped to it. The default operations all go through one reporting helper and
 * leave the state as it was, while opening a target and toggling are built on the virtual
 * operations and so also serve a derived player.
 */
#include "features/audiobooks/application/audiobook_player_controller.h"

#include "core/providers/provider_unbound.h"

#include <algorithm>

namespace moravine {

namespace {
void reportUnbound() {
    warnProviderUnbound(QStringLiteral("audiobooks"), QStringLiteral("audiobookPlayerProvider"));
}

// A QCoro task starts running when it is called, so the report is made even if the caller never
// awaits the result.
QCoro::Task<void> nothing() {
    reportUnbound();
    co_return;
}
}  // namespace

const AudiobookChapter *AudiobookPlaybackState::chapter() const {
    return detail ? detail->chapterAt(chapterIndex) : nullptr;
}

qint64 AudiobookPlaybackState::chapterDurationMs() const {
    const AudiobookChapter *current = chapter();
    if (!current) return std::max<qint64>(0, mediaDurationMs);
    qint64 length = detail->chapterDurationMsAt(chapterIndex);
    // Zero or less counts as unknown and falls to the next source: lengths of 0, 0 and 1800000
    // give 1800000.
    if (length < 1) length = mediaDurationMs;
    if (length < 1) length = current->durationMs;
    return std::max<qint64>(0, length);
}

qint64 AudiobookPlaybackState::chapterPositionMs() const {
    if (!chapter()) return absolutePositionMs;
    // With a media start of 60000 and a length of 30000, absolute 75000 gives 15000, 55000 gives 0
    // and 95000 gives 30000. The clamp needs an upper bound of at least 0, which chapterDurationMs
    // keeps.
    return std::clamp<qint64>(absolutePositionMs - detail->mediaStartMsAt(chapterIndex), 0, chapterDurationMs());
}

qint64 AudiobookPlaybackState::chapterBufferMs() const {
    return std::clamp<qint64>(bufferMs, 0, chapterDurationMs());
}

QCoro::Task<void> AudiobookPlayerController::open(AudiobookDetail, int, std::optional<qint64>, bool) {
    return nothing();
}
QCoro::Task<void> AudiobookPlayerController::openTarget(AudiobookOpenTarget target) {
    return open(std::move(target.detail), target.chapterIndex, target.absolutePositionMs, true);
}
QCoro::Task<void> AudiobookPlayerController::play() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::pause() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::togglePlayback() { return state().isPlaying ? pause() : play(); }
QCoro::Task<void> AudiobookPlayerController::next() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::previous() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::seek(std::chrono::milliseconds) { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::seekBy(std::chrono::milliseconds) { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::setVolume(double) { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::setRate(double) { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::updatePlaybackRules(qint64, bool, qint64, bool, QList<BookPlaybackSegment>) {
    return nothing();
}
QCoro::Task<void> AudiobookPlayerController::restoreLastProgress(bool) { return nothing(); }
QCoro::Task<AudiobookOpenTarget> AudiobookPlayerController::resolveResumeTarget(AudiobookContinueItem) {
    reportUnbound();
    throw std::logic_error("the audiobook player is not available");
    // Never reached, but the co_return makes this function a coroutine: the exception is kept in
    // the task and thrown where it is awaited, not at the call.
    co_return AudiobookOpenTarget();
}
QCoro::Task<AudiobookOpenTarget> AudiobookPlayerController::resolveBookmarkTarget(AudiobookUserBookmark) {
    reportUnbound();
    throw std::logic_error("the audiobook player is not available");
    co_return AudiobookOpenTarget();
}
QCoro::Task<void> AudiobookPlayerController::refreshRemoteProgress() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::detachSessionRuntime() { return nothing(); }
QCoro::Task<void> AudiobookPlayerController::sendListening() { return nothing(); }
void AudiobookPlayerController::stopAfterCurrentChapter() { reportUnbound(); }
void AudiobookPlayerController::clearStopAfterCurrentChapter() { reportUnbound(); }
QCoro::Task<void> AudiobookPlayerController::replaySkippedIntro() { return nothing(); }
void AudiobookPlayerController::dismissSkippedNotice() { reportUnbound(); }
std::optional<Track> AudiobookPlayerController::currentTrack() const { return std::nullopt; }

}  // namespace moravine
