#pragma once
// CastController: the one holder of DLNA and AirPlay casting. It finds
// targets (renderers on the LAN and the receivers the server's AirPlay proxy
// lists), keeps one active target, casts a track, a list of tracks or a
// music video to it, follows it with a status poll every 3 seconds, moves a
// cast list on when the target has finished a track, and forwards pause,
// resume, stop, seek and volume. Every change publishes a new CastState
// (stateChanged).
//
//   auto cast = ProviderContainer::instance().read(castControllerProvider);
//   co_await cast->discover();
//   co_await cast->castQueue(tracks, CastDevice::fromDlna(cast->state().devices.first()), 0);
//
// Renderers fetch their media from the server themselves, so a cast URL is
// an absolute server URL with a short-lived media token in its query; the
// session token never leaves for a device: without a media token a DLNA cast
// is refused with a message that says so.
//
// Casts (and a cast list's move to its next track) run one at a time, in the
// order they were asked for, so two casts never interleave their SOAP calls
// on one renderer. Transport commands, seek, volume and the poll ticks wait
// for nothing: a pause pressed while a cast settles reaches the target at
// once, and a tick does not wait for the previous one.

#include "core/async/serial_queue.h"
#include "core/providers/provider.h"
#include "features/casting/data/airplay_client.h"
#include "features/casting/data/dlna_client.h"
#include "features/casting/domain/cast_device.h"
#include "library/domain/music_video.h"
#include "library/domain/track.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace moravine {

// What the remote panels show of the active target.
struct CastRemoteState {
    std::optional<CastDevice> device;
    bool isPlaying = false;
    bool isPaused = false;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> error;
    qint64 positionMs = 0;
    qint64 durationMs = 0;

    // positionMs / durationMs within 0..1; none without a length.
    std::optional<double> progress() const;
};

struct CastState {
    QList<DlnaDevice> devices;            // renderers known so far; only grows
    QList<AirPlayDevice> airPlayDevices;  // receivers known so far; only grows
    bool isDiscovering = false;
    // At most one of the two is set.
    std::optional<DlnaDevice> activeDevice;
    std::optional<AirPlayDevice> activeAirPlayDevice;
    std::optional<DlnaPlaybackStatus> playbackStatus;
    std::optional<AirPlayPlaybackStatus> airPlayStatus;
    int volume = 50;           // as last set or read; sent with every AirPlay cast
    bool isCasting = false;    // a cast or a manual add is starting
    std::optional<QString> error;  // the last failure, in words; the next publication clears it

    std::optional<CastDevice> activeCastDevice() const;
    // The receivers, then the renderers.
    QList<CastDevice> castDevices() const;
    CastRemoteState remote() const;

    // "H:MM:SS[.fff]" in whole milliseconds (rounded); 0 for none, an empty
    // text, or anything that is not three parts.
    static qint64 parseDlnaTime(const std::optional<QString> &time);
};

// A cast the controller would not start; the message says why and is shown
// as it stands (without the cast failure's prefix).
class CastRefused : public std::runtime_error {
public:
    explicit CastRefused(const QString &message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const { return _message; }

private:
    QString _message;
};

struct CastControllerTimings {
    using Milliseconds = std::chrono::milliseconds;
    Milliseconds pollInterval{3000};
    // After a DLNA cast that is not yet playing: up to `settleAttempts`
    // further reads, `settlePause` apart.
    Milliseconds settlePause{900};
    int settleAttempts = 3;
    Milliseconds videoSettlePause{1200};
    // Before the one retry of a cast list's next track.
    Milliseconds retryPause{1200};
    // A target that reports an end this soon after a cast is still loading.
    Milliseconds endGrace{6000};
};

struct CastControllerDependencies {
    std::shared_ptr<DlnaClient> dlna;
    std::shared_ptr<AirPlayClient> airPlay;
    // Run after a successful track cast: pauses the music player.
    std::function<QCoro::Task<void>()> onCastStarted;
    // The server base URL of the current session; none when unknown.
    std::function<std::optional<QString>()> serverBaseUrl;
    // The short-lived media token for cast URLs; none when there is none.
    std::function<std::optional<QString>()> mediaToken;
    CastControllerTimings timings;
};

class CastController : public QObject, public std::enable_shared_from_this<CastController> {
    Q_OBJECT
public:
    static std::shared_ptr<CastController> create(CastControllerDependencies dependencies);
    ~CastController() override;

    const CastState &state() const { return _state; }

    // Searches both kinds at once and merges what was found into the known
    // lists. Never fails.
    QCoro::Task<void> discover(bool refreshAirPlay = false);
    // Reads the description at a typed address; the renderer, or none on
    // failure (the reason is in the state's error). Never fails.
    QCoro::Task<std::optional<DlnaDevice>> addManualDevice(QString address);
    // The description URL of a typed address.
    static QString manualDescriptionUrl(const QString &typed);

    // Make `device` the only active target and play `track` there. Fails
    // with the cast's failure (also published as the state's error).
    // `pauseMusicPlayer` false leaves the music player playing (AirPlay
    // auto-push); `keepQueue` keeps the cast list.
    QCoro::Task<void> castTrack(Track track, CastDevice device, bool keepQueue = false, bool pauseMusicPlayer = true);
    // Plays `tracks` from `startIndex` (clamped) and moves on by itself.
    QCoro::Task<void> castQueue(QList<Track> tracks, CastDevice device, int startIndex);
    // Volume 60, then the track on the receiver (the cast list is forgotten).
    QCoro::Task<void> castToAirPlay(AirPlayDevice device, Track track, bool pauseMusicPlayer = true);
    // A music video on a renderer; nothing local is paused.
    QCoro::Task<void> castVideo(MusicVideo video, CastDevice device);

    // Transport on the active target; never fail.
    QCoro::Task<void> pause();
    QCoro::Task<void> resume();
    QCoro::Task<void> stop();
    // AirPlay targets only.
    QCoro::Task<void> seek(qint64 positionMs);
    // Publishes the volume at once, then sends it to the active target.
    QCoro::Task<void> setVolume(int volume);
    // Forgets the active target (which goes on playing) and stops polling.
    void disconnect();

    // The active target took the sound over from the music player: the
    // listener cast to it by hand (the music player was paused for it), not
    // an AirPlay auto-push or a music video.
    bool leadsMusicPlayer() const { return _leadsMusicPlayer && _state.activeCastDevice().has_value(); }
    // The cast list has a track after (or before) the one on the target.
    bool hasNextInList() const { return _queue && _queueIndex + 1 < _queue->size(); }
    bool hasPreviousInList() const { return _queue && _queueIndex > 0 && !_queue->isEmpty(); }
    // Casts the next (`step` 1) or the previous (-1) track of the cast list to
    // its target; nothing without one there. Never fails (a failure is the
    // state's error).
    QCoro::Task<void> skipInList(int step);

    // Ends polling; operations still running publish nothing more.
    void dispose();

    bool isPolling() const { return _pollTimer.isActive(); }
    // The cast list being followed and the position on it.
    std::optional<QList<Track>> castQueueTracks() const { return _queue; }
    int castQueueIndex() const { return _queueIndex; }

    // "mp3" for formats renderers rarely play, else "original".
    static QString dlnaTranscodeFor(const Track &track);

Q_SIGNALS:
    void stateChanged();

private:
    explicit CastController(CastControllerDependencies dependencies);

    using Change = std::function<void(CastState &)>;
    // Publishes a copy of the state changed by `change`; the error is
    // cleared unless `change` sets one.
    void _publish(const Change &change);
    void _forgetQueue();
    void _startPolling();
    void _stopPolling();
    void _onPollTick();

    // Steps of the operations (casts run inside the operation queue).
    QCoro::Task<void> _castTrackSteps(Track track, CastDevice device, bool keepQueue);
    QCoro::Task<void> _castAirPlay(Track track, AirPlayDevice device);
    QCoro::Task<void> _castDlna(Track track, DlnaDevice device);
    QCoro::Task<void> _castVideoSteps(MusicVideo video, CastDevice device);
    QCoro::Task<void> _poll();
    QCoro::Task<void> _advanceQueue(CastDevice target);
    QCoro::Task<void> _transport(QString command);
    QCoro::Task<void> _sendSeek(qint64 positionMs);
    QCoro::Task<void> _sendVolume(int volume);
    QCoro::Task<void> _runCastStartHook();
    // The server address and media token of a DLNA cast, or the refusal.
    QString _castBaseUrl() const;
    std::pair<QString, QString> _castCredentials() const;
    // Whether the status poll may take the next track of the cast list.
    bool _mayAdvance(const CastDevice &target, bool ended) const;

    CastControllerDependencies _deps;
    CastState _state;
    SerialQueue _operations{QStringLiteral("cast")};
    QTimer _pollTimer;
    std::optional<QList<Track>> _queue;
    int _queueIndex = 0;
    std::optional<CastDevice> _queueDevice;
    bool _advancing = false;
    bool _hasSeenPlaying = false;
    QElapsedTimer _castStartedAt;  // invalid before the first cast
    bool _leadsMusicPlayer = false;
    bool _disposed = false;
};

// The controller of the process, with the shared DLNA and AirPlay clients;
// a new one (with the start state) when either client is rebuilt. Its
// cast-start hook pauses the music player's engine.
extern const Provider<CastController> castControllerProvider;

}  // namespace moravine
