#pragma once
// MpvAudioPlayerBackend: the audio backend over one libmpv instance, made
// when the backend is made and ended by dispose() (or the destructor).
//
// libmpv is opened through the media engine on first use (never linked).
// The engine and the pump of its events (UI thread, nothing blocks) are
// the shared ones of core/media.
//
// Besides passing commands through, the backend
// - keeps the request headers, the gapless switch and the ReplayGain mode and
//   applies them again at every open;
// - sends headers to the engine as a list, one entry per header, so a comma
//   in a value never splits it; a header whose name or value could break the
//   request (CR, LF, a bad name) is dropped and logged by name only;
// - writes the open timings and property failures to DiagLog (module
//   "player"), never the URI or a header value;
// - publishes each engine property as a signal only when it changed, and
//   every load failure on errorReported with credentials redacted;
// - reads the position once per report step while playing (the engine
//   would wake the UI thread at each of its moves), and tells a seek, a
//   pause and the end of an item at once; a seek made while paused is told
//   at its landing (seeks are exact) until playback goes on from there.
//
// The engine instance is set up audio-only (no video track, no external
// URL resolvers: a stream URL carries a token and must reach no other
// program); extra engine options (tests: ao=null) come through Options.

#include "core/media/mpv_seek.h"
#include "features/player/data/audio_player_backend.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

struct mpv_handle;

namespace moravine {

struct LibmpvApi;
class MpvEngine;
class MpvEventPump;
struct MpvEvent;

// A failed engine call: the libmpv error code (negative) and what was asked.
class MpvError : public std::runtime_error {
public:
    MpvError(int code, const QString &what);
    int code() const { return _code; }

private:
    int _code;
};

class MpvAudioPlayerBackend : public AudioPlayerBackend {
    Q_OBJECT
public:
    struct Options {
        // Engine options set before the instance starts, e.g. {"ao", "null"}.
        QList<std::pair<QByteArray, QByteArray>> engineOptions;
    };

    // Never throws: when libmpv cannot be loaded or started, the backend has
    // no engine (isReady() false), setters only remember their values and
    // every other operation fails with the reason.
    explicit MpvAudioPlayerBackend(QObject *parent = nullptr);
    explicit MpvAudioPlayerBackend(Options options, QObject *parent = nullptr);
    ~MpvAudioPlayerBackend() override;

    // The engine options every instance starts with (before Options).
    static QList<std::pair<QByteArray, QByteArray>> defaultEngineOptions();

    bool isReady() const { return _handle != nullptr; }

    QCoro::Task<void> open(QUrl uri, bool play, std::optional<Duration> start = std::nullopt) override;
    QCoro::Task<void> play() override;
    QCoro::Task<void> pause() override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> seek(Duration position) override;
    QCoro::Task<void> setVolume(double volume) override;
    QCoro::Task<void> setGaplessPlayback(bool enabled) override;
    QCoro::Task<void> setReplayGain(QString mode) override;
    QCoro::Task<void> setHttpHeaders(PlayerHttpHeaders headers) override;
    QCoro::Task<void> setStreamSeekable(bool seekable) override;
    QCoro::Task<void> dispose() override;
    // Playback speed (1.0: normal); the audiobook player's rate.
    QCoro::Task<void> setPlaybackRate(double rate);
    void setMediaTitle(const QString &title) override;

    // What the backend keeps for the next open.
    const std::optional<PlayerHttpHeaders> &headers() const { return _headers; }
    bool gapless() const { return _gapless; }
    const QString &replayGain() const { return _replayGain; }
    const QString &mediaTitle() const { return _mediaTitle; }

    // The name of the stream when no title was given, and the client name
    // the sound server lists the player under.
    static const QString &applicationName();

    // An engine property as text (none without an engine or when it is
    // unavailable); for diagnostics and tests.
    std::optional<QString> propertyText(const char *name) const;
    // The engine's `http-header-fields` entries.
    QStringList httpHeaderFields() const;

private:
    void createEngine(const Options &options);
    void terminateEngine();
    const LibmpvApi &api() const { return *_api; }
    mpv_handle *requireHandle(const char *operation) const;

    void handleEvent(const MpvEvent &event);
    void handlePropertyChange(const MpvEvent &event);
    void publishBufferingFromEngine();
    void reportFailure(int code);

    // Synchronous parts of the operations.
    void applyGapless();
    void applyReplayGain();
    void applyHeaders(mpv_handle *handle);
    void setFlagProperty(const char *name, bool value, const char *operation);
    void command(std::initializer_list<const char *> args, const char *operation);

    template <typename T, typename Signal>
    void publish(std::optional<T> &last, const T &value, Signal signal);
    // Reports the engine's position when it moved by a step since the last
    // report, went back, or `force` (a pause, the end, a seek) asks.
    void reportPosition(bool force);
    // Takes the engine's position now (nothing when it has none).
    void readPosition();
    // Keeps the engine's position `seconds`, or the place of a paused seek.
    void takeEnginePosition(double seconds);
    // Asks the engine for an exact seek to `target`; a seek made while paused
    // is then told at its landing until playback goes on (MpvSeek).
    int startSeek(qint64 target);
    // Playing, the position is read once per step instead of being told by
    // the engine at each of its moves; otherwise (paused, loading, between
    // items) the engine tells every move, so that the last moves of a pause
    // and a seek in a paused item arrive at once.
    void syncPositionSource();
    void pollPosition();

    std::shared_ptr<MpvEngine> _engine;
    std::unique_ptr<MpvEventPump> _pump;
    // The engine's function table (kept after the engine ends) and its
    // handle while it runs.
    const LibmpvApi *_api = nullptr;
    mpv_handle *_handle = nullptr;
    QString _unavailableReason;
    bool _disposed = false;

    std::optional<PlayerHttpHeaders> _headers;
    QString _mediaTitle;
    bool _gapless = false;
    QString _replayGain = QStringLiteral("no");

    // The last value published on each stream.
    std::optional<bool> _playing;
    std::optional<bool> _completed;
    std::optional<qint64> _positionMs;
    // The engine tells its position about ten times a second; every report
    // runs through the player, its views and their bindings. Five a second
    // keeps the seek bar moving and the clock exact to the second; lyric
    // views fill the time between reports themselves.
    static constexpr Duration positionReportStep{200};
    // The least wait before the position is read again after a read that
    // came too early to report.
    static constexpr Duration shortestPositionWait{40};
    std::optional<qint64> _reportedPositionMs;
    bool _reportNextPosition = false;
    QTimer _positionPoll;
    bool _timePosObserved = false;
    // The engine's own pause flag and whether an item is loaded.
    std::optional<bool> _enginePaused;
    bool _itemLoaded = false;
    std::optional<qint64> _durationMs;
    std::optional<bool> _buffering;
    std::optional<qint64> _bufferMs;
    std::optional<std::optional<double>> _bitrate;
    std::optional<std::optional<QString>> _codec;
    std::optional<std::optional<int>> _sampleRate;
    // Between an open and the engine's report that the item has loaded the
    // engine refuses seeks; one asked for meanwhile is kept and made then.
    bool _loadPending = false;
    // Set by the first open: before it, the engine's reports of its pause
    // flag are its defaults, not news that something plays.
    bool _opened = false;
    std::optional<Duration> _seekAfterLoad;
    // The last seek, and where it landed when made while paused, until
    // playback goes on or the item ends.
    MpvSeek _seek;
    // A load failure seen in the current drain, reported once the engine's
    // messages (which it hands out after its other events) are read too.
    std::optional<int> _pendingFailure;
};

}  // namespace moravine
