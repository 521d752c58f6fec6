#pragma once
// The listening tracker turns the music player's notifications (a track
// started, paused, completed, stopped) into listening events: one event per
// stretch of uninterrupted playback of one track, with the time listened and
// whether the stretch ended with the track's completion. Time listened is
// what the position advanced while playing, never more than the wall-clock
// time between two reports (a seek is not listening) nor more than the
// track's length: loading, retries, stalls and outages count nothing.
//
// Events go to the outbox of the session that was current when the track
// started, and are uploaded from the outbox of the current session, oldest
// first, in batches of 50: at construction, after each recorded event and
// every 60 seconds. A failed upload leaves the events stored for the next
// flush; a flush stops when the session changes, so an upload never mixes
// accounts. Tracks with "local:" ids are never reported.

#include "features/player/application/listening_playback_tracker.h"
#include "features/player/data/listening_api.h"
#include "features/player/data/listening_outbox_store.h"

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class ListeningTracker : public QObject,
                         public ListeningPlaybackTracker,
                         public std::enable_shared_from_this<ListeningTracker> {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    using EventIdMaker = std::function<QString()>;
    using StoreResolver = std::function<std::shared_ptr<ListeningOutboxStore>()>;

    static constexpr std::chrono::seconds flushInterval{60};

    // Make it with std::make_shared: its jobs keep it alive.
    ListeningTracker(std::shared_ptr<ListeningOutboxStore> fallbackStore, std::shared_ptr<ListeningApi> api,
                     StoreResolver currentStore, Clock clock = {}, EventIdMaker newEventId = {});

    void onPlaybackStarted(const QString &trackId) override;
    void onPlaybackPaused() override;
    void onPlaybackCompleted() override;
    void onPlaybackStopped() override;
    void onPlaybackPosition(qint64 positionMs, qint64 durationMs) override;

    // Schedules a flush after every earlier job; completes when it has run.
    // Fails only when the flush failed outside the upload (storage).
    QCoro::Task<void> flushOutbox();

    // Flushes what earlier runs left behind, then every flushInterval.
    void start();
    // Stops the periodic flush, records the running stretch and flushes once
    // more. A tracker keeps working afterwards (it only has no timer).
    void dispose();

    bool isPlaying() const { return _playing; }
    const std::optional<QString> &activeTrackId() const { return _activeTrackId; }

private:
    QDateTime now() const;
    void accumulate();
    void finish(bool completed);
    void forget();
    void endTrack(bool completed);
    std::shared_ptr<ListeningOutboxStore> outboxForCurrentSession() const;
    static QCoro::Task<void> recordJob(std::shared_ptr<ListeningTracker> self,
                                       std::shared_ptr<ListeningOutboxStore> store, ListeningEvent event);
    static QCoro::Task<void> flushPendingEvents(std::shared_ptr<ListeningTracker> self);
    static QCoro::Task<void> flushBatches(std::shared_ptr<ListeningTracker> self,
                                          std::shared_ptr<ListeningOutboxStore> store);

    std::shared_ptr<ListeningOutboxStore> _fallbackStore;
    std::shared_ptr<ListeningApi> _api;
    StoreResolver _currentStore;
    Clock _clock;
    EventIdMaker _newEventId;
    SerialQueue _jobs{QStringLiteral("listening_tracker")};
    QTimer _flushTimer;

    std::shared_ptr<ListeningOutboxStore> _capturedStore;
    std::optional<QString> _activeTrackId;
    std::optional<QDateTime> _eventStart;
    std::optional<QDateTime> _segmentStart;
    // The last position report of the running segment and when it came.
    std::optional<qint64> _lastPositionMs;
    std::optional<QDateTime> _lastPositionAt;
    qint64 _durationMs = 0;
    qint64 _listenedMs = 0;
    bool _playing = false;
};

// The outbox factory of the current session (read, not watched, from the
// sign-in state at every call).
extern const Provider<SessionListeningOutboxStoreFactory> listeningOutboxStoreFactoryProvider;
extern const Provider<ListeningOutboxStore> listeningOutboxStoreProvider;

}  // namespace moravine
