/*
 * Draws a track's spectrum as a ribbon around a midline and keeps its position moving between
 * player reports. onPlayerState() stores an anchor, a position together with a clock reading, and
 * onTick() derives the current position from it and asks for a repaint. Visualizer data comes in
 * through visualizerUpdated(), which prepares the band windows and typical level that paint()
 * needs. Gain and centroid live in _motion, shared by the painting steps and reset on a track
 * change or a seek. syncTicker() is called again whenever one of its conditions may have changed.
 */
#include "features/player/presentation/ribbon_spectrum_item.h"

#include "features/player/application/player_controller.h"
#include "features/player/domain/spectrum_verdict.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace moravine {

namespace {

constexpr std::chrono::milliseconds driftLimit{160};

QPainterPath edgePath(const QList<double> &heights, double width, double midline, double amplitude, bool upper) {
    QPainterPath path;
    const qsizetype n = heights.size();
    if (n == 0) return path;
    // One height would divide by zero here; its x is 0 whatever the step.
    const double step = n > 1 ? width / double(n - 1) : width;
    const auto yOf = [&](qsizetype i) {
        // A height of 0 still keeps a tenth of the amplitude, so the ribbon never closes at the
        // midline. With amplitude 46, a height of 0.5 gives 4.6 + 20.7 = 25.3.
        const double offset = 0.1 * amplitude + heights.at(i) * amplitude * 0.9;
        return upper ? midline - offset : midline + offset;
    };
    path.moveTo(0, yOf(0));
    // Each height is the control point of a curve that ends halfway to the next one, which makes
    // the joins smooth. Three heights over width 100 give step 50, curves ending at x 25 and 75,
    // and a closing line to 100.
    for (qsizetype i = 0; i + 1 < n; ++i)
        path.quadTo(double(i) * step, yOf(i), (double(i) + 0.5) * step, (yOf(i) + yOf(i + 1)) / 2);
    path.lineTo(double(n - 1) * step, yOf(n - 1));
    return path;
}

QPainterPath ribbonPath(const QList<double> &heights, double width, double midline, double upper, double lower) {
    QPainterPath path = edgePath(heights, width, midline, upper, true);
    QPainterPath bottom = edgePath(heights, width, midline, lower, false);
    // The upper edge ends at the right, so the lower one is reversed to lead back to the left.
    // Joined in its own direction, the outline would cross itself.
    path.connectPath(bottom.toReversed());
    path.closeSubpath();
    return path;
}

QColor withAlpha(QColor color, double opacity) {
    color.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return color;
}

}  // namespace

RibbonSpectrumItem::RibbonSpectrumItem(QQuickItem *parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    _ticker.setInterval(16);
    _ticker.setTimerType(Qt::PreciseTimer);
    connect(&_ticker, &QTimer::timeout, this, [this]() { onTick(std::chrono::milliseconds(_clock.elapsed())); });
    // Must run before the player state is applied below, because reanchor() reads this clock.
    _clock.start();
    connect(&_exposure, &WindowExposure::shownChanged, this, &RibbonSpectrumItem::syncTicker);
    _exposure.setItem(this);
    _player = ProviderContainer::instance().read(playerControllerProvider);
    if (_player) {
        _playerConnection = connect(_player.get(), &PlayerController::stateChanged, this, [this]() {
            const PlaybackState &state = _player->state();
            onPlayerState(state.status == PlaybackStatus::playing, state.position);
        });
        // stateChanged reports later changes, so an item created during playback takes the present
        // state here.
        const PlaybackState &state = _player->state();
        onPlayerState(state.status == PlaybackStatus::playing, state.position);
    }
}

// Cut by hand because the lambda uses members, which are destroyed before QObject drops its
// connections.
RibbonSpectrumItem::~RibbonSpectrumItem() { disconnect(_playerConnection); }

void RibbonSpectrumItem::setTrackId(const QString &trackId) {
    if (trackId == _trackId) return;
    _trackId = trackId;
    _motion.reset();
    // Cleared before the new data is looked at; otherwise visualizerUpdated() would keep the
    // previous track's windows.
    _windowsReady = false;
    _typicalLevel = 0;
    _visualizer.clear();
    if (!_trackId.isEmpty())
        _visualizer.watch(this, trackVisualizerProvider(_trackId), [this]() { visualizerUpdated(); });
    Q_EMIT trackIdChanged();
    // watch() attaches the value it reads without calling back, so a result that is already there,
    // or an empty id, is handled here.
    visualizerUpdated();
}

void RibbonSpectrumItem::setColor(const QColor &color) {
    if (color == _color) return;
    _color = color;
    Q_EMIT colorChanged();
    update();
}

const TrackVisualizer *RibbonSpectrumItem::data() const {
    const auto &holder = _visualizer.value();
    if (!holder || !holder->value()) return nullptr;
    const TrackVisualizer &v = *holder->value();
    // Settled data without frames or bands counts as none, which status() reports as "empty".
    if (v.frameCount <= 0 || v.bands <= 0 || v.frames.isEmpty()) return nullptr;
    return &v;
}

QString RibbonSpectrumItem::status() const {
    const auto &holder = _visualizer.value();
    if (!holder || holder->isLoading()) return QStringLiteral("loading");
    if (holder->hasError()) return QStringLiteral("error");
    return data() ? QStringLiteral("data") : QStringLiteral("empty");
}

QString RibbonSpectrumItem::failureText() const {
    const auto &holder = _visualizer.value();
    return holder && holder->hasError() ? visualizerFailureText(holder->error()) : QString();
}

void RibbonSpectrumItem::visualizerUpdated() {
    if (const TrackVisualizer *v = data(); v && !_windowsReady) {
        _windows = ribbonBandWindows(*v);
        _typicalLevel = ribbonTypicalLevel(*v);
        _windowsReady = true;
    } else if (!data()) {
        // Dropping the flag along with the windows makes the next data compute them anew.
        _windows = {};
        _windowsReady = false;
    }
    Q_EMIT statusChanged();
    syncTicker();
    update();
}

void RibbonSpectrumItem::reanchor(std::chrono::milliseconds position) {
    _anchorPosition = position;
    _anchorTickElapsed = std::chrono::milliseconds(_clock.elapsed());
    if (_position != position) {
        _position = position;
        Q_EMIT positionChanged();
    }
}

void RibbonSpectrumItem::onPlayerState(bool playing, std::chrono::milliseconds position) {
    const bool wasPlaying = _playing;
    if (playing != _playing) {
        _playing = playing;
        Q_EMIT playingChanged();
    }
    if (playing && wasPlaying) {
        // Measured against the last ticked position. At 10000 ms a report of 10100 is ignored,
        // which avoids small jumps, while 10160 or 9840 re-anchors.
        const auto drift = position - _position;
        if (std::chrono::abs(drift) >= driftLimit) {
            reanchor(position);
            _motion.reset();
        }
    } else {
        reanchor(position);
    }
    syncTicker();
    // The dimming changes with the playing state, and after a pause no tick would ask for this
    // repaint.
    if (playing != wasPlaying) update();
}

void RibbonSpectrumItem::onTick(std::chrono::milliseconds elapsed) {
    if (!_playing) return;
    // Counted from the anchor rather than from the last tick, so late ticks lose no time: anchored
    // at 10000 with the clock at 500, a tick at 516 gives 10016.
    const auto next = _anchorPosition + (elapsed - _anchorTickElapsed);
    if (next == _position) return;
    _position = next;
    Q_EMIT positionChanged();
    update();
}

void RibbonSpectrumItem::syncTicker() {
    const bool was = _ticker.isActive();
    const bool run = _playing && isVisible() && window() && data() && _exposure.shown();
    // Starting an active QTimer restarts its interval, so frequent player reports could otherwise
    // hold back the ticks.
    if (run && !was) _ticker.start();
    if (!run && was) _ticker.stop();
    if (was != _ticker.isActive()) Q_EMIT tickingChanged();
}

void RibbonSpectrumItem::itemChange(ItemChange change, const ItemChangeData &value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemVisibleHasChanged || change == ItemSceneChange) syncTicker();
}

void RibbonSpectrumItem::paint(QPainter *painter) {
    const TrackVisualizer *v = data();
    const double W = width();
    const double H = height();
    if (!v || W <= 0 || H <= 0) return;
    const QList<double> bars = ribbonResolveValues(*v, _motion, _position, _playing);
    if (bars.isEmpty()) return;
    // Has to come before the heights and the gradient, which read gain and centroid from _motion.
    ribbonUpdateGainAndCentroid(_motion, bars, _typicalLevel, _playing);
    QList<double> heights;
    heights.reserve(bars.size());
    for (qsizetype i = 0; i < bars.size(); ++i) heights.append(ribbonShape(_windows, int(i), bars.at(i), _motion.gain));

    const double s = _playing ? 1.0 : 0.5;
    const double m = 0.5 * H;
    const double upper = 0.46 * H;
    const double lower = 0.28 * H;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withAlpha(_color, 0.12 * s));
    painter->drawPath(ribbonPath(heights, W, m, upper * 1.14, lower * 1.14));

    const double c = std::clamp(_motion.centroid, 0.0, 1.0);
    QLinearGradient gradient(0, 0, W, H);
    // Brightest at the centroid and fading to both sides: a centroid of 0.5 puts the stops at
    // 0.08, 0.5 and 0.92. The clamps keep them within the 0 to 1 that QGradient accepts.
    gradient.setColorAt(std::clamp(c - 0.42, 0.0, 1.0), withAlpha(_color, 0.3 * s));
    gradient.setColorAt(c, withAlpha(_color, 0.9 * s));
    gradient.setColorAt(std::clamp(c + 0.42, 0.0, 1.0), withAlpha(_color, 0.3 * s));
    painter->setBrush(gradient);
    painter->drawPath(ribbonPath(heights, W, m, upper, lower));

    // With a brush set, drawPath() would also fill the open edge paths.
    painter->setBrush(Qt::NoBrush);
    QPen pen(withAlpha(_color, 0.96 * s), 1.8);
    pen.setCapStyle(Qt::RoundCap);
    painter->setPen(pen);
    painter->drawPath(edgePath(heights, W, m, upper, true));
    pen.setColor(withAlpha(_color, 0.42 * s));
    pen.setWidthF(1.0);
    painter->setPen(pen);
    painter->drawPath(edgePath(heights, W, m, lower, false));
    painter->setPen(QPen(withAlpha(_color, 0.14 * s), 1.0));
    painter->drawLine(QPointF(0, m), QPointF(W, m));
    ++_paintCount;
}

}  // namespace moravine
