#pragma once
// MoravineVideoPlayerController: plays one music video at a time on a libmpv
// instance of its own (separate from the music and audiobook players) and
// publishes an MvPlaybackState after every change. The video player page
// creates one when it opens (libmpv is loaded then, not at app start) and
// releases it when it closes; the page's MvVideoSurfaceItem draws the
// picture from videoSurface().
//
//   auto *mv = createMvController(ProviderContainer::instance(), video, page);
//   mv->open(video, 0);                       // direct: the file as stored
//   mv->switchAudioStream(2);                 // remux with stream 2 from here
//   mv->release();                            // idempotent; inert afterwards
//
// Stream URLs: <base>/api/v1/mv/<id>/stream?mode=direct, or
// ?audio_stream=<n>&mode=remux[&start_ms=<ms>], then access_token (the
// current media token). A remuxed stream begins at start_ms: the state's
// position and length stay the video's own (the piece's plus start_ms), and
// a seek before start_ms remuxes again from there. The base is the active server's address; with none
// (nothing configured) no video is opened: the state carries an error,
// because a relative path would be opened by the engine as a local file.
// URLs are never logged or shown; engine messages are redacted.
//
// The engine's video output needs the surface's render context, so a video
// opened before the surface has drawn once is loaded as soon as the context
// exists. isReady turns true when the surface has drawn a frame of the
// current open.

#include "core/providers/provider.h"
#include "features/music_videos/data/mpv_video_player.h"
#include "library/domain/music_video.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace moravine {

class MvVideoSurface;
class ProviderContainer;

struct MvPlaybackState {
    MusicVideo video;
    std::optional<int> audioStreamIndex;  // none: the file as stored
    MvAudioSource audioSource = MvAudioSource::videoTrack;
    qint64 syncOffsetMs = 0;  // carried only; nothing is shifted by it
    std::chrono::milliseconds position{0};
    std::chrono::milliseconds duration{0};
    bool isPlaying = false;
    bool isBuffering = false;
    bool isReady = false;  // a frame of the current open has been drawn
    std::optional<QString> errorMessage;
};

// Two fixed switches: the video's own audio is played and the song pauses
// when a video takes over. Nothing changes or stores them.
struct MvPlaybackPreferences {
    bool silentVideoWithSong = false;
    bool pauseSongForVideo = true;
};

class MvPlaybackPreferencesController {
public:
    const MvPlaybackPreferences &state() const { return _state; }

private:
    const MvPlaybackPreferences _state{};
};

extern const Provider<MvPlaybackPreferencesController> mvPlaybackPreferencesProvider;

// Extra engine options of the video player's instance (tests: {"ao", "null"}).
struct MvEngineOptions {
    MpvVideoCore::EngineOptions options;
};
extern const Provider<MvEngineOptions> mvEngineOptionsProvider;

class MoravineVideoPlayerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the video player page")
    Q_PROPERTY(QString mvId READ mvId NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(qint64 positionMs READ positionMs NOTIFY stateChanged)
    Q_PROPERTY(qint64 durationMs READ durationMs NOTIFY stateChanged)
    Q_PROPERTY(bool playing READ isPlaying NOTIFY stateChanged)
    Q_PROPERTY(bool buffering READ isBuffering NOTIFY stateChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)
    Q_PROPERTY(int audioStreamIndex READ audioStreamIndexOrMinusOne NOTIFY stateChanged)
public:
    struct Dependencies {
        // The active server's base URL, read at every open; none while no
        // configuration is loaded.
        std::function<std::optional<QString>()> baseUrl;
        MpvVideoCore::EngineOptions engineOptions;
        // Asks for a new media token; a stream that could not be loaded is
        // then opened once more with it (once per open). Empty: never asked.
        std::function<QCoro::Task<void>()> renewMediaToken;
    };

    MoravineVideoPlayerController(MusicVideo video, Dependencies dependencies, QObject *parent = nullptr);
    ~MoravineVideoPlayerController() override;

    const MvPlaybackState &state() const { return _state; }
    // Handed to the item that draws the picture.
    std::shared_ptr<MvVideoSurface> videoSurface() const { return _videoController; }
    // Run when a video plays to its end; cleared by release().
    std::function<void()> onCompleted;

    // Never fails: a failure goes into the state's errorMessage.
    void open(const MusicVideo &video, std::chrono::milliseconds start,
              std::optional<MvAudioSource> audioSource = std::nullopt,
              std::optional<int> audioStreamIndex = std::nullopt, std::optional<qint64> syncOffsetMs = std::nullopt);
    Q_INVOKABLE void seek(qint64 positionMs);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void togglePlayPause();
    // The engine's volume, 0 to 100; every open sets it by the audio source.
    Q_INVOKABLE void setVolume(double percent);
    double volume() const { return _volume; }
    // Keeps subtitles above the bottom `fraction` of the picture (0 to 0.9),
    // where the page's controls lie while they show.
    Q_INVOKABLE void setSubtitleClearance(double fraction);
    // The engine's subtitle position (see MpvVideoPlayer::setSubtitlePosition)
    // and the text of the subtitle it shows now (empty when none).
    Q_INVOKABLE int subtitlePosition() const;
    Q_INVOKABLE QString shownSubtitle() const;
    // Reopens the current video with that audio stream at the current position.
    Q_INVOKABLE void switchAudioStream(int streamIndex);
    // Stops and lets go of the engine; afterwards every operation does
    // nothing and no listener is told of anything. Idempotent.
    Q_INVOKABLE void release();
    bool isReleased() const { return _released; }

    // The stream URL of a video; a bare path (no scheme, no host) while no
    // server address is known.
    QUrl streamUrl(const MusicVideo &video, std::optional<int> audioStreamIndex, qint64 startMs) const;

    QString mvId() const { return _state.video.mvId; }
    QString title() const { return _state.video.title; }
    qint64 positionMs() const { return _state.position.count(); }
    qint64 durationMs() const { return _state.duration.count(); }
    bool isPlaying() const { return _state.isPlaying; }
    bool isBuffering() const { return _state.isBuffering; }
    bool isReady() const { return _state.isReady; }
    QString errorMessage() const { return _state.errorMessage.value_or(QString()); }
    int audioStreamIndexOrMinusOne() const { return _state.audioStreamIndex.value_or(-1); }

signals:
    void stateChanged();
    // release() ran: the surface item lets go of its render context.
    void released();

private:
    void _emit(MvPlaybackState state);
    void _attachStreams();
    void _load();
    void _onContextReady();
    void _onContextLost();
    void _onFrameDrawn(quint64 request);
    void _onPlaybackRestarted();
    void _fail(const QString &action, const QString &message);

    Dependencies _dependencies;
    MpvVideoPlayer *_player = nullptr;
    std::shared_ptr<MvVideoSurface> _videoController;
    MvPlaybackState _state;
    QList<QMetaObject::Connection> _subscriptions;
    bool _released = false;
    double _volume = 100;
    // Where the opened stream begins in the video: the start of a remuxed
    // piece, 0 for the file as stored. Positions and the length are the
    // video's own: the engine's plus this.
    qint64 _streamStartMs = 0;

    // The open waiting for the surface's render context.
    struct PendingLoad {
        QUrl url;
        std::optional<qint64> startMs;
        QString title;
    };
    std::optional<PendingLoad> _pendingLoad;
    // What was handed to the engine last, and whether it was opened again
    // after a refused media token (once per open).
    std::optional<PendingLoad> _lastLoad;
    bool _renewedAfterRefusal = false;
    bool _ignoreNextError = false;
    static QCoro::Task<void> renewAndReopen(QPointer<MoravineVideoPlayerController> self,
                                            std::function<QCoro::Task<void>()> renew);
    bool _loadedWithoutContext = false;
    bool _awaitingFirstFrame = false;
    // Whether the engine began a file since the latest load: a restart
    // counts for the first frame only then.
    bool _startedSinceLoad = false;
    quint64 _frameRequest = 0;
};

// Reads the playback preferences and the engine options, and makes a
// controller for `video` whose stream base is the active server's address.
MoravineVideoPlayerController *createMvController(ProviderContainer &container, const MusicVideo &video,
                                                  QObject *parent = nullptr);

}  // namespace moravine
