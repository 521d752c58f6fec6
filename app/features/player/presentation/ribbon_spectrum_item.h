#pragma once
// RibbonSpectrumItem: the flowing spectrum ribbon of the lyric visualizer.
// It watches the track's visualizer data and follows the music player's
// (playing, position) pair, extrapolating the position with its own frame
// ticker between reports. A report while playing that drifts 160 ms or
// more from the extrapolated position (a seek) re-anchors and restarts the
// smoothing; a start or a pause re-anchors only. The band windows and the
// typical level are computed once per track. The ticker runs only while
// playing and visible: a paused ribbon costs no frames and is drawn dimmed.
//
//   RibbonSpectrumItem { trackId: Player.trackId; color: Theme.primary }
//   // status: "loading" | "data" | "empty" | "error"; failureText

#include "features/player/application/track_visualizer_provider.h"
#include "features/player/domain/visualizer_ribbon.h"
#include "features/player/presentation/side_panel_watch.h"
#include "features/player/presentation/window_exposure.h"

#include <QColor>
#include <QElapsedTimer>
#include <QQuickPaintedItem>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace moravine {

class PlayerController;

class RibbonSpectrumItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString trackId READ trackId WRITE setTrackId NOTIFY trackIdChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY statusChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(double positionMs READ positionMs NOTIFY positionChanged)

public:
    explicit RibbonSpectrumItem(QQuickItem *parent = nullptr);
    ~RibbonSpectrumItem() override;

    QString trackId() const { return _trackId; }
    void setTrackId(const QString &trackId);
    QColor color() const { return _color; }
    void setColor(const QColor &color);
    QString status() const;
    QString failureText() const;
    bool playing() const { return _playing; }
    bool ticking() const { return _ticker.isActive(); }
    double positionMs() const { return double(_position.count()); }
    // Frames painted so far (for tests and the frame benchmark). Painting
    // runs while the GUI thread waits, so there is no change signal.
    Q_INVOKABLE int paintCount() const { return _paintCount; }
    const RibbonMotion &motion() const { return _motion; }
    const RibbonWindows &windows() const { return _windows; }

    // One report of the player (also called by tests with their own values).
    void onPlayerState(bool playing, std::chrono::milliseconds position);
    // One tick of the frame clock, `elapsed` since the ticker's start.
    void onTick(std::chrono::milliseconds elapsed);

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void trackIdChanged();
    void colorChanged();
    void statusChanged();
    void playingChanged();
    void tickingChanged();
    void positionChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void visualizerUpdated();
    void reanchor(std::chrono::milliseconds position);
    void syncTicker();
    const TrackVisualizer *data() const;

    QString _trackId;
    QColor _color;
    SidePanelWatch<TrackVisualizerValue> _visualizer;
    RibbonMotion _motion;
    RibbonWindows _windows;
    double _typicalLevel = 0;
    bool _windowsReady = false;

    std::shared_ptr<PlayerController> _player;
    QMetaObject::Connection _playerConnection;
    bool _playing = false;
    std::chrono::milliseconds _position{0};
    std::chrono::milliseconds _anchorPosition{0};
    std::chrono::milliseconds _anchorTickElapsed{0};
    QTimer _ticker;
    // The ribbon moves only while its window can be seen.
    WindowExposure _exposure;
    QElapsedTimer _clock;
    int _paintCount = 0;
};

}  // namespace moravine
