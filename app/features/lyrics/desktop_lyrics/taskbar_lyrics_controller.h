#pragma once
// The tray lyric, app side. TaskbarLyricsController follows the music
// player, loads the playing track's lyrics through the full read path, and
// sends the host the current line with its word timings, the playback
// position (the host extrapolates between reports; a one-second resync
// corrects it while music plays) and the style. Without lyrics the line is
// the track's title and artist. The host's "taskbarCommand" calls come out
// of the channel client as commands (previous, play/pause, next, close).
//
// NativeTaskbarLyricsOverlay is the channel client on
// "com.moravine.player/taskbar_lyrics": it reads no replies and swallows a
// missing host and error replies; isAvailable() asks the host whether a
// tray can be shown at all (no host, or no tray host on the desktop: no).

#include "core/providers/provider.h"
#include "embedding/method_channel.h"
#include "features/lyrics/application/lyric_output_sync.h"
#include "features/lyrics/domain/lyrics.h"
#include "features/player/domain/playback_state.h"

#include <QCborMap>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

class BinaryMessenger;

struct TaskbarLyricsState {
    bool isEnabled = false;
    bool isAvailable = true;
    bool hasLyrics = false;
    std::optional<QString> errorMessage;
};

struct TaskbarLyricSyllableValue {
    QString text;
    LyricDuration start{0};
    LyricDuration end{0};

    // {"text", "startMs", "endMs"}, whole milliseconds truncated.
    QCborMap toNativeMap() const;
    bool operator==(const TaskbarLyricSyllableValue &other) const = default;
};

enum class TaskbarLyricsCommand { showWindow, previous, playPause, next, close };

// What the tray host says it can do: whether it answered at all, whether a
// tray runs on the desktop, and whether the tray shows text beside its icon
// (otherwise the line is the icon's tooltip).
struct TaskbarLyricsSupport {
    bool hostAnswered = false;
    bool trayAvailable = false;
    bool canShowLabel = false;
    bool operator==(const TaskbarLyricsSupport &other) const = default;
};
std::optional<TaskbarLyricsCommand> taskbarLyricsCommandFromName(const QString &name);

class TaskbarLyricsOverlay : public QObject {
    Q_OBJECT
public:
    ~TaskbarLyricsOverlay() override = default;
    virtual QCoro::Task<bool> isAvailable() = 0;
    // Asked for the settings' capability card; by default a host that
    // answers isAvailable() and shows no label.
    virtual QCoro::Task<TaskbarLyricsSupport> support();
    virtual QCoro::Task<void> setEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> setStyle(qint64 colorArgb, bool followTheme, double fontSize) = 0;
    virtual QCoro::Task<void> updateLyricLine(QString text, QList<TaskbarLyricSyllableValue> syllables) = 0;
    virtual QCoro::Task<void> updatePlaybackProgress(LyricDuration position, bool isPlaying) = 0;
    virtual void dispose() = 0;

Q_SIGNALS:
    // Delivered from the event loop, never while a call is being handled.
    void command(moravine::TaskbarLyricsCommand command);
};

class NativeTaskbarLyricsOverlay : public TaskbarLyricsOverlay {
    Q_OBJECT
public:
    static const QString channelName;
    explicit NativeTaskbarLyricsOverlay(BinaryMessenger *messenger);
    ~NativeTaskbarLyricsOverlay() override;

    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<TaskbarLyricsSupport> support() override;
    // Before switching the tray on, and whenever the UI language changes,
    // the host gets its menu's texts ("setMenuTexts"): it has no catalogue.
    QCoro::Task<void> setEnabled(bool enabled) override;
    QCoro::Task<void> setStyle(qint64 colorArgb, bool followTheme, double fontSize) override;
    QCoro::Task<void> updateLyricLine(QString text, QList<TaskbarLyricSyllableValue> syllables) override;
    QCoro::Task<void> updatePlaybackProgress(LyricDuration position, bool isPlaying) override;
    void dispose() override;

private:
    QCoro::Task<void> _send(QString method, QCborValue arguments);
    static QCborMap _menuTexts();
    void _handleNativeCall(const MethodCall &call, const MethodResult &result);

    QPointer<BinaryMessenger> _messenger;
    bool _disposed = false;
};

class TaskbarLyricsController : public QObject, public std::enable_shared_from_this<TaskbarLyricsController> {
    Q_OBJECT
public:
    using LyricsLoader = std::function<QCoro::Task<Lyrics>(QString trackId)>;
    struct Settings {
        bool sendWordTimings = true;
        bool synthesizeWordTiming = true;
        qint64 colorArgb = 0xFF4FC3F7;
        double fontSize = 13;
        bool followTheme = true;
    };

    static constexpr std::chrono::seconds resyncInterval{1};

    static std::shared_ptr<TaskbarLyricsController> create(std::shared_ptr<TaskbarLyricsOverlay> overlay,
                                                           LyricsLoader loader, Settings settings);
    ~TaskbarLyricsController() override;

    const TaskbarLyricsState &state() const { return _state; }
    bool isResyncRunning() const { return _resyncTimer != nullptr; }

    QCoro::Task<void> initialize(std::optional<bool> enabledPreference);
    QCoro::Task<void> setEnabled(bool enabled);
    QCoro::Task<void> setStyle(qint64 colorArgb, bool followTheme, double fontSize);
    QCoro::Task<void> setWordByWordEnabled(bool enabled);
    QCoro::Task<void> setLyricsOffset(LyricDuration offset);
    QCoro::Task<void> updatePlayback(PlaybackState state);
    void dispose();

    // Title, " - " and the trimmed artist; the title alone without one.
    static QString taskbarFallbackText(const Track &track);

Q_SIGNALS:
    void stateChanged();

private:
    TaskbarLyricsController(std::shared_ptr<TaskbarLyricsOverlay> overlay, LyricsLoader loader, Settings settings);
    void _publish(TaskbarLyricsState next);
    QCoro::Task<void> _sendStyle();
    QCoro::Task<void> _syncForPlayback(bool force = false);
    QList<TaskbarLyricSyllableValue> _syllablesForLine(const LyricLine &line, LyricDuration position) const;
    QCoro::Task<void> _pushFallbackLine(Track track, PlaybackState playback, bool force);
    QCoro::Task<void> _loadLyricsForTrack(QString trackId);
    void _updateResyncTimer(bool playing);

    std::shared_ptr<TaskbarLyricsOverlay> _overlay;
    LyricsLoader _lyricsLoader;
    Settings _settings;
    TaskbarLyricsState _state;
    LyricOutputSync _sync;
    std::optional<QString> _lastShownText;
    std::unique_ptr<QTimer> _resyncTimer;
    bool _desiredEnabled = false;
    bool _enabledExplicitly = false;
    bool _disposed = false;
};

extern const Provider<TaskbarLyricsOverlay> taskbarLyricsOverlayProvider;

}  // namespace moravine
