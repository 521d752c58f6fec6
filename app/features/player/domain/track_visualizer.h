#pragma once
// TrackVisualizer: the server's spectrum time series of one track. For every
// frame (fps per second) the level 0..1 of each of `bands` frequency bands,
// with the centre frequency of every band, the sample rate and, when the
// server detected one, the frequency cutoff. The queries serve the ribbon
// spectrum (levels at a position) and the spectrum panel (Nyquist
// frequency, effective cutoff, axis range).
//
// Reading never fails: wrong types read as 0 or empty lists, invalid base64
// as no frames. Sizes the server gives are bounded before anything is
// allocated from them (maxBands, maxFrames): a record beyond them reads as
// empty; levels beyond frameCount × bands are dropped. The frame list may
// hold fewer values than frameCount × bands; a frame whose values lie past
// the end of the list reads as an empty frame.

#include <QByteArray>
#include <QJsonValue>
#include <QList>

#include <chrono>
#include <utility>

namespace moravine {

class TrackVisualizer {
public:
    // Larger sizes are refused (the record reads as empty).
    static constexpr int maxBands = 1024;
    static constexpr int maxFrames = 2'000'000;
    // Below this no band counts as sounding for the cutoff scan.
    static constexpr double cutoffThreshold = 0.12;

    int fps = 0;
    int bands = 0;
    int frameCount = 0;
    int sampleRate = 0;
    QList<double> bandHz;
    int cutoffHz = 0;
    int spectrumAxisStartHz = 0;
    int spectrumAxisStopHz = 0;
    // Frame-major: band k of frame j at j × bands + k.
    QList<double> frames;

    static TrackVisualizer fromJson(const QJsonValue &json);

    bool isEmpty() const;
    // The frame shown at `position`.
    int frameForPosition(std::chrono::microseconds position) const;
    // The `bands` levels of a frame (index clamped to the frames); zeros
    // (max(bands, 1) of them) for an empty record; an empty list for a frame
    // the frame list does not hold.
    QList<double> frameAt(int index) const;
    double nyquistHz() const;
    QList<double> effectiveBandHz() const;
    int effectiveCutoffHz() const;
    std::pair<double, double> spectrumAxisRange() const;

    bool operator==(const TrackVisualizer &other) const = default;
};

}  // namespace moravine
