#pragma once
// The numbers behind the lyric visualizer's ribbon: bar smoothing, the
// per-band level windows, the typical level of a track, and one frame's
// motion (interpolated levels, smoothed bars, gain and centroid). Painting
// is left to the view; everything here is plain arithmetic per frame,
// linear in the number of bands.
//
//   RibbonMotion motion;
//   RibbonWindows windows = ribbonBandWindows(visualizer);
//   double typical = ribbonTypicalLevel(visualizer);
//   QList<double> bars = ribbonResolveValues(visualizer, motion, position, playing);
//   ribbonUpdateGainAndCentroid(motion, bars, typical, playing);
//   double height = ribbonShape(windows, i, bars[i], motion.gain);

#include "features/player/domain/track_visualizer.h"

#include <QList>

#include <chrono>

namespace moravine {

// Attack/release smoothing of up to 36 bars. Inputs with more levels are
// reduced to 36 bars, each the largest level of its group.
class VisualizerBarSmoother {
public:
    static constexpr int maxBars = 36;
    static constexpr double attackSeconds = 0.035;
    static constexpr double releaseSeconds = 0.16;
    static constexpr double maxStepSeconds = 0.25;

    static QList<double> downsample(const QList<double> &levels);
    static double coefficient(double timeConstant, double step);

    // The new bars after `stepSeconds` (0: they stay). The first update, and
    // one whose bar count or input length changed, returns the input as is.
    QList<double> update(const QList<double> &levels, double stepSeconds);
    void reset();
    const QList<double> &bars() const { return _bars; }

private:
    QList<double> _bars;
    int _sourceLength = 0;
};

// The smoothing state of one visualizer view.
struct RibbonMotion {
    VisualizerBarSmoother smoother;
    std::chrono::milliseconds lastPosition{0};
    bool hasLastPosition = false;
    double gain = 1.0;
    double centroid = 0.5;
    void reset() { *this = RibbonMotion(); }
};

// Per band the usual range of its level, from every 23rd frame.
struct RibbonWindows {
    QList<double> floors;
    QList<double> ceilings;
    bool operator==(const RibbonWindows &) const = default;
};

inline constexpr int ribbonSampleStride = 23;

RibbonWindows ribbonBandWindows(const TrackVisualizer &visualizer);
// The upper median of the per-frame mean levels of every 23rd frame (0
// without data).
double ribbonTypicalLevel(const TrackVisualizer &visualizer);

// The smoothed bars at `position`: the levels interpolated between the
// frame shown there and the next one, then smoothed by the time since the
// last painted frame (not at all while paused; a jump of more than 0.5 s
// starts the smoothing afresh).
QList<double> ribbonResolveValues(const TrackVisualizer &visualizer, RibbonMotion &motion, std::chrono::milliseconds position,
                                  bool playing);
// Moves the gain toward the loudness relative to the typical level and the
// centroid toward the bars' centre of mass.
void ribbonUpdateGainAndCentroid(RibbonMotion &motion, const QList<double> &bars, double typicalLevel, bool playing);
// The drawn height 0..1 of bar `index` with value `value`.
double ribbonShape(const RibbonWindows &windows, int index, double value, double gain);

}  // namespace moravine
