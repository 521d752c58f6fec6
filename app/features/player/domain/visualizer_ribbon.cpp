/*
 * Turns a track's stored spectrum into ribbon bars and heights. Two scans of sampled frames give
 * figures that depend on the track alone: each band's level window and the typical loudness. At
 * every paint, ribbonResolveValues blends two neighbouring frames and smooths the result; its bars
 * then feed ribbonUpdateGainAndCentroid, whose gain goes into ribbonShape. RibbonMotion carries
 * the bars, last position, gain and centroid from one paint to the next, so one instance must
 * follow one view.
 */
#include "features/player/domain/visualizer_ribbon.h"

#include <algorithm>
#include <cmath>

namespace moravine {

QList<double> VisualizerBarSmoother::downsample(const QList<double> &levels) {
    QList<double> bars;
    const qsizetype n = levels.size();
    if (n == 0) return bars;
    if (n <= maxBars) {
        bars.reserve(n);
        for (double level : levels) bars.append(std::clamp(level, 0.0, 1.0));
        return bars;
    }
    bars.reserve(maxBars);
    for (qsizetype i = 0; i < maxBars; ++i) {
        // Each group ends just before the next begins, so no level is skipped or counted twice.
        // With 100 levels, bar 0 covers 0..1, bar 1 covers 2..4 and the last bar 97..99.
        const qsizetype from = n * i / maxBars;
        const qsizetype to = std::max(from, n * (i + 1) / maxBars - 1);
        double top = 0.0;
        for (qsizetype k = from; k <= to; ++k) top = std::max(top, levels.at(k));
        bars.append(std::clamp(top, 0.0, 1.0));
    }
    return bars;
}

double VisualizerBarSmoother::coefficient(double timeConstant, double step) {
    // Written as a negation so that NaN also counts as no time passed.
    if (!(step > 0)) return 0.0;
    if (timeConstant <= 0) return 1.0;
    // The share of the remaining distance covered in one step. A 16 ms step gives about 0.37 for
    // the attack constant and 0.10 for the release constant, so bars jump up and sink slowly; two
    // 8 ms steps toward the same target end where one of 16 ms does.
    return std::clamp(1.0 - std::exp(-step / timeConstant), 0.0, 1.0);
}

QList<double> VisualizerBarSmoother::update(const QList<double> &levels, double stepSeconds) {
    const QList<double> targets = downsample(levels);
    if (targets.isEmpty()) return _bars;
    // The input length matters as well as the bar count: 40 and 100 levels both give 36 bars, but
    // the groups then stand for different bands and must not be blended.
    if (targets.size() != _bars.size() || levels.size() != _sourceLength) {
        _bars = targets;
        _sourceLength = int(levels.size());
        return _bars;
    }
    // A negative or non-finite time holds the bars still.
    const double step = std::isfinite(stepSeconds) && stepSeconds > 0 ? std::min(stepSeconds, maxStepSeconds) : 0.0;
    const double rise = coefficient(attackSeconds, step);
    const double fall = coefficient(releaseSeconds, step);
    for (qsizetype i = 0; i < _bars.size(); ++i) {
        const double bar = _bars.at(i);
        const double target = targets.at(i);
        _bars[i] = std::clamp(bar + (target - bar) * (target > bar ? rise : fall), 0.0, 1.0);
    }
    return _bars;
}

void VisualizerBarSmoother::reset() {
    _bars.clear();
    _sourceLength = 0;
}

namespace {

bool hasData(const TrackVisualizer &v) { return v.frameCount > 0 && v.bands > 0 && !v.frames.isEmpty(); }

// Frames 0, 23, 46, ... that the frame list really holds.
int sampledFrames(const TrackVisualizer &v) {
    // The integer division leaves out an incomplete last frame, so callers can read every band of
    // a counted frame. With 47 whole frames the result is 3 (0, 23, 46), with 46 it is 2.
    const int held = int(std::min<qsizetype>(v.frameCount, v.frames.size() / std::max(v.bands, 1)));
    return held <= 0 ? 0 : (held - 1) / ribbonSampleStride + 1;
}

// Nearest rank, halves rounded up, in an ascending list that must not be empty. For 21 values,
// 0.05 picks index 1 and 0.95 picks index 19.
double percentile(const QList<double> &sorted, double fraction) {
    const qsizetype n = sorted.size();
    const qsizetype index = std::clamp<qsizetype>(qsizetype(std::floor((n - 1) * fraction + 0.5)), 0, n - 1);
    return sorted.at(index);
}

}  // namespace

RibbonWindows ribbonBandWindows(const TrackVisualizer &v) {
    RibbonWindows windows;
    if (v.isEmpty() || v.bands < 1 || !hasData(v)) {
        const int count = std::max(v.bands, 1);
        windows.floors.fill(0.0, count);
        windows.ceilings.fill(1.0, count);
        return windows;
    }
    const int samples = sampledFrames(v);
    windows.floors.reserve(v.bands);
    windows.ceilings.reserve(v.bands);
    QList<double> levels;
    levels.reserve(samples);
    for (int band = 0; band < v.bands; ++band) {
        levels.clear();
        for (int s = 0; s < samples; ++s) levels.append(v.frames.at(qsizetype(s) * ribbonSampleStride * v.bands + band));
        // Too few samples for percentiles, so the band keeps the full range.
        if (levels.size() <= 3) {
            windows.floors.append(0.0);
            windows.ceilings.append(1.0);
            continue;
        }
        std::sort(levels.begin(), levels.end());
        double floor = percentile(levels, 0.05);
        double ceiling = percentile(levels, 0.95);
        // A nearly constant band would have its tiny wobble stretched to full height, or a window
        // of zero width. With the fixed window a steady 0.1 sits at 0.4 of the range.
        if (ceiling - floor < 0.015) {
            floor = 0.0;
            ceiling = 0.25;
        }
        windows.floors.append(floor);
        windows.ceilings.append(ceiling);
    }
    return windows;
}

double ribbonTypicalLevel(const TrackVisualizer &v) {
    if (!hasData(v)) return 0.0;
    const int samples = sampledFrames(v);
    if (samples == 0) return 0.0;
    QList<double> means;
    means.reserve(samples);
    for (int s = 0; s < samples; ++s) {
        const qsizetype start = qsizetype(s) * ribbonSampleStride * v.bands;
        double sum = 0;
        for (int band = 0; band < v.bands; ++band) sum += v.frames.at(start + band);
        means.append(sum / v.bands);
    }
    std::sort(means.begin(), means.end());
    return means.at(means.size() / 2);
}

QList<double> ribbonResolveValues(const TrackVisualizer &v, RibbonMotion &motion, std::chrono::milliseconds position,
                                  bool playing) {
    const int frame = v.frameForPosition(position);
    const QList<double> current = v.frameAt(frame);
    // After the last frame the clamped index yields the same frame again, and a frame the list
    // lacks yields no values; either way the levels below stay at the current frame.
    const QList<double> next = v.frameAt(frame + 1);
    const double frameMs = v.fps > 0 ? 1000.0 / v.fps : 1000.0;
    // At 30 fps and 50 ms, with frame 1 shown, the frame starts at 33 ms and t is 17 / 33.3, about
    // 0.51.
    const double t = std::clamp((double(position.count()) - std::round(frame * frameMs)) / frameMs, 0.0, 1.0);
    QList<double> levels;
    levels.reserve(current.size());
    for (qsizetype k = 0; k < current.size(); ++k) {
        const double a = current.at(k);
        const double b = k < next.size() ? next.at(k) : a;
        levels.append(a + (b - a) * t);
    }
    double step = 0.0;
    // A first call or a step backwards leaves the time at 0.
    if (motion.hasLastPosition && motion.lastPosition < position) {
        step = double((position - motion.lastPosition).count()) / 1000.0;
        if (step > 0.5) {
            // Emptied bars make the next update take the levels unsmoothed. This comes before the
            // pause check, so a long forward jump shows at once even while paused.
            motion.smoother.reset();
            step = 0.0;
        }
    }
    if (!playing) step = 0.0;
    motion.lastPosition = position;
    motion.hasLastPosition = true;
    return motion.smoother.update(levels, step);
}

void ribbonUpdateGainAndCentroid(RibbonMotion &motion, const QList<double> &bars, double typicalLevel, bool playing) {
    if (bars.isEmpty()) return;
    double total = 0;
    double weighted = 0;
    for (qsizetype i = 0; i < bars.size(); ++i) {
        total += bars.at(i);
        weighted += double(i) * bars.at(i);
    }
    // A mean of 0.3 against a typical 0.2 gives 1.5, held to 1.45; while playing, a gain of 1.0
    // then moves to 1.126. A near-silent track keeps 1.0 and avoids the division.
    const double gainTarget =
        typicalLevel > 0.001 ? std::clamp(total / double(bars.size()) / typicalLevel, 0.55, 1.45) : 1.0;
    motion.gain += (gainTarget - motion.gain) * (playing ? 0.28 : 0.08);
    // A single bar has no spread: its centre of mass is the middle.
    const double centroidTarget = total > 0.0001 && bars.size() > 1 ? weighted / total / double(bars.size() - 1) : 0.5;
    motion.centroid += (centroidTarget - motion.centroid) * (playing ? 0.35 : 0.1);
}

double ribbonShape(const RibbonWindows &windows, int index, double value, double gain) {
    const double lo = index >= 0 && index < windows.floors.size() ? windows.floors.at(index) : 0.0;
    const double hi = index >= 0 && index < windows.ceilings.size() ? windows.ceilings.at(index) : 1.0;
    if (hi - lo <= 0) return 0.0;
    // With a window of 0.2..0.6, a value of 0.3 gives u = 0.25, which the curve lifts to about
    // 0.33; a gain of 1.2 makes it about 0.40.
    const double u = std::clamp((value - lo) / (hi - lo), 0.0, 1.0);
    if (u == 0.0) return 0.0;
    const double curved = u == 1.0 ? 1.0 : std::pow(u, 0.8);
    return std::clamp(curved * gain, 0.0, 1.0);
}

}  // namespace moravine
