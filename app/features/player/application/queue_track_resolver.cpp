/*
 * Turns queue ids into track records, from the cache where it can and through the injected loader
 * where it cannot. A single id goes through resolve(), which must end in a record or an exception;
 * the two range methods return nothing and only fill the cache, which callers then read. Both get
 * their work from _missingAround(), so known records are not requested again. Every loader answer
 * that is used is also remembered, and all loader calls pass through _load().
 */
#include "features/player/application/queue_track_resolver.h"

#include "features/player/application/player_controller_internal.h"
#include "features/player/domain/audio_format.h"
#include "features/player/domain/player_errors.h"
#include "library/domain/bitrate_rules.h"

#include <QElapsedTimer>

#include <algorithm>

namespace moravine {

using namespace player_internal;

QueueTrackResolver::QueueTrackResolver(int cacheLimit, LoadTracks load)
    : _cache(cacheLimit), _loadTracks(std::move(load)) {
    // Calling an empty std::function would throw, so a missing loader becomes one that answers
    // with no tracks; an uncached id then ends in PlayerStateError. The lambda captures nothing,
    // so its coroutine does not depend on the lambda object.
    if (!_loadTracks) _loadTracks = [](QStringList) -> QCoro::Task<QList<Track>> { co_return {}; };
}

QCoro::Task<QList<Track>> QueueTrackResolver::_load(QStringList ids) { return _loadTracks(std::move(ids)); }

QCoro::Task<Track> QueueTrackResolver::resolve(QString id) {
    auto self = shared_from_this();
    QElapsedTimer stopwatch;
    stopwatch.start();
    // A copy of its own, so it can still be returned after the waits below, whatever the cache
    // does meanwhile.
    const std::optional<Track> cached = _cache.find(id);
    const QStringList justThis(id);
    if (!cached) {
        debugLine(QStringLiteral("resolveQueueTrack cacheMiss trackId=") + id);
        debugLine(QStringLiteral("resolveQueueTrack request trackId=") + id);
        QList<Track> answer;
        try {
            auto loading = _load(justThis);
            answer = co_await std::move(loading);
        } catch (...) {
            const auto error = std::current_exception();
            debugLine(QStringLiteral("resolveQueueTrack exception trackId=%1 errorType=%2 message=%3")
                          .arg(id, errorTypeName(error), errorText(error)));
            throw;
        }
        // Matched by id instead of taking the first record, since the answer may leave the id out.
        auto found = std::find_if(answer.cbegin(), answer.cend(), [&](const Track &t) { return t.id == id; });
        if (found == answer.cend()) {
            const QString message = QStringLiteral("Unable to resolve queue track: ") + id;
            debugLine(QStringLiteral("resolveQueueTrack failed trackId=%1 errorType=PlayerStateError message=%2")
                          .arg(id, message));
            throw PlayerStateError(message);
        }
        const Track result = *found;
        _cache.remember(answer);
        debugLine(QStringLiteral("resolveQueueTrack success trackId=%1 elapsedMs=%2").arg(id).arg(stopwatch.elapsed()));
        co_return result;
    }
    debugLine(QStringLiteral("resolveQueueTrack cacheHit trackId=%1 format=%2")
                  .arg(id, trackAudioFormat(*cached).value_or(QStringLiteral("unknown"))));
    _cache.remember({*cached});
    // A record is thin without a format, or when bitrate and size are both missing; a size of 0
    // counts as missing. One with a format and a size of 30,000,000 bytes but no bitrate is
    // complete enough and costs no request. A record that stays thin is asked for again at each
    // resolve.
    const bool thin = !trackAudioFormat(*cached) ||
                      (!authoritativeBitrateKbps(*cached) && !(cached->sizeBytes && *cached->sizeBytes > 0));
    if (thin) {
        try {
            auto loading = _load(justThis);
            const QList<Track> answer = co_await std::move(loading);
            auto found = std::find_if(answer.cbegin(), answer.cend(), [&](const Track &t) { return t.id == id; });
            if (found != answer.cend()) {
                const Track result = *found;
                _cache.remember(answer);
                co_return result;
            }
        } catch (...) {
            // Not rethrown: a failed refresh, like an answer without the id, falls through to the
            // cached record.
            debugLine(QStringLiteral("resolveQueueTrack metadata refresh failed trackId=%1 errorType=%2")
                          .arg(id, errorTypeName(std::current_exception())));
        }
    }
    co_return *cached;
}

QStringList QueueTrackResolver::_missingAround(const QStringList &ids, int index, int radius) const {
    // The window is cut to the list: with 10 ids, index 9 and radius 2 it runs from 7 to 9, three
    // ids. An empty list gives to = -1 and so returns nothing, as does an index too far past the
    // end.
    const int from = std::max(0, index - radius);
    const int to = std::min(int(ids.size()) - 1, index + radius);
    if (to < from) return {};
    return _cache.missing(ids.mid(from, to - from + 1));
}

QCoro::Task<void> QueueTrackResolver::loadAround(QStringList ids, int index, int radius) {
    auto self = shared_from_this();
    const QStringList missing = _missingAround(ids, index, radius);
    if (missing.isEmpty()) co_return;
    auto loading = _load(missing);
    const QList<Track> loaded = co_await std::move(loading);
    _cache.remember(loaded);
}

QCoro::Task<void> QueueTrackResolver::prefetchAround(QStringList ids, int index, int radius) {
    auto self = shared_from_this();
    const QStringList missing = _missingAround(ids, index, radius);
    if (missing.isEmpty()) co_return;
    // The selection awaits this before it opens the chosen track, so a failed load of the
    // neighbours must not escape and stop that open.
    try {
        auto loading = _load(missing);
        const QList<Track> answer = co_await std::move(loading);
        _cache.remember(answer);
    } catch (...) {
        const auto error = std::current_exception();
        debugLine(QStringLiteral("prefetchQueueNeighbors failed index=%1 missing=%2 errorType=%3 message=%4")
                      .arg(index)
                      .arg(missing.size())
                      .arg(errorTypeName(error), errorText(error)));
    }
}

}  // namespace moravine
