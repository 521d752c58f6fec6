#pragma once
// The video player's own libmpv instance, separate from the music and
// audiobook players.
//
// MpvVideoCore owns the libmpv handle and destroys it when the last owner
// lets go: the player (UI thread) and, while it draws, the video surface's
// renderer (render thread), which must free its render context before the
// core may end. MpvVideoPlayer drives the core from the UI thread: it opens
// and controls the stream and turns the engine's events into signals
// (libmpv's wakeup callback queues one drain on the UI thread; nothing
// blocks).
//
// The instance draws only through the render API (vo=libmpv: no window of
// its own), never runs an external URL resolver (ytdl=no: the stream URL
// carries the access token), and every engine message is redacted before it
// is logged or reported.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

struct mpv_handle;
struct mpv_event;

namespace moravine {

struct LibmpvApi;

class MpvVideoCore {
public:
    // Engine options set before the instance starts (tests: {"ao", "null"}).
    using EngineOptions = QList<std::pair<QByteArray, QByteArray>>;

    // Loads libmpv when needed and starts an instance with the video
    // player's settings, then `extra`. Throws std::runtime_error with the
    // reason when it cannot.
    static std::shared_ptr<MpvVideoCore> create(const EngineOptions &extra);
    ~MpvVideoCore();
    MpvVideoCore(const MpvVideoCore &) = delete;
    MpvVideoCore &operator=(const MpvVideoCore &) = delete;

    mpv_handle *handle() const { return _handle; }
    const LibmpvApi &api() const { return *_api; }

    // The options every instance starts with, in order.
    static EngineOptions defaultOptions();
    // Instances alive in this process (diagnostics and tests).
    static int liveCount();

private:
    MpvVideoCore(const LibmpvApi *api, mpv_handle *handle) : _api(api), _handle(handle) {}
    const LibmpvApi *_api;
    mpv_handle *_handle;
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
    // The engine began a file asked for with open() (once per open).
    void fileStarted();
    // The first frame after a load or a seek is ready to be shown.
    void playbackRestarted();

private:
    static void onWakeup(void *context);
    void drainEvents();
    void handleEvent(const mpv_event &event);
    void command(std::initializer_list<const char *> args, const char *operation);
    void requireCore(const char *operation) const;

    std::shared_ptr<MpvVideoCore> _core;
    QString _unavailableReason;
    bool _disposed = false;
    std::atomic<bool> _drainQueued{false};
    QString _lastEngineMessage;
    std::optional<bool> _playing;
    std::optional<bool> _buffering;
    std::optional<bool> _completed;
    std::optional<qint64> _positionMs;
    std::optional<qint64> _durationMs;
};

}  // namespace moravine
