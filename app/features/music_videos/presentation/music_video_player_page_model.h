#pragma once
// The state of the full-window music-video player page: the list it plays,
// the current video and its detail (audio-role chips), autoplay of the next
// video, the progress slider's drag, the controls' visibility, the page's
// volume and dimming, the gesture hint and the forced landscape switch. It
// owns the page's MoravineVideoPlayerController and releases it when it
// goes. Made by openMusicVideoPlayer and handed to MusicVideoPlayerPage.qml.

#include "features/music_videos/application/moravine_video_player_controller.h"
#include "features/music_videos/presentation/mv_presentation_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace moravine {

class MusicVideoPlayerPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openMusicVideoPlayer")
    Q_PROPERTY(moravine::MoravineVideoPlayerController *controller READ controller CONSTANT)
    Q_PROPERTY(int index READ index NOTIFY changed)
    Q_PROPERTY(int count READ count CONSTANT)
    Q_PROPERTY(QString mvId READ mvId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitleLine READ subtitleLine NOTIFY changed)
    Q_PROPERTY(QString coverUrl READ coverUrl NOTIFY changed)
    Q_PROPERTY(bool hasLinkedTrack READ hasLinkedTrack CONSTANT)
    Q_PROPERTY(bool autoplayNext READ autoplayNext NOTIFY changed)
    Q_PROPERTY(bool controlsVisible READ controlsVisible NOTIFY changed)
    Q_PROPERTY(bool forcedLandscape READ forcedLandscape NOTIFY changed)
    Q_PROPERTY(double volume READ volume NOTIFY changed)
    Q_PROPERTY(double dim READ dim NOTIFY changed)
    Q_PROPERTY(QString gestureHint READ gestureHint NOTIFY changed)
    Q_PROPERTY(QVariantList roleChips READ roleChips NOTIFY changed)
    Q_PROPERTY(bool dragging READ dragging NOTIFY changed)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY playbackChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY playbackChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY playbackChanged)
    Q_PROPERTY(QString lyricsPreview READ lyricsPreview NOTIFY changed)
public:
    MusicVideoPlayerPageModel(QList<MusicVideo> videos, int index, std::chrono::milliseconds startAt,
                              std::optional<QString> linkedTrackId, QObject *parent = nullptr);
    ~MusicVideoPlayerPageModel() override;

    MoravineVideoPlayerController *controller() const { return _controller; }
    int index() const { return _index; }
    int count() const { return int(_videos.size()); }
    const MusicVideo &current() const { return _videos.at(_index); }
    QString mvId() const { return current().mvId; }
    QString title() const { return mvDisplayTitle(current()); }
    QString subtitleLine() const { return mvPlayerSubtitleLine(current()); }
    QString coverUrl() const;
    bool hasLinkedTrack() const { return _linkedTrackId.has_value(); }
    bool autoplayNext() const { return _autoplayNext; }
    bool controlsVisible() const { return _controlsVisible; }
    bool forcedLandscape() const { return _forcedLandscape; }
    double volume() const { return _volume; }
    double dim() const { return _dim; }
    QString gestureHint() const { return _gestureHint.value_or(QString()); }
    QVariantList roleChips() const;
    bool dragging() const { return _sliderDragging; }
    double sliderValue() const;
    QString positionText() const;
    QString durationText() const;
    QString lyricsPreview() const { return mvLyricsPreview(_subtitleText); }
    const std::optional<MusicVideoDetail> &detail() const { return _detail; }

    // Controls.
    Q_INVOKABLE void goTo(int target);
    Q_INVOKABLE void previous() { goTo(_index - 1); }
    Q_INVOKABLE void next() { goTo(_index + 1); }
    Q_INVOKABLE void toggleAutoplay();
    Q_INVOKABLE void togglePlayback();
    Q_INVOKABLE void toggleControls();
    Q_INVOKABLE void toggleOrientation();
    Q_INVOKABLE void switchRole(int streamIndex);
    Q_INVOKABLE void setPrimaryVersion();
    // The progress slider: the player is sought only when the drag ends.
    Q_INVOKABLE void sliderDragStarted();
    Q_INVOKABLE void sliderDragChanged(double value);
    Q_INVOKABLE void sliderDragEnded();
    // Gestures over the picture (stage coordinates).
    Q_INVOKABLE void gestureStarted(double width, double height, double x, double y);
    Q_INVOKABLE void gestureMoved(double x, double y);
    Q_INVOKABLE void gestureEnded();
    Q_INVOKABLE void setVolume(double value);
    Q_INVOKABLE void setDim(double value);
    // A seek of `seconds` from the position at the gesture's start (or now).
    Q_INVOKABLE void seekRelative(double seconds);
    Q_INVOKABLE void clearGestureHint();
    // Keyboard steps: seconds from the current position, volume by a step.
    Q_INVOKABLE void keySeek(double seconds);
    Q_INVOKABLE void keyVolume(double step);
    // The current video, for the cast and manage sheets.
    Q_INVOKABLE QVariant currentVideo() const { return QVariant::fromValue(current()); }
    // The controller's position, returned to the opener by the close button.
    Q_INVOKABLE qint64 closePosition() const;
    // The video has a new picture to draw: a change of the position alone
    // (the slider, the time) is published now, in the frame that draws the
    // picture, rather than in a frame of its own. Without new pictures it
    // is published within a quarter of a second.
    Q_INVOKABLE void frameComing();

signals:
    void changed();
    void playbackChanged();
    void messageRequested(const QString &text);

private:
    void _openCurrent(std::chrono::milliseconds start);
    qint64 _savedOffsetFor(const QString &mvId) const;
    void _handleCompleted();
    static QCoro::Task<void> _loadDetail(QPointer<MusicVideoPlayerPageModel> self, QString mvId);
    static QCoro::Task<void> _loadSubtitle(QPointer<MusicVideoPlayerPageModel> self, QString mvId);
    static QCoro::Task<void> _switchRoleSteps(QPointer<MusicVideoPlayerPageModel> self, int streamIndex);
    static QCoro::Task<void> _setPrimarySteps(QPointer<MusicVideoPlayerPageModel> self, QString trackId, QString mvId);
    void _seekTo(qint64 ms);
    void _setHint(std::optional<QString> hint);
    void _onPlayback();
    void _publishPosition();

    QList<MusicVideo> _videos;
    int _index = 0;
    std::chrono::milliseconds _startAt{0};
    std::optional<QString> _linkedTrackId;
    MoravineVideoPlayerController *_controller = nullptr;
    std::optional<MusicVideoDetail> _detail;
    std::optional<QString> _subtitleText;
    bool _autoplayNext = true;
    bool _sliderDragging = false;
    std::optional<double> _sliderDragValue;
    bool _controlsVisible = true;
    double _volume = 1;
    double _dim = 0;
    std::optional<QString> _gestureHint;
    bool _forcedLandscape = false;
    MvGestureTracker _gesture;
    bool _gestureActive = false;
    // What the page last showed of the playback besides the position.
    QString _shownPlayback;
    bool _positionPending = false;
    QTimer _positionLimit;
};

}  // namespace moravine
