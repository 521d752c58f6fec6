/*
 * Counts what each track's action did and turns the counts into one message. The run itself shows
 * nothing: its caller gets the result and decides whether to word it through
 * trackBatchResultMessage.
 */
#include "library/application/track_batch.h"

#include "core/diagnostics/diag_log.h"
#include "l10n/app_localizations.h"

#include <exception>

namespace moravine {

// The parts are joined without a separator, so the catalogue texts must bring their own spacing.
// With 3 done, 1 skipped and 0 failed of 4, the first two parts appear.
QString trackBatchResultMessage(const TrackBatchResult &result, int total, bool download) {
    const AppLocalizations &l10n = AppLocalizations::of();
    const QVariantMap counts{{QStringLiteral("done"), result.succeeded}, {QStringLiteral("total"), total}};
    QString message = l10n.text(download ? QStringLiteral("library.batchDownloadQueued")
                                         : QStringLiteral("library.batchOperationCompleted"),
                                counts);
    if (result.skipped > 0)
        message += l10n.text(QStringLiteral("library.batchSkipped"), {{QStringLiteral("count"), result.skipped}});
    if (result.failed > 0)
        message += l10n.text(QStringLiteral("library.batchFailed"), {{QStringLiteral("count"), result.failed}});
    return message;
}

QCoro::Task<TrackBatchResult> runTrackBatchSequentially(QList<Track> tracks, TrackBatchAction action) {
    TrackBatchResult result;
    for (const Track &track : tracks) {
        // The try covers the call as well as the wait, so an action that throws before giving a
        // task is also counted as failed.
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
