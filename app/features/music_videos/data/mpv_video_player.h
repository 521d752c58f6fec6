#pragma once
// The video player's own libmpv instance, separate from the music and
// audiobook players.
//
// MpvVideoCore is the engine (core/media) with the video player's settings;
// it ends when the last owner lets go: the player (UI thread) and, while it
// draws, the video surface's renderer (render thread), which must free its
// render context before the core may end. MpvVideoPlayer drives the core
// from the UI thread: it opens and controls the stream and turns the events
// of the engine's pump into signals.
//
// The instance draws only through the render API (vo=libmpv: no window of
// its own), never runs an external URL resolver (ytdl=no: the stream URL
// carries the access token), and every engine message is redacted before it
// is logged or reported.

#include "core/media/mpv_engine.h"
#include "core/media/mpv_seek.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <utility>

namespace moravine {

class MpvVideoCore : public MpvEngine {
public:
    // Engine options set before the instance starts (tests: {"ao", "null"}).
    using EngineOptions = MpvEngine::Options;

    // Loads libmpv (with its render API) when needed and starts an instance
    // with the video player's settings, then `extra`. Throws
    // std::runtime_error with the reason when it cannot.
    static std::shared_ptr<MpvVideoCore> create(const EngineOptions &extra);
    ~MpvVideoCore() override;

    // The options every instance starts with, in order.
    static EngineOptions defaultOptions();
    // Instances alive in this process (diagnostics and tests).
    static int liveCount();

private:
    explicit MpvVideoCore(const EngineOptions &options);
};

class MpvVideoPlayer : public QObject {
    Q_OBJECT
public:
    // Never throws: without an engine every operation fails with the reason.
    explicit MpvVideoPlayer(const MpvVideoCore::EngineOptions &extra, QObject *parent = nullptr);
    ~MpvVideoPlayer() override;

    bool isAvailable() const { return _core != nullptr; }
    const QString &unavailableReason() const { return _unavailableReason; }
    // The core, for the video surface; none once disposed or unavailable.
    std::shared_ptr<MpvVideoCore> core() const { return _core; }

    // Each throws std::runtime_error (text safe to show) when the engine
    // refuses or is gone. `title` becomes the engine's media title (the
    // application's name when blank), so that nothing of the engine names
    // the stream after its address.
    void open(const QUrl &url, std::optional<qint64> startMs, const QString &title = {});
    void play();
    void pause();
    // Exact; made while paused, it is told at its landing until playback
    // goes on (MpvSeek).
    void seek(qint64 positionMs);
    void setVolume(double volume);
    // Where subtitles sit: the percentage of the picture's height from the
    // top to their baseline (100 is the engine's usual place near the
    // bottom). Kept from one video to the next.
    void setSubtitlePosition(int percent);
    void stop();
    // Stops listening to the engine and lets go of it; the engine ends once
    // the surface has let go as well. Idempotent.
    void dispose();
    bool isDisposed() const { return _disposed; }

    // An engine property as text; none when unavailable.
    std::optional<QString> propertyText(const char *name) const;

signals:
    void positionChanged(qint64 ms);
    void durationChanged(qint64 ms);
    void playingChanged(bool playing);
    void bufferingChanged(bool buffering);
    void completedChanged(bool completed);
    void errorReported(const QString &message);
    // Emitted just before errorReported when the stream could not be loaded
    // at all (the server refused it or did not answer; the engine does not
    // say which HTTP status it met).
    void loadingFailed();
    // The engine began a file asked for with open() (once per open).
    void fileStarted();
    // The first frame after a load or a seek is ready to be shown.
    void playbackRestarted();

private:
    void handleEvent(const MpvEvent &event);
    void publishPosition(qint64 ms);
    void command(std::initializer_list<const char *> args, const char *operation);
    void require(const char *operation, int rc) const;
    void requireCore(const char *operation) const;

    std::shared_ptr<MpvVideoCore> _core;
    std::unique_ptr<MpvEventPump> _pump;
    QString _unavailableReason;
    bool _disposed = false;
    std::optional<bool> _playing;
    std::optional<bool> _buffering;
    std::optional<bool> _completed;
    std::optional<qint64> _positionMs;
    std::optional<qint64> _durationMs;
    // The last seek, and where it landed when made while paused.
    MpvSeek _seek;
};

}  // namespace moravine
