/*
 * Prepares a resume point for upload by cutting its queue around the current track, and settles
 * which of two resume points to use. Both functions work on copies and realign the index with the
 * queue they return.
 */
#include "features/player/domain/playback_resume_snapshot.h"

#include <algorithm>

namespace moravine {

PlaybackResumeSnapshot windowResumeSnapshot(const PlaybackResumeSnapshot &snapshot) {
    PlaybackResumeSnapshot windowed = snapshot;
    QStringList queue = snapshot.queueTrackIds;
    int index;
    if (queue.contains(snapshot.trackId)) {
        const int given = snapshot.currentIndex;
        // The given index is kept when it really points at the track, since the queue may hold the
        // same id twice and indexOf would find the first one.
        if (given >= 0 && given < queue.size() && queue.at(given) == snapshot.trackId)
            index = given;
        else
            index = int(queue.indexOf(snapshot.trackId));
    } else {
        queue.prepend(snapshot.trackId);
        index = 0;
    }
    index = std::max(index, 0);
    if (queue.size() > resumeUploadQueueWindow) {
        // With 2500 ids and index 2400 the window starts as 1900..2900, is pulled back to
        // 1500..2500, and the index becomes 900. Near the front the start stops at 0, so the
        // window stays full at either end.
        int start = std::max(0, index - resumeUploadQueueWindow / 2);
        int end = start + resumeUploadQueueWindow;
        if (end > queue.size()) {
            end = int(queue.size());
            start = std::max(0, end - resumeUploadQueueWindow);
        }
        queue = queue.mid(start, end - start);
        index -= start;
    }
    windowed.queueTrackIds = queue;
    windowed.currentIndex = index;
    return windowed;
}

std::optional<PlaybackResumeSnapshot> mergeResumeQueues(const std::optional<PlaybackResumeSnapshot> &server,
                                                        const std::optional<PlaybackResumeSnapshot> &local) {
    if (!server) return local;
    if (!local) return server;
    // Equal times, or a missing one on either side, fall through to the merge below.
    if (server->updatedAt && local->updatedAt && *local->updatedAt > *server->updatedAt) return local;
    PlaybackResumeSnapshot merged;
    merged.queueTrackIds =
        server->queueTrackIds.size() < local->queueTrackIds.size() ? local->queueTrackIds : server->queueTrackIds;
    const qsizetype at = merged.queueTrackIds.indexOf(server->trackId);
    merged.currentIndex = at >= 0 ? int(at) : server->currentIndex;
    merged.trackId = server->trackId;
    merged.position = server->position;
    merged.updatedAt = server->updatedAt;
    merged.duration = server->duration ? server->duration : local->duration;
    return merged;
}

}  // namespace moravine
