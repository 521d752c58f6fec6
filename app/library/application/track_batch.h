#pragma once
// Runs one asynchronous action over many tracks, one after another, and
// counts the outcomes: the batch operations on a selection of tracks (add to
// a playlist, to the favourites or to the queue, download, delete downloads).

#include "library/domain/track.h"

#include <QList>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct TrackBatchResult {
    int succeeded = 0;  // the action gave true
    int skipped = 0;    // the action gave false
    int failed = 0;     // the action threw

    friend bool operator==(const TrackBatchResult &, const TrackBatchResult &) = default;
};

// The summary of a batch over `total` tracks, in the app's language: done of
// total, then the skipped and failed counts when there are any. `download`:
// the downloads were queued, not finished.
QString trackBatchResultMessage(const TrackBatchResult &result, int total, bool download = false);

using TrackBatchAction = std::function<QCoro::Task<bool>(Track)>;

// Runs `action` for each track in list order, each after the previous one has
// finished. A failing action is logged (warning, module "tracks", action
// "fallback_after_error") and counted, and the run goes on.
QCoro::Task<TrackBatchResult> runTrackBatchSequentially(QList<Track> tracks, TrackBatchAction action);

}  // namespace moravine
