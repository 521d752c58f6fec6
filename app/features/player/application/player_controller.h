#pragma once
// PlayerController: the one music player of the process, reached through
// playerControllerProvider. It publishes one PlaybackState record, replaced
// whole on every change (stateChanged), and runs the rules that tie its
// pieces together: selecting tracks, the transport, the backend events, and
// when to open, reconnect or seek. The pieces it delegates to:
//
//   QueueOrder            which position comes next or before (shuffle history)
//   QueueTrackResolver    the track records behind the queue of ids (its cache)
//   PlaybackPersistence   queue and resume point of the persistence scope
//   PlaybackRecovery      reconnect attempts, decode failures, skip run
//   PlaybackSequencer     the backend chain and the open generation
//   RemoteOutputMirror    the transport repeated on active remote outputs
//   PlaybackStartupDiagnostics  the milestones of the open in progress
//   TrackOpenSequence     opening a selected track, and the stream that is open
//   ServerSideSeek        seeks the server performs (transcoded, CUE, .strm)
//   StreamReconnect       reopening a server stream that broke off
//   BackendPauseGate      which engine pauses count (suppression, confirmation)
//
// Everything it needs from the rest of the application reaches it through
// the collaborators and hooks of PlayerControllerDependencies; the provider
// binds them to the registry and they are called at the moment of use, so
// they always see the registry's current values. The resume repository and
// the listening tracker are reached through accessors for the same reason:
// after an account or server switch a save or a listening event goes to the
// repository and tracker of the new session, never to the old ones.
//
// Ordering. Every selection runs on the selection chain (one at a time, each
// after the previous has finished) and every engine command that matters for
// ordering on the backend chain. The open generation rises with every open,
// stop, restart, detach and scope switch; asynchronous steps compare it after
// each wait and a stale step changes nothing. A caller sees the failure of its
// own operation; a chain never stops because one job failed.
//
// Lifetime: always owned by a std::shared_ptr (coroutines keep it alive with
// shared_from_this()).

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"
#include "features/player/application/backend_pause_gate.h"
#include "features/player/application/cast_session.h"
#include "features/player/application/remote_outputs.h"
#include "features/player/application/playback_persistence.h"
#include "features/player/application/playback_sequencer.h"
#include "features/player/application/playback_startup_diagnostics.h"
#include "features/player/application/player_clock.h"
#include "features/player/application/queue_track_resolver.h"
#include "features/player/application/remote_output_mirror.h"
#include "features/player/application/server_side_seek.h"
#include "features/player/application/stream_reconnect.h"
#include "features/player/application/track_open_sequence.h"
#include "features/player/data/audio_player_backend.h"
#include "features/player/data/mpv_audio_player_backend.h"
#include "features/player/data/playback_resume_repository.h"
#include "features/player/data/queue_repository.h"
#include "features/player/data/stream_url.h"
#include "features/player/domain/playback_settings.h"
#include "features/player/domain/playback_recovery.h"
#include "features/player/domain/playback_state.h"
#include "features/player/domain/player_track_cache.h"
#include "features/player/domain/queue_order.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <random>

#include <qcoro/qcorotask.h>

namespace moravine {

class ListeningPlaybackTracker;
class OfflinePlaybackSourceResolver;

// What the controller is given. Every hook has a least default (false, none,
// default settings, nothing done), so a controller built with only a backend
// plays local-less, unconfigured and without remote outputs.
// The remote outputs' hooks (auto push, control, seek) come from the base.
struct PlayerControllerDependencies : RemoteOutputHooks {
    std::shared_ptr<QueueRepository> queueRepository;
    // Read at every save, load and clear; none: no resume point is kept.
    std::function<std::shared_ptr<PlaybackResumeRepository>()> resumeRepository;
    std::shared_ptr<OfflinePlaybackSourceResolver> offlineSourceResolver;
    // Read at every notification; none: nobody is told.
    std::function<std::shared_ptr<ListeningPlaybackTracker>()> listeningTracker;

    std::function<QString()> readServerBaseUrl;
    std::function<QCoro::Task<void>(Track)> autoDownloadTrack;
    std::function<bool()> isAutoDownloadEnabled;
    std::function<QCoro::Task<void>(Track)> autoCacheTrack;
    std::function<bool()> isAutoCacheEnabled;
    std::function<PlaybackTranscodingSettings()> readTranscodingSettings;
    std::function<AudioEffectsSettings()> readAudioEffects;
    std::function<bool()> isLanConnection;
    std::function<bool()> readOfflineAuthenticated;
    std::function<QCoro::Task<bool>()> failoverEndpoint;
    std::function<QCoro::Task<void>()> ensureReachableServer;
    std::function<QCoro::Task<bool>()> refreshSession;
    std::function<QCoro::Task<QList<Track>>(QStringList)> loadTracksByIds;
    std::function<QCoro::Task<std::optional<qint64>>(QUrl)> probeStreamOrigin;
    std::function<void()> cancelStreamOriginRequests;
    std::function<std::optional<PlayerHttpHeaders>(QUrl)> playerHttpHeaders;  // for that stream

    std::function<QCoro::Task<void>(Track, QString)> reportPlaybackFailure;

    // The cast the listener started by hand, read at every transport
    // command; none, or not active: the transport is the local engine's.
    std::function<std::shared_ptr<CastSession>()> castSession;

    // Time and timers of the timed rules; none: the steady clock and Qt timers.
    std::shared_ptr<PlayerClock> clock;
    // Buffering this long right after an open counts as a stall; none: the
    // controller's own startupStallDelay.
    std::optional<std::chrono::milliseconds> startupStallDelay;
};

class PlayerController : public QObject, public std::enable_shared_from_this<PlayerController> {
    Q_OBJECT
public:
    using Duration = std::chrono::milliseconds;

    // Tracks the cache holds at most.
    static constexpr int trackCacheLimit = 3000;
    // Entries the shuffle history holds at most.
    static constexpr int shuffleHistoryLimit = QueueOrder::historyLimit;
    // Random draws before the lowest eligible position is taken.
    static constexpr int shuffleDrawAttempts = QueueOrder::drawAttempts;
    // Each wait of a detach or scope switch.
    static constexpr Duration boundedWait{2000};
    // A backend pause is confirmed only after it held this long.
    static constexpr Duration pauseConfirmationDelay{250};
    // An automatic advance still loading after this is settled to completed.
    static constexpr Duration advanceWatchdogDelay{8000};
    // A next press this soon after a track's end moved on by itself is
    // taken as meant for the track that ended (it already moved on).
    static constexpr Duration automaticAdvancePressWindow{500};
    // Buffering this long right after an open, with no progress: reconnect.
    static constexpr Duration startupStallDelay{12000};
    // Reconnect attempts of one track without progress.
    static constexpr int maxRecoveryAttempts = PlaybackRecovery::maxAttempts;
    // The wait before the second and later reconnect attempts.
    static constexpr Duration recoveryRetryDelay{2000};
    // Tracks skipped as unplayable in a row before skipping stops.
    static constexpr int unplayableStreakLimit = PlaybackRecovery::unplayableStreakLimit;
    // Failed successors an automatic advance skips at most.
    static constexpr int automaticSkipLimit = 3;
    // The quiet time a server-side seek waits for a newer one.
    static constexpr Duration serverSeekDebounce{150};

    struct SelectOptions {
        bool forceReload = false;
        std::optional<QList<Track>> queue;
        std::optional<QStringList> queueTrackIds;
        std::optional<Duration> resumePosition;
    };

    explicit PlayerController(std::shared_ptr<AudioPlayerBackend> backend, PlayerControllerDependencies deps = {});
    ~PlayerController() override;

    virtual const PlaybackState &state() const { return _state; }
    bool isPlaying() const { return _state.status == PlaybackStatus::playing; }
    const std::optional<Track> &currentTrack() const { return _state.currentTrack; }
    bool isDisposed() const { return _disposed; }
    const std::optional<QString> &persistenceScopeKey() const { return _persistence.scopeKey(); }
    double requestedVolume() const { return _requestedVolume; }
    const std::shared_ptr<AudioPlayerBackend> &backend() const { return _backend; }

    // ---- lifecycle ----
    void dispose();
    // Lets go of the signed-in account: completes once the player holds
    // nothing of it (idle, empty queue, track cache empty, backend stopped).
    // Each wait inside is bounded by boundedWait.
    virtual QCoro::Task<void> detachSessionRuntime();
    // Moves queue and resume storage to another scope and restores its queue
    // (not when a selection was asked meanwhile). Selections asked during the
    // switch run after it.
    QCoro::Task<void> switchPersistenceScope(std::optional<QString> key);

    // ---- selecting ----
    QCoro::Task<void> select(Track track, std::optional<QList<Track>> queue = std::nullopt,
                             std::optional<Duration> resumePosition = std::nullopt);
    QCoro::Task<void> playNow(Track track, std::optional<QList<Track>> queue = std::nullopt);
    QCoro::Task<void> setQueue(QList<Track> tracks, int index);
    QCoro::Task<void> setQueueTrackIds(QStringList ids, QString initialTrackId, QList<Track> tracks = {},
                                       bool autoplay = true);
    QCoro::Task<void> selectQueueIndex(int index);
    QCoro::Task<void> hydrateQueueRange(int index);

    // ---- transport ----
    virtual QCoro::Task<void> play();
    virtual QCoro::Task<void> pause();
    virtual QCoro::Task<void> stop();
    virtual QCoro::Task<void> next();
    virtual QCoro::Task<void> previous();
    // Clamped to zero and the duration; remote outputs are told first.
    virtual QCoro::Task<void> seek(Duration position);
    // While a cast session is active, play, pause, stop, next, previous and
    // seek act on it (cast_session.h) and the local engine stays as it is;
    // a command the session does not have does nothing.
    std::shared_ptr<CastSession> activeCastSession() const;
    // What the transport's play/pause shows: the session's playing while one
    // is active, else the engine's.
    bool transportPlaying() const;
    // Skipping and seeking as the transport offers them now.
    bool transportCanSkipNext() const;
    bool transportCanSkipPrevious() const;
    bool transportCanSeek() const;
    // Pauses the engine on this computer, whatever cast is active (a cast
    // that starts takes the sound over).
    QCoro::Task<void> pauseLocally();
    // The cast session changed (castSessionChanged follows).
    void notifyCastSessionChanged() { emit castSessionChanged(); }
    void setPlaybackMode(PlaybackMode mode);
    PlaybackMode cyclePlaybackMode();
    QCoro::Task<void> setVolume(double volume);
    QCoro::Task<void> syncVolume();
    QCoro::Task<void> applyAudioEffects();

    // ---- queue editing ----
    QCoro::Task<bool> addToQueue(Track track);
    QCoro::Task<bool> playNext(Track track);
    QCoro::Task<bool> moveQueueItem(int oldIndex, int newIndex);
    QCoro::Task<void> clearQueue();

    // ---- persistence ----
    QCoro::Task<void> restoreQueue();
    virtual QCoro::Task<void> restorePlaybackProgress();

    // ---- listeners the provider installs ----
    // A remote output's activity changed (or, for XiaoAi, its speaker while
    // active). `speakerChanged` is the XiaoAi rule: still active, the
    // selected speaker changed, so the playing track goes to the new one.
    void onRemoteOutputChanged(const QString &output, bool wasActive, bool isActive, bool speakerChanged);
    // The active server address changed between two loaded configurations.
    QCoro::Task<void> reloadCurrentRemoteSource();

    // ---- error classification (public for tests) ----
    static bool _isDecodeFailure(const QString &message) { return PlaybackRecovery::isDecodeFailure(message); }
    static bool _isNetworkStreamError(const QString &message) {
        return PlaybackRecovery::isNetworkStreamError(message);
    }
    // The same stream: equal apart from the access token and the seek nonce.
    static bool _isSamePlaybackSource(const std::optional<QUrl> &old, const QUrl &next) {
        return PlaybackRecovery::isSamePlaybackSource(old, next);
    }
    // Whether the current track can only be seeked by the server.
    bool _needsServerSideSeek() const;
    int recoveryAttempts() const { return _recovery.attempts(); }
    int unplayableStreak() const { return _recovery.unplayableStreak(); }
    qint64 streamOriginOffsetMs() const { return _opener.source().originOffsetMs; }
    std::optional<Duration> pendingSeekTarget() const { return _serverSeeks.pendingTarget(); }

    // ---- order rules (public for the queue panel and tests) ----
    int _resolvedCurrentIndex() const;
    static void _checkQueueIndex(int index, int length);
    std::optional<int> _nextIndex(int current, int length, bool wrap) {
        return _order.next(_state.playbackMode, current, length, wrap);
    }
    std::optional<int> _previousIndex(int current, int length) {
        return _order.previous(_state.playbackMode, current, length);
    }
    std::optional<int> _randomExcluding(int length, int current, std::optional<int> avoid) {
        return _order.randomExcluding(length, current, avoid);
    }
    void _resetShuffleHistory(int index, int length) { _order.reset(index, length); }
    const QList<int> &shuffleHistory() const { return _order.history(); }
    int shuffleCursor() const { return _order.cursor(); }
    // Deterministic draws for tests.
    void seedRandom(quint32 seed) { _order.seed(seed); }

    // ---- track cache ----
    static QStringList _normalizedTrackIds(const QStringList &ids);
    static Duration _trackDuration(const Track &track);
    int trackCacheSize() const { return _tracks.size(); }
    QStringList trackCacheIds() const { return _tracks.ids(); }
    void _rememberTracks(const QList<Track> &tracks) { _tracks.remember(tracks); }

Q_SIGNALS:
    void stateChanged();
    void castSessionChanged();

private:
    static QCoro::Task<void> _commandCastSession(std::shared_ptr<CastSession> session,
                                                 std::function<QCoro::Task<void>(CastSession &)> command);
    using Clock = std::chrono::steady_clock;
    using BackendOperation = PlaybackSequencer::Command;

    // A selection once its track is resolved.
    struct Selection {
        Track track;
        QList<Track> queue;
        QStringList ids;
        int index = 0;
        bool autoplay = true;
        bool resetShuffle = true;
        bool forceReload = false;
        std::optional<Duration> resume;
    };

    // publishing
    void _publish(PlaybackState state);
    PlaybackState _freshIdleState() const;

    // selecting (player_controller_selection.cpp)
    QCoro::Task<void> _selectQueueTrack(bool autoplay, int index, bool resetShuffle, const SelectOptions &options);
    QCoro::Task<void> _runSelection(bool autoplay, int index, bool resetShuffle, SelectOptions options);
    QCoro::Task<void> _selection(bool autoplay, int index, bool resetShuffle, SelectOptions options);
    static QStringList _selectionIds(const SelectOptions &options);
    QCoro::Task<std::optional<Track>> _resolveSelectedTrack(QString id, int index, int length);
    std::optional<Duration> _usableResumePosition(const Track &track, std::optional<Duration> resume) const;
    bool _isReselection(const Track &track, bool forceReload) const;
    QCoro::Task<void> _reselectCurrentTrack(Selection selection);
    QCoro::Task<void> _openNewSelection(Selection selection);

    // the backend chain and the open generation
    QCoro::Task<void> _runBackendOperation(BackendOperation operation) { return _sequencer.run(std::move(operation)); }
    // The operation is skipped when `generation` is stale by its turn.
    QCoro::Task<void> _runIfCurrent(quint64 generation, BackendOperation operation) {
        return _sequencer.runIfCurrent(generation, std::move(operation));
    }
    quint64 _openGeneration() const { return _sequencer.generation(); }
    bool _isStale(quint64 generation) const { return _disposed || !_sequencer.isCurrent(generation); }
    QCoro::Task<void> _playNow(quint64 generation, bool completed, bool transcoding, bool cue, Duration position);
    QCoro::Task<void> _restartNow(quint64 generation);
    QCoro::Task<void> _rewindOrReopen(quint64 generation);
    QCoro::Task<void> _waitForPendingSaves();
    // The switch itself, on the selection chain; false when there was nothing to switch.
    QCoro::Task<bool> _switchScope(std::optional<QString> key);
    QCoro::Task<void> _stopBackendBounded();
    QCoro::Task<void> _waitBounded(QCoro::Task<void> task);

    // start-up diagnostics of the current open
    void _logStartupMilestone(const QString &milestone) {
        _startup.milestone(_openGeneration(), _currentTrackId(), milestone);
    }
    QString _currentTrackId() const { return _state.currentTrack ? _state.currentTrack->id : QString(); }

    // order
    void _markQueueChanged();

    // backend events (player_controller_events.cpp)
    void _handlePlaying(bool playing);
    void _handleBuffering(bool buffering);
    void _handleCompleted(bool completed);
    void _handlePosition(Duration raw);
    void _handleDuration(Duration duration);
    void _handleError(const QString &message);
    void _handleBuffer(Duration buffer);
    void _handleAudioBitrate(std::optional<double> bitsPerSecond);
    void _handleAudioCodec(std::optional<QString> codec);
    void _handleAudioSampleRate(std::optional<int> hz);
    void _markPausedFromBackend();
    bool _isAtEofBoundary() const;
    bool _willAdvanceAfterCompletion() const;
    QString _completionKeyForCurrentTrack() const;
    // Selects the track after the current one (the body of next()).
    QCoro::Task<void> _stepToNext();
    QCoro::Task<void> _stepInQueue(bool forward);
    QCoro::Task<void> _advanceAfterCompletion();
    void _armAdvanceWatchdog();
    void _disarmAdvanceWatchdog();
    QCoro::Task<void> _skipFailedAutomaticTrack();
    QCoro::Task<void> _restartCurrentTrack();
    void _cancelPendingSeeks();
    void _startStallTimer(quint64 generation);
    void _onStartupStall(quint64 generation);
    std::shared_ptr<PlayerTimer> _startTimer(Duration delay, std::function<void(PlayerController &)> callback);
    void _confirmBackendPause(const QString &reason);
    void _onAdvanceWatchdog(quint64 generation);

    // errors and recovery (player_controller_recovery.cpp)
    bool _isNearEndForError() const;
    bool _isPrematureStreamEnd() const;
    bool _recoverFromEarlyEnd();
    void _handleUnplayableTrack(const QString &message);
    QCoro::Task<void> _skipUnplayableTrack(Track track);

    // engine seeks (player_controller_seek.cpp; the server's are ServerSideSeek's)
    QCoro::Task<void> _directSeek(Duration target);

    // errors
    void _setError(const QString &message, const QString &errorType = QStringLiteral("String"));
    void _setOperationError(quint64 generation, const std::exception_ptr &error);

    // persistence (player_controller_queue.cpp)
    QCoro::Task<void> _persistQueue(QStringList ids) { return _persistence.saveQueue(ids, _tracks); }
    QCoro::Task<void> _persistResumeSnapshot();
    bool _isPositionAtEndOfTrack() const;
    // Skipped when a selection was asked since `asked` was read.
    QCoro::Task<void> _restorePlaybackProgressForQueue(QStringList ids, std::optional<QString> scope, quint64 asked);

    // collaborators
    std::shared_ptr<ListeningPlaybackTracker> _tracker() const;
    TrackOpenSequence::Hooks _openHooks();
    ServerSideSeek::Hooks _serverSeekHooks();
    StreamReconnect::Hooks _reconnectHooks();
    BackendPauseGate::Hooks _pauseGateHooks();

    std::shared_ptr<AudioPlayerBackend> _backend;
    PlayerControllerDependencies _deps;
    PlaybackState _state;

    QueueOrder _order;
    std::shared_ptr<QueueTrackResolver> _resolver;
    PlayerTrackCache &_tracks;  // the resolver's
    PlaybackPersistence _persistence;
    PlaybackRecovery _recovery;
    RemoteOutputMirror _outputs;
    PlaybackSequencer _sequencer{QStringLiteral("player.backend")};
    SerialQueue _selectionChain{QStringLiteral("player.selection")};

    double _requestedVolume = 100;
    quint64 _queueGeneration = 0;
    // Rises with every selection asked (before it takes its turn).
    quint64 _selectionsAsked = 0;
    bool _disposed = false;

    bool _advancing = false;
    // The automatic advance after a track's end is moving to the next track:
    // a next press meanwhile is the same advance.
    bool _advancingToNext = false;
    std::optional<Clock::time_point> _automaticAdvanceAt;
    std::shared_ptr<PlayerTimer> _advanceWatchdog;
    std::shared_ptr<PlayerTimer> _stallTimer;
    std::optional<QString> _lastCompletionKey;
    bool _progressPersistenceSuppressed = false;
    int _lastProgressBucket = -1;

    PlaybackStartupDiagnostics _startup;
    TrackOpenSequence _opener;  // after what it refers to
    ServerSideSeek _serverSeeks;
    StreamReconnect _reconnect;
    BackendPauseGate _pauseGate;

    QList<QMetaObject::Connection> _backendSubscriptions;
};

// Whole milliseconds, clamped to [0, bound] (a bound of zero clamps every
// positive value to zero).
std::chrono::milliseconds _clampPosition(std::chrono::milliseconds position, std::chrono::milliseconds bound);

// The process's music player. Its persistence scope follows the signed-in
// session and the loaded server configuration; the application's
// runtime-detach hook calls its detachSessionRuntime().
extern const Provider<PlayerController> playerControllerProvider;

// Engine options of the player's libmpv instance (none by default; tests
// give {"ao", "null"}).
extern const Provider<MpvAudioPlayerBackend::Options> playerEngineOptionsProvider;

}  // namespace moravine
