// PlayerController: seeking. Ordinary streams and local files are seeked by
// the engine; a transcoded stream, a CUE sub-track and a .strm stream by the
// server (ServerSideSeek).

#include "features/player/application/player_controller.h"

#include <algorithm>

#include "features/player/application/listening_playback_tracker.h"
#include "features/player/application/player_controller_internal.h"

namespace moravine {

using namespace std::chrono_literals;
using namespace player_internal;
using Duration = PlayerController::Duration;

// The transcoding test comes first, so it decides even for a local source; after it, a local
// source is left to the engine even when its track has cue fields. A cue duration counts by being
// present, so a value of 0 still sends the seek to the server. The extension is trimmed and
// lowercased before the comparison, so " STRM" matches too.
bool PlayerController::_needsServerSideSeek() const {
    if (_state.isTranscoding) return true;
    if (_opener.source().local || !_state.currentTrack) return false;
    const Track &track = *_state.currentTrack;
    if (track.cueOffsetMs || track.cueDurationMs) return true;
    return track.extension && track.extension->trimmed().toLower() == QLatin1String("strm");
}

QCoro::Task<void> PlayerController::seek(Duration position) {
    auto self = shared_from_this();
    // An active cast session takes the whole seek: the local state and the engine stay as they
    // are, and a failed cast seek is dropped.
    if (auto session = activeCastSession()) {
        // The target's own position: the local track's length does not bound it.
        if (!session->abilities().seek) co_return;
        try {
            auto seeking = session->seek(std::max(position, Duration(0)));
            co_await std::move(seeking);
        } catch (...) {
        }
        co_return;
    }
    if (_disposed || !_state.currentTrack) co_return;
    const Duration target = _clampPosition(position, _state.duration);
    if (_outputs.isActive()) _outputs.seek(target);
    if (!_needsServerSideSeek()) {
        auto seeking = _directSeek(target);
        co_await std::move(seeking);
        co_return;
    }
    auto scheduled = _serverSeeks.schedule(target);
    co_await std::move(scheduled);
}

QCoro::Task<void> PlayerController::_directSeek(Duration target) {
    auto self = shared_from_this();
    // Taken before the wait, so a track opened meanwhile makes this seek stale and its target is
    // not published as the new track's position.
    const quint64 generation = _openGeneration();
    _progressPersistenceSuppressed = true;
    std::exception_ptr failure;
    try {
        auto seeking = _runIfCurrent(generation, [self, target]() { return self->_backend->seek(target); });
        co_await std::move(seeking);
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached on success and failure alike because the exception is held above; leaving earlier
    // would keep the flag set.
    _progressPersistenceSuppressed = false;
    if (failure) {
        if (!_isStale(generation)) _setError(errorText(failure), errorTypeName(failure));
        co_return;
    }
    if (_isStale(generation)) co_return;
    _publish(_state.copyWith({.position = target}));
    // Five-second buckets by integer division: 62,400 ms gives 62 s, then bucket 12.
    _lastProgressBucket = int(target.count() / 1000 / 5);
    auto saving = _persistResumeSnapshot();
    co_await std::move(saving);
}

void PlayerController::_cancelPendingSeeks() { _serverSeeks.cancel(); }

}  // namespace moravine
