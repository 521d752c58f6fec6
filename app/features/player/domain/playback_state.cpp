/*
 * Names the playback statuses and modes, steps through the modes, and derives new states and skip
 * answers from a playback state. Changes go through copyWith, which leaves its source untouched
 * and returns an altered copy. The skip answers rest on the effective queue: the id list when it
 * has entries, otherwise the ids of the full tracks.
 */
#include "features/player/domain/playback_state.h"

namespace moravine {

// The switch has no default label, so a compiler that checks enumerations can point out a newly
// added value. Until it gets a case, such a value reads as "error".
QString playbackStatusName(PlaybackStatus status) {
    switch (status) {
    case PlaybackStatus::idle: return QStringLiteral("idle");
    case PlaybackStatus::loading: return QStringLiteral("loading");
    case PlaybackStatus::playing: return QStringLiteral("playing");
    case PlaybackStatus::paused: return QStringLiteral("paused");
    case PlaybackStatus::completed: return QStringLiteral("completed");
    case PlaybackStatus::stopped: return QStringLiteral("stopped");
    case PlaybackStatus::error: break;
    }
    return QStringLiteral("error");
}

QString playbackModeName(PlaybackMode mode) {
    switch (mode) {
    case PlaybackMode::sequential: return QStringLiteral("sequential");
    case PlaybackMode::repeatOne: return QStringLiteral("repeatOne");
    case PlaybackMode::shuffle: return QStringLiteral("shuffle");
    case PlaybackMode::repeatAll: break;
    }
    return QStringLiteral("repeatAll");
}

QString playbackStatusText(PlaybackStatus status) {
    return QStringLiteral("PlaybackStatus.") + playbackStatusName(status);
}

QString playbackModeText(PlaybackMode mode) { return QStringLiteral("PlaybackMode.") + playbackModeName(mode); }

// The cycle is sequential, repeatAll, repeatOne, shuffle and back to sequential, so four steps
// return to the start.
PlaybackMode nextPlaybackMode(PlaybackMode mode) {
    switch (mode) {
    case PlaybackMode::sequential: return PlaybackMode::repeatAll;
    case PlaybackMode::repeatAll: return PlaybackMode::repeatOne;
    case PlaybackMode::repeatOne: return PlaybackMode::shuffle;
    case PlaybackMode::shuffle: break;
    }
    return PlaybackMode::sequential;
}

PlaybackState PlaybackState::copyWith(const Changes &c) const {
    PlaybackState next = *this;
    // Clearing wins over a new track given in the same change. An unset track alone means no
    // change, so the flag is the only way to empty the field; the error message below works the
    // same way.
    if (c.clearTrack)
        next.currentTrack.reset();
    else if (c.currentTrack)
        next.currentTrack = c.currentTrack;
    if (c.queue) next.queue = *c.queue;
    if (c.queueTrackIds) next.queueTrackIds = *c.queueTrackIds;
    if (c.queueTrackCache) next.queueTrackCache = *c.queueTrackCache;
    if (c.currentIndex) next.currentIndex = *c.currentIndex;
    if (c.playbackMode) next.playbackMode = *c.playbackMode;
    if (c.status) next.status = *c.status;
    if (c.position) next.position = *c.position;
    if (c.duration) next.duration = *c.duration;
    if (c.buffer) next.buffer = *c.buffer;
    if (c.isBuffering) next.isBuffering = *c.isBuffering;
    // With the flag set, all three values are replaced together, unset ones included. A change
    // that carries only a format therefore drops the old sample rate and bit rate, which belonged
    // to the earlier audio; without the flag they would stay.
    if (c.clearAudioMetadata) {
        next.audioFormat = c.audioFormat;
        next.sampleRateHz = c.sampleRateHz;
        next.bitrateKbps = c.bitrateKbps;
    } else {
        if (c.audioFormat) next.audioFormat = c.audioFormat;
        if (c.sampleRateHz) next.sampleRateHz = c.sampleRateHz;
        if (c.bitrateKbps) next.bitrateKbps = c.bitrateKbps;
    }
    if (c.isTranscoding) next.isTranscoding = *c.isTranscoding;
    if (c.clearError)
        next.errorMessage.reset();
    else if (c.errorMessage)
        next.errorMessage = c.errorMessage;
    return next;
}

QStringList PlaybackState::effectiveQueueTrackIds() const {
    // A non-empty id list wins even when its length differs from that of `queue`, so the skip
    // answers count ids rather than loaded tracks.
    if (!queueTrackIds.isEmpty()) return queueTrackIds;
    QStringList ids;
    ids.reserve(queue.size());
    for (const Track &track : queue) ids << track.id;
    return ids;
}

QueueTrackCache PlaybackState::effectiveQueueTrackCache() const {
    // A cache with any entry is returned as it is, without adding tracks that only `queue` holds.
    if (!queueTrackCache.isEmpty()) return queueTrackCache;
    QueueTrackCache cache;
    for (const Track &track : queue) cache.insert(track.id, track);
    return cache;
}

bool PlaybackState::canSkipNext() const {
    if (!currentTrack) return false;
    const qsizetype count = effectiveQueueTrackIds().size();
    if (count == 0) return false;
    switch (playbackMode) {
    case PlaybackMode::shuffle:
    // These modes do not look at the current index: a second entry is enough, even on the last
    // track.
    case PlaybackMode::repeatAll: return count > 1;
    case PlaybackMode::sequential:
    case PlaybackMode::repeatOne: break;
    }
    // With three entries, index 1 may skip and index 2 may not; an unknown index of -1 may not
    // either. Repeating one track follows the same rule as sequential play.
    return currentIndex >= 0 && currentIndex < count - 1;
}

bool PlaybackState::canSkipPrevious() const {
    if (!currentTrack) return false;
    const qsizetype count = effectiveQueueTrackIds().size();
    if (count == 0) return false;
    // Past its start, even the first or only track of a queue answers true, whatever the mode. The
    // checks above still come first, so a state without a track or queue answers false.
    if (position > Duration::zero()) return true;
    switch (playbackMode) {
    case PlaybackMode::shuffle:
    case PlaybackMode::repeatAll: return count > 1;
    case PlaybackMode::sequential:
    case PlaybackMode::repeatOne: break;
    }
    // Reached only at position zero, where index 0 has nothing before it.
    return currentIndex >= 1;
}

}  // namespace moravine
