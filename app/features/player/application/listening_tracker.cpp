/*
 * Turns playback notifications into stored listening events and uploads them. The notification
 * handlers run synchronously and only change the state of the current stretch; finish() makes an
 * event of it and queues a job on _jobs that writes the event to the outbox captured when the
 * track started. That job, like the start, periodic and final flushes, then uploads from the
 * outbox of whichever session is current when it runs. Jobs hold the tracker through
 * shared_from_this(), so a shared_ptr must own it before start() is called.
 */
#include "features/player/application/listening_tracker.h"

#include "features/auth/application/auth_controller.h"

#include "core/diagnostics/diag_log.h"
#include "core/providers/provider_container.h"
#include "core/storage/preference_store_provider.h"
#include "core/storage/state_store_provider.h"

#include <QPointer>

namespace moravine {

ListeningTracker::ListeningTracker(std::shared_ptr<ListeningOutboxStore> fallbackStore,
                                   std::shared_ptr<ListeningApi> api, StoreResolver currentStore, Clock clock,
                                   EventIdMaker newEventId)
    : _fallbackStore(std::move(fallbackStore)),
      _api(std::move(api)),
      _currentStore(std::move(currentStore)),
      _clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })),
      _newEventId(newEventId ? std::move(newEventId) : EventIdMaker(newListeningEventId)) {
    _flushTimer.setInterval(flushInterval);
    connect(&_flushTimer, &QTimer::timeout, this, [this]() {
        // Taken at the timeout and not in the constructor, where no shared_ptr owns the object yet
        // and shared_from_this() would throw.
        auto self = shared_from_this();
        _jobs.enqueue(QStringLiteral("periodic_flush"), [self]() { return flushPendingEvents(self); });
    });
}

QDateTime ListeningTracker::now() const { return _clock().toUTC(); }

// Without a store from the resolver the fallback is used. flushBatches() compares the returned
// pointer with the store it is emptying to notice a session change.
std::shared_ptr<ListeningOutboxStore> ListeningTracker::outboxForCurrentSession() const {
    auto current = _currentStore ? _currentStore() : nullptr;
    return current ? current : _fallbackStore;
}

void ListeningTracker::onPlaybackStarted(const QString &rawTrackId) {
    const QString trackId = rawTrackId.trimmed();
    if (trackId.isEmpty() || trackId.startsWith(QLatin1String("local:"))) return;
    // A different track first closes the old one as not completed. That also clears _activeTrackId
    // and the captured outbox, so the block below captures afresh; resuming the same track after a
    // pause keeps the outbox captured before.
    if (_activeTrackId && *_activeTrackId != trackId) onPlaybackStopped();
    if (!_activeTrackId) {
        _activeTrackId = trackId;
        // The session's own outbox, or none: a stretch heard while signed
        // out is dropped, never filed under whoever signs in next.
        _capturedStore = _currentStore ? _currentStore() : _fallbackStore;
    }
    // A repeated start within a running segment changes nothing, so the start time and the last
    // reported position survive it.
    if (_segmentStart) return;
    const QDateTime at = now();
    if (!_eventStart) _eventStart = at;
    _segmentStart = at;
    // With no previous report, the first position of the segment is only a baseline and adds no
    // time.
    _lastPositionMs.reset();
    _lastPositionAt.reset();
    _playing = true;
}

void ListeningTracker::onPlaybackPosition(qint64 positionMs, qint64 durationMs) {
    if (!_activeTrackId || !_segmentStart) return;
    // A report with unknown length (0) keeps the last length known for this track.
    if (durationMs > 0) _durationMs = durationMs;
    const QDateTime at = now();
    if (_lastPositionMs && _lastPositionAt) {
        const qint64 advanced = positionMs - *_lastPositionMs;
        const qint64 elapsed = _lastPositionAt->msecsTo(at);
        // Reports of 10000 ms and then 15000 ms, arriving 5100 ms apart, add 5000. A seek ahead by
        // 75000 ms reported 200 ms later adds only 200, and a step backwards adds nothing.
        if (advanced > 0 && elapsed > 0) _listenedMs += std::min(advanced, elapsed);
    }
    _lastPositionMs = positionMs;
    _lastPositionAt = at;
}

// A pause closes the event but keeps the active track, its length and its outbox, so resuming
// begins a second event for the same track. The _playing check makes a repeated pause do nothing.
void ListeningTracker::onPlaybackPaused() {
    if (!_playing) return;
    accumulate();
    _playing = false;
    finish(false);
}

void ListeningTracker::onPlaybackCompleted() { endTrack(true); }

void ListeningTracker::onPlaybackStopped() { endTrack(false); }

// The track's listening ends: its time is reported and it is forgotten.
void ListeningTracker::endTrack(bool completed) {
    if (!_activeTrackId) return;
    accumulate();
    _playing = false;
    // After a pause _eventStart is already empty, so finish() records no second event here and the
    // track is merely forgotten.
    finish(completed);
    forget();
}

// Ends the running segment; its time was added report by report.
void ListeningTracker::accumulate() {
    _segmentStart.reset();
    _lastPositionMs.reset();
    _lastPositionAt.reset();
}

void ListeningTracker::finish(bool completed) {
    if (!_activeTrackId || !_eventStart) return;
    ListeningEvent event;
    event.eventId = _newEventId();
    event.trackId = *_activeTrackId;
    // Caps the time at the track's length when that is known: 185000 ms counted on a 180000 ms
    // track is reported as 180000.
    event.listenedMs = _durationMs > 0 ? std::min(_listenedMs, _durationMs) : _listenedMs;
    event.completed = completed;
    event.playedAt = *_eventStart;
    // The stretch is reset before the outbox check below, so time dropped for want of an outbox
    // does not leak into the next event.
    _eventStart.reset();
    _segmentStart.reset();
    _lastPositionMs.reset();
    _lastPositionAt.reset();
    _listenedMs = 0;
    // Without a usable session when the track started there is nowhere to
    // keep the event.
    if (!_capturedStore) return;
    auto self = shared_from_this();
    // Copied because endTrack() calls forget(), which resets _capturedStore, right after this
    // returns, while the job may still be waiting.
    auto store = _capturedStore;
    _jobs.enqueue(QStringLiteral("record_event"),
                  [self, store, event]() { return recordJob(self, store, event); });
}

void ListeningTracker::forget() {
    _activeTrackId.reset();
    _durationMs = 0;
    _eventStart.reset();
    _segmentStart.reset();
    _listenedMs = 0;
    _playing = false;
    _capturedStore.reset();
}

// Stores the event before any upload is tried, so a failed upload cannot lose it. It calls
// flushPendingEvents() directly: waiting for flushOutbox() here would wait for a job queued behind
// this one.
QCoro::Task<void> ListeningTracker::recordJob(std::shared_ptr<ListeningTracker> self,
                                              std::shared_ptr<ListeningOutboxStore> store, ListeningEvent event) {
    auto awaited1 = store->enqueue(std::move(event));
    co_await std::move(awaited1);
    auto awaited2 = flushPendingEvents(self);
    co_await std::move(awaited2);
}

QCoro::Task<void> ListeningTracker::flushOutbox() {
    auto self = shared_from_this();
    return _jobs.run<void>([self]() { return flushPendingEvents(self); });
}

// Static, with the tracker passed by value, so that the coroutine itself keeps it alive across
// every wait.
QCoro::Task<void> ListeningTracker::flushPendingEvents(std::shared_ptr<ListeningTracker> self) {
    auto store = self->outboxForCurrentSession();
    if (!store) co_return;
    // One flush of an outbox at a time, whichever tracker runs it.
    auto awaited3 = store->flushExclusively([self, store]() { return flushBatches(self, store); });
    co_await std::move(awaited3);
}

// Uploads batch by batch until the outbox is empty. With batches of 50, 120 events go out as 50,
// 50 and 20, and the short third batch ends the loop; exactly 50 events need a second read, which
// comes back empty.
QCoro::Task<void> ListeningTracker::flushBatches(std::shared_ptr<ListeningTracker> self,
                                                 std::shared_ptr<ListeningOutboxStore> store) {
    while (true) {
        auto awaited4 = store->read(ListeningApi::maxBatch);
        const QList<ListeningEvent> batch = co_await std::move(awaited4);
        // The session may have changed during the read. submitEvents() is given only the batch,
        // not a session, so this must be checked right before sending.
        if (batch.isEmpty() || self->outboxForCurrentSession() != store) co_return;
        try {
            auto awaited5 = self->_api->submitEvents(batch);
            co_await std::move(awaited5);
        } catch (const std::exception &error) {
            DiagLog::diagnostic(QStringLiteral("player"), QStringLiteral("listening_events_upload_failed"),
                                {{QStringLiteral("count"), int(batch.size())}, {QStringLiteral("error"), QString::fromUtf8(error.what())}});
            // Ends the flush instead of retrying, with the batch still stored. Only upload errors
            // are caught; a failing read or removal passes on to whoever awaits the flush.
            co_return;
        }
        // Sent under another session's store: the events stay and go out
        // again (same ids) when that session flushes.
        if (self->outboxForCurrentSession() != store) co_return;
        // Removing by id leaves events that were added while the upload ran.
        QSet<QString> ids;
        for (const ListeningEvent &event : batch) ids.insert(event.eventId);
        auto awaited6 = store->removeByIds(ids);
        co_await std::move(awaited6);
        if (batch.size() < ListeningApi::maxBatch) co_return;
    }
}

void ListeningTracker::start() {
    auto self = shared_from_this();
    _jobs.enqueue(QStringLiteral("start_flush"), [self]() { return flushPendingEvents(self); });
    _flushTimer.start();
}

// The order matters: stopping playback queues the job for the last event, and the final flush is
// queued after it. The queued job's own reference lets the tracker outlive its provider until
// then.
void ListeningTracker::dispose() {
    _flushTimer.stop();
    onPlaybackStopped();
    auto self = shared_from_this();
    _jobs.enqueue(QStringLiteral("final_flush"), [self]() { return flushPendingEvents(self); });
}

// ---- providers -----------------------------------------------------------------

const Provider<SessionListeningOutboxStoreFactory> listeningOutboxStoreFactoryProvider(
    QStringLiteral("_listeningOutboxStoreFactoryProvider"), [](ProviderRef &ref) {
        // The session is looked up long after this builder returns, so the container is held
        // weakly; once it is gone the answer is no session.
        QPointer<ProviderContainer> container = &ref.container();
        auto readSession = [container]() -> std::optional<AuthSession> {
            if (!container) return std::nullopt;
            const auto auth = container->read(authControllerProvider);
            if (!auth || !auth->state()) return std::nullopt;
            return auth->state()->session;
        };
        return std::make_shared<SessionListeningOutboxStoreFactory>(ref.read(outboxStateStoreProvider), readSession);
    });

const Provider<ListeningOutboxStore> listeningOutboxStoreProvider(
    QStringLiteral("listeningOutboxStoreProvider"), [](ProviderRef &ref) -> std::shared_ptr<ListeningOutboxStore> {
        return std::make_shared<CurrentSessionListeningOutboxStore>(ref.watch(listeningOutboxStoreFactoryProvider));
    });

const Provider<ListeningPlaybackTracker> listeningTrackerProvider(
    QStringLiteral("listeningTrackerProvider"), [](ProviderRef &ref) -> std::shared_ptr<ListeningPlaybackTracker> {
        auto factory = ref.watch(listeningOutboxStoreFactoryProvider);
        auto tracker = std::make_shared<ListeningTracker>(
            ref.watch(listeningOutboxStoreProvider), ref.watch(listeningApiProvider),
            [factory]() { return factory->current(); });
        // Must follow make_shared, since start() calls shared_from_this(). The dispose callback
        // holds the tracker, so it still exists when its last stretch is recorded.
        tracker->start();
        ref.onDispose([tracker]() { tracker->dispose(); });
        return tracker;
    });

}  // namespace moravine
