#pragma once
// DesktopLyricsController keeps the floating desktop lyric panel in step
// with the music player: switched on and off by the user, it asks the panel
// whether it can show, loads the playing track's lyrics (server reader only,
// a 404 reading as none) and, for every player change, shows the plain text
// of the current group or a word frame with the fill of the word being sung.
// Only what changed is sent; while music plays with word frames on, a 50 ms
// sweep moves the fill along a position extrapolated from the wall clock
// since the last player state. Every panel answer is a status, kept in
// `overlayStatus`.
//
// Owned by desktopLyricsControllerProvider (keep-alive once built).

#include "core/providers/provider.h"
#include "features/lyrics/application/lyric_output_sync.h"
#include "features/lyrics/desktop_lyrics/desktop_lyrics_overlay.h"
#include "features/lyrics/domain/lyrics.h"
#include "features/player/domain/playback_state.h"
#include "features/preferences/domain/preference_enums.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace moravine {

struct DesktopLyricsState {
    bool isEnabled = false;
    bool isLoadingLyrics = false;
    bool hasLyrics = false;
    bool hasTimedLyrics = false;
    std::optional<LyricsOverlayStatus> overlayStatus;
    std::optional<QString> lyricsErrorMessage;
};

// Runs `load`; an ApiError with status 404 becomes empty lyrics for the id.
QCoro::Task<Lyrics> loadDesktopLyricsAllowingNotFound(std::function<QCoro::Task<Lyrics>(QString)> loader,
                                                      QString trackId);

class DesktopLyricsController : public QObject, public std::enable_shared_from_this<DesktopLyricsController> {
    Q_OBJECT
public:
    using SendStyle = std::function<QCoro::Task<LyricsOverlayStatus>(bool resetPosition)>;
    using LyricsLoader = std::function<QCoro::Task<Lyrics>(QString trackId)>;
    using WallClock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::milliseconds sweepInterval{50};

    static std::shared_ptr<DesktopLyricsController> create(std::shared_ptr<DesktopLyricsOverlay> overlay,
                                                           SendStyle sendStyle, LyricsLoader lyricsLoader,
                                                           WallClock clock = {});
    ~DesktopLyricsController() override;

    const DesktopLyricsState &state() const { return _state; }
    bool isEnabled() const { return _state.isEnabled; }
    bool isWordSweepRunning() const { return _sweepTimer != nullptr; }

    QCoro::Task<void> enable();
    QCoro::Task<void> disable();
    QCoro::Task<void> requestPermission();
    QCoro::Task<void> refreshStatus();
    QCoro::Task<void> applyDesktopLyricsStyle(LyricsTextAlignment alignment, qint64 textColor,
                                              double backgroundOpacity, double fontSize);
    QCoro::Task<void> updatePlayback(PlaybackState state);
    QCoro::Task<void> setLyricsOffset(LyricDuration offset);
    QCoro::Task<void> setLineMode(DesktopLyricsLineMode mode);
    QCoro::Task<void> setWordByWordSettings(qint64 baseColor, bool enabled, WordByWordRenderMode renderMode,
                                            bool synthesize, qint64 wordColor);
    // Someone shows this controller's state (the shown player page, the
    // system media controls) while the returned token lives. Once the last
    // token is gone a switch-off is dropped, until a listener comes back.
    [[nodiscard]] std::shared_ptr<void> holdListener();
    bool hasListeners() const { return _hasListeners; }
    void dispose();

    // "text|secondary|base|word|progress|completedEnd|activeStart|activeEnd|activeProgress|fill".
    static QString frameKey(const DesktopLyricsWordFrame &frame);
    // Whether the panel can show for `status`.
    static bool canShow(const LyricsOverlayStatus &status);

Q_SIGNALS:
    void stateChanged();

private:
    DesktopLyricsController(std::shared_ptr<DesktopLyricsOverlay> overlay, SendStyle sendStyle,
                            LyricsLoader lyricsLoader, WallClock clock);

    void _publish(DesktopLyricsState next);
    void _setOverlayStatus(const LyricsOverlayStatus &status);
    QCoro::Task<bool> _configureOverlay(bool resetPosition);
    // Asks the overlay for its status (or for the permission it lacks),
    // publishes the answer and shows the lyric when it may.
    QCoro::Task<void> _askOverlay(bool requestPermission);
    QCoro::Task<void> _syncForPlayback(std::optional<PlaybackState> override = std::nullopt);
    QString _textForPlayback(LyricDuration position) const;
    std::optional<DesktopLyricsWordFrame> _wordFrameForPlayback(LyricDuration position) const;
    QCoro::Task<void> _display(QString text, bool force);
    QCoro::Task<void> _displayWordByWord(DesktopLyricsWordFrame frame, bool force);
    QCoro::Task<void> _hide(bool force = false);
    QCoro::Task<void> _loadLyricsForTrack(QString trackId);
    bool _isCurrentLoad(int generation, const QString &trackId) const;
    void _updateWordSweepTimer();
    void _stopWordSweep();
    void _advanceWordSweep();
    static QCoro::Task<void> _runDetached(QCoro::Task<void> task);

    std::shared_ptr<DesktopLyricsOverlay> _overlay;
    SendStyle _sendStyle;
    LyricsLoader _lyricsLoader;
    WallClock _clock;
    DesktopLyricsState _state;

    LyricOutputSync _sync;
    std::optional<std::chrono::steady_clock::time_point> _lastPlaybackAt;
    std::optional<QString> _lastShownText;
    std::optional<QString> _lastFrameKey;
    bool _forceNextDisplay = false;
    std::unique_ptr<QTimer> _sweepTimer;
    bool _sweepInFlight = false;
    bool _disposed = false;
    bool _hasListeners = true;
    int _listeners = 0;
    DesktopLyricsLineMode _lineMode = DesktopLyricsLineMode::singleLine;
    bool _wordFramesEnabled = false;
    bool _synthesizeWordTiming = true;
    qint64 _baseColor = 0xFFFFFFFF;
    qint64 _wordColor = 0xFF4FC3F7;
    WordByWordRenderMode _renderMode = WordByWordRenderMode::colorFade;
};

extern const Provider<DesktopLyricsController> desktopLyricsControllerProvider;

}  // namespace moravine
