#pragma once
// The resume point of the music player: which track of which queue was
// playing and where. Saved on this device per persistence scope and mirrored
// to the server, so a restart (or another device of the same user) can come
// back to it paused.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace moravine {

struct PlaybackResumeSnapshot {
    QString trackId;
    std::chrono::milliseconds position{0};
    QStringList queueTrackIds;
    // Position of trackId in queueTrackIds; -1 when not known.
    int currentIndex = -1;
    // When the snapshot was taken (UTC); none until a save stamps it.
    std::optional<QDateTime> updatedAt;
    std::optional<std::chrono::milliseconds> duration;

    friend bool operator==(const PlaybackResumeSnapshot &, const PlaybackResumeSnapshot &) = default;
};

// The server keeps at most this many queue ids of a snapshot.
inline constexpr int resumeUploadQueueWindow = 1000;

// The snapshot as uploaded: the queue cut to a window of at most
// resumeUploadQueueWindow ids around the track (the track put in front when
// the queue lacks it), the index made to point at the track inside it.
PlaybackResumeSnapshot windowResumeSnapshot(const PlaybackResumeSnapshot &snapshot);

// One snapshot out of the server's and this device's. When both carry an
// update time and the local one is newer, the local snapshot wins whole (a
// stale server copy must not roll back newer progress). Otherwise the
// server's track, position and time win; the queue is the server's unless
// it is shorter than the local one (a windowed upload never shrinks a
// longer local queue), and the index follows the track into that queue.
std::optional<PlaybackResumeSnapshot> mergeResumeQueues(const std::optional<PlaybackResumeSnapshot> &server,
                                                        const std::optional<PlaybackResumeSnapshot> &local);

}  // namespace moravine
