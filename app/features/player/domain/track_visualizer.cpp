/*
 * Turns the visualizer JSON into per-band levels over time and answers questions about them: which
 * frame belongs to a position, the band frequencies, the Nyquist frequency and the cutoff. Levels
 * lie in one flat list, frame after frame, so level k of frame j is at j * bands + k. Zero stands
 * for an unknown count or rate, and the frequency methods then fall back on estimates. Parsing
 * fills all the fields, and the queries change none of them.
 */
#include "features/player/domain/track_visualizer.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace moravine {

namespace {

int readCount(const QJsonObject &object, const char *key) {
    return json::readInt(object.value(QLatin1String(key))).value_or(0);
}

QList<double> readNumbers(const QJsonValue &value, qsizetype limit) {
    QList<double> numbers;
    if (!value.isArray()) return numbers;
    const QJsonArray array = value.toArray();
    const qsizetype count = std::min<qsizetype>(array.size(), limit);
    numbers.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        const QJsonValue item = array.at(i);
        // An item that is not a number becomes 0 instead of being skipped, since skipping would
        // shift the later levels into the wrong band.
        numbers << (item.isDouble() ? item.toDouble() : 0.0);
    }
    return numbers;
}

QList<double> readFrames(const QJsonObject &object, qsizetype limit) {
    const QJsonValue packed = object.value(QLatin1String("frames_b64"));
    if (packed.isString() && !packed.toString().isEmpty()) {
        const auto decoded =
            QByteArray::fromBase64Encoding(packed.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) return {};
        const qsizetype count = std::min<qsizetype>(decoded.decoded.size(), limit);
        QList<double> frames;
        frames.reserve(count);
        for (qsizetype i = 0; i < count; ++i) frames << double(quint8(decoded.decoded.at(i))) / 255.0;
        return frames;
    }
    return readNumbers(object.value(QLatin1String("frames")), limit);
}

}  // namespace

TrackVisualizer TrackVisualizer::fromJson(const QJsonValue &json) {
    TrackVisualizer v;
    if (!json.isObject()) return v;
    const QJsonObject object = json.toObject();
    v.fps = readCount(object, "fps");
    v.bands = readCount(object, "bands");
    v.frameCount = readCount(object, "frame_count");
    v.sampleRate = readCount(object, "sample_rate");
    v.cutoffHz = readCount(object, "cutoff_hz");
    v.spectrumAxisStartHz = readCount(object, "spectrum_axis_start_hz");
    v.spectrumAxisStopHz = readCount(object, "spectrum_axis_stop_hz");
    // Sizes from the server are bounded before anything is made from them.
    if (v.bands > maxBands || v.bands < 0) v.bands = 0;
    // An out-of-range count becomes 0 rather than the maximum, which makes the level count 0 and
    // leaves the frames empty.
    if (v.frameCount > maxFrames || v.frameCount < 0) v.frameCount = 0;
    v.bandHz = readNumbers(object.value(QLatin1String("band_hz")), maxBands);
    // Levels beyond frameCount × bands belong to no frame and are dropped.
    const qsizetype levels = qsizetype(v.frameCount) * v.bands;
    if (levels > 0) v.frames = readFrames(object, levels);
    return v;
}

bool TrackVisualizer::isEmpty() const { return !(frameCount > 0 && bands > 0 && !frames.isEmpty()); }

// At 30 frames per second, 1500 ms gives 30 * 1500 / 1000 = frame 45. The product is 64-bit so
// long positions do not overflow. The result may lie past the last frame; frameAt clamps it.
int TrackVisualizer::frameForPosition(std::chrono::microseconds position) const {
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(position).count();
    if (fps <= 0 || ms < 1) return 0;
    return int(std::min<qint64>(qint64(fps) * ms / 1000, std::numeric_limits<int>::max()));
}

// Without data this gives a silent frame of at least one band. When the list ends before the
// requested frame is complete, it gives an empty list, so callers must check the size.
QList<double> TrackVisualizer::frameAt(int index) const {
    if (isEmpty()) return QList<double>(std::max(bands, 1), 0.0);
    const int clamped = std::clamp(index, 0, frameCount - 1);
    const qsizetype start = qsizetype(clamped) * bands;
    if (start + bands > frames.size()) return {};
    return frames.mid(start, bands);
}

double TrackVisualizer::nyquistHz() const {
    if (sampleRate > 0) return sampleRate / 2.0;
    if (bands < 1) return 0;
    // The band list is used only when it has one entry per band; otherwise the Nyquist of 44100 Hz
    // audio is assumed.
    if (bandHz.size() != bands) return 22050;
    if (bandHz.size() >= 2 && bandHz.at(bandHz.size() - 2) > 0) {
        const double last = bandHz.last();
        // Continues the ratio of the last two centres one step up: 8000 and 10000 give 12500.
        return last * last / bandHz.at(bandHz.size() - 2);
    }
    return bandHz.last();
}

QList<double> TrackVisualizer::effectiveBandHz() const {
    if (bands < 1) return {};
    if (bandHz.size() == bands) return bandHz;
    // Without usable centres, the range up to Nyquist is split into equal bands. With 4 bands at
    // 48000 Hz, band 1 covers 6000 to 12000 and its centre is 9000.
    const double top = sampleRate > 0 ? sampleRate / 2.0 : 22050.0;
    QList<double> centres;
    centres.reserve(bands);
    for (int i = 0; i < bands; ++i) {
        const double lower = i == 0 ? 0.0001 : double(i) / bands;
        const double upper = double(i + 1) / bands;
        centres << top * (lower + upper) / 2;
    }
    return centres;
}

// A cutoff from the data wins. Otherwise each band's loudest level over all whole frames is taken,
// and the bands are searched from the top for two neighbours that reach the threshold.
int TrackVisualizer::effectiveCutoffHz() const {
    if (cutoffHz > 0) return cutoffHz;
    if (isEmpty()) return 0;
    const QList<double> centres = effectiveBandHz();
    if (centres.isEmpty()) return 0;
    QList<double> peaks(bands, 0.0);
    // Whole frames only: a short frame list ends the scan early.
    const qsizetype wholeFrames = std::min<qsizetype>(frameCount, frames.size() / bands);
    for (qsizetype j = 0; j < wholeFrames; ++j) {
        const qsizetype base = j * bands;
        for (int k = 0; k < bands; ++k) peaks[k] = std::max(peaks[k], frames.at(base + k));
    }
    int run = 0;
    for (int k = bands - 1; k >= 0; --k) {
        if (peaks.at(k) >= cutoffThreshold) {
            // Two in a row are required so that one isolated high band does not set the cutoff. If
            // bands 5, 3 and 2 reach the threshold but 4 does not, the run restarts at 3 and
            // completes at 2, and the centre of band 3 is returned.
            if (++run == 2) return int(std::lround(centres.at(k + 1)));
        } else {
            run = 0;
        }
    }
    return 0;
}

std::pair<double, double> TrackVisualizer::spectrumAxisRange() const {
    if (spectrumAxisStartHz > 0 && spectrumAxisStartHz < spectrumAxisStopHz)
        return {double(spectrumAxisStartHz), double(spectrumAxisStopHz)};
    double stop = nyquistHz();
    if (stop <= 0) stop = 22050;
    // The floor of 40 keeps the end above the start of 20 even for a tiny Nyquist, so the range is
    // never empty.
    return {20.0, std::max(stop, 40.0)};
}

}  // namespace moravine
