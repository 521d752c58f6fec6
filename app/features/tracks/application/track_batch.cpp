/*
 * Runs one action over a list of tracks, one after another, and counts how each ended. A throwing
 * action is logged, counted as failed, and the run goes on.
 */
#include "features/tracks/application/track_batch.h"

#include "core/diagnostics/diag_log.h"

#include <exception>

namespace moravine {

// Taken by value: the coroutine uses both after suspending, when a caller's originals may be gone.
QCoro::Task<TrackBatchResult> runTrackBatchSequentially(QList<Track> tracks, TrackBatchAction action) {
    TrackBatchResult result;
    for (const Track &track : tracks) {
        std::exception_ptr failure;
        try {
            // Hoisted: a temporary awaited in place is destroyed twice by g++ 12.
            auto task = action(track);
            if (co_await task)
                ++result.succeeded;
            else
                ++result.skipped;
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            DiagLog::warn("tracks", "fallback_after_error", {{"trackId", track.id}}, failure);
            ++result.failed;
        }
    }
    co_return result;
}

}  // namespace moravine
